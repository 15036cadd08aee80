// libFuzzer target: any bytes as the text of a REW filter settings file.

#include "formats/RewParser.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto result = parvelin::rew::parse (std::string_view (reinterpret_cast<const char*> (data), size));

    // What the parser promises whatever it reads.
    if (result.filters.size() > 32)
        std::abort();

    for (const auto& band : result.filters)
        if (! std::isfinite (band.fc) || ! std::isfinite (band.gain) || ! std::isfinite (band.q) || ! band.enabled)
            std::abort();

    return 0;
}
