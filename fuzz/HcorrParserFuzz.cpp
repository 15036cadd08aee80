// libFuzzer target: any bytes as the contents of a ".hcorr" correction file, decoded as the plug-in decodes files.

#include "DeepNesting.h"
#include "formats/HcorrParser.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto text = juce::String::createStringFromData (data, (int) size);
    const auto file = parvelin::hcorr::parse (text);

    // A file is either ok with no reason or not ok with one, and a rejected file is never ok.
    if (file.ok == (file.reason.isNotEmpty()) || (file.rejected && file.ok))
        std::abort();

    // Channels are checked even when the file is not ok.
    for (const auto& c : file.channels)
    {
        if (c.eq.size() > 32 || c.phase.size() > 16 || (c.polarity != 1 && c.polarity != -1) || c.name.isEmpty())
            std::abort();

        // The ranges are negated so that a NaN, which fails every comparison, aborts too.
        if (! (c.delayMs >= 0.0 && c.delayMs <= 100.0001) || ! (c.gainDb >= -60.0001 && c.gainDb <= 12.0001))
            std::abort();
    }

    return 0;
}

// libFuzzer calls this instead of its own mutator, which still makes the ordinary mutations.
extern "C" size_t LLVMFuzzerCustomMutator (uint8_t* data, size_t size, size_t maxSize, unsigned int seed)
{
    return parvelin::fuzz::mutateWithDeepNesting (data, size, maxSize, seed);
}
