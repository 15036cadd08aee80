// libFuzzer target: any bytes handed to setStateInformation of a prepared processor, as a damaged or crafted
// project would hand them over; then a block of audio and a save of what was read. The audio is not checked for
// being finite: a state may carry finite but absurd gains (+1000 dB) that overflow a float, as the same bands would
// from a file.

#include "DeepNesting.h"
#include "plugin/PluginProcessor.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace
{
struct Fixture
{
    Fixture()
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (juce::AudioChannelSet::create5point1());
        layout.outputBuses.add (juce::AudioChannelSet::create5point1());
        processor.setBusesLayout (layout);
        processor.setLoadsInBackground (false); // the same input does the same every time
        processor.setRateAndBufferSizeDetails (48000.0, 64);
        processor.prepareToPlay (48000.0, 64);
    }

    juce::ScopedJuceInitialiser_GUI juce;
    ParvelinProcessor processor;
    juce::AudioBuffer<float> buffer { 6, 64 };
    juce::MidiBuffer midi;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static Fixture f;

    f.processor.setStateInformation (data, (int) size);

    for (int ch = 0; ch < 6; ++ch)
        for (int i = 0; i < 64; ++i)
            f.buffer.setSample (ch, i, (i == 0) ? 1.0f : 0.25f * std::sin ((float) i));

    f.processor.processBlock (f.buffer, f.midi);

    juce::MemoryBlock saved;
    f.processor.getStateInformation (saved);

    if (saved.getSize() < 8)
        std::abort();

    return 0;
}

extern "C" size_t LLVMFuzzerCustomMutator (uint8_t* data, size_t size, size_t maxSize, unsigned int seed)
{
    size = parvelin::fuzz::mutateWithDeepNesting (data, size, maxSize, seed);

    // A state that grew keeps a length field that covers it, as the framework would write it.
    if (size >= 8 && juce::ByteOrder::littleEndianInt (data) == 0x21324356)
    {
        const auto length = juce::ByteOrder::swapIfBigEndian ((juce::uint32) (size - 8));
        std::memcpy (data + 4, &length, 4);
    }

    return size;
}
