// libFuzzer target: any bytes as an impulse response file (the container its first bytes name).

#include "formats/ImpulseResponseFile.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto reading = parvelin::readImpulseResponse (data, size, "ir.wav", 8);

    // What the reader promises whatever it reads: a response that fits, every tap a number, or a reason.
    if (! reading.ok())
    {
        if (! reading.response.channels.empty())
            std::abort();

        return 0;
    }

    const auto& r = reading.response;

    if (r.channels.empty() || r.channels.size() > 8 || r.taps() <= 0 || r.taps() > parvelin::maxImpulseTaps)
        std::abort();

    for (const auto& channel : r.channels)
    {
        if ((int) channel.size() != r.taps())
            std::abort();

        for (const float tap : channel)
            if (! std::isfinite (tap))
                std::abort();
    }

    return 0;
}
