// Fixed, known output: the designed coefficients of a table of bands, and the engine's output for a fixed program and
// input on every kernel this CPU runs, against values checked in once. The kernel tests compare the kernels with a
// reference loop compiled the same way, so a change that moves both (the compiler fusing multiply-adds, fast-math, an
// edited design formula) passes them and fails here. The inputs come from a generator of our own, not the standard
// library's distributions, whose results differ between libraries.

#include "dsp/EqCore.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <vector>

using namespace parvelin;

namespace
{
constexpr const char* likelyCauses =
    "the arithmetic drifted from the checked-in results: is the compiler fusing multiply-adds (-ffp-contract must be "
    "off, whatever the compiler's default), is fast-math on (-ffast-math, -Ofast), or did a design formula change? "
    "If the change is meant, the new value is printed above";

/** 64-bit FNV-1a over bytes. */
std::uint64_t fnv1a (const void* data, size_t size, std::uint64_t h = 14695981039346656037ull)
{
    const auto* bytes = static_cast<const unsigned char*> (data);

    for (size_t i = 0; i < size; ++i)
    {
        h ^= bytes[i];
        h *= 1099511628211ull;
    }

    return h;
}

/** A 32-bit linear congruential generator, the same on every platform; samples in [-0.5, 0.5). */
struct Lcg
{
    std::uint32_t state = 12345u;

    float next()
    {
        state = state * 1664525u + 1013904223u;
        return (float) (state >> 8) / 16777216.0f - 0.5f;
    }
};

const FilterSpec bands[] {
    { FilterType::peaking, 63.0, -7.5, 4.3 },     { FilterType::peaking, 1000.0, 6.0, 1.0 },
    { FilterType::lowShelf, 120.0, 3.0, 0.7 },    { FilterType::highShelf, 8000.0, -2.5, 0.9 },
    { FilterType::lowPass, 18000.0, 0.0, 0.707 }, { FilterType::highPass, 25.0, 0.0, 0.5 },
    { FilterType::notch, 50.0, 0.0, 8.0 },        { FilterType::allPass, 300.0, 0.0, 2.0 },
    { FilterType::allPass1, 2000.0, 0.0, 0.7 },   { FilterType::peaking, 22000.0, 9.0, 3.0 },
};
} // namespace

TEST (Golden, designedCoefficientsAreTheCheckedInOnes)
{
    // b0, b1, b2, a1, a2 of each band at 48 kHz, as hexadecimal doubles: exact.
    const double expected[][5] {
#include "GoldenCoefficients.inc"
    };

    ASSERT_EQ (std::size (expected), std::size (bands));

    for (size_t i = 0; i < std::size (bands); ++i)
    {
        const auto c = calculate (bands[i], 48000.0);
        const double got[] { c.b0, c.b1, c.b2, c.a1, c.a2 };

        if (std::memcmp (got, expected[i], sizeof (got)) != 0)
        {
            std::printf ("    { %a, %a, %a, %a, %a },\n", got[0], got[1], got[2], got[3], got[4]);
            ADD_FAILURE() << "band " << i << " (" << codeOf (bands[i].type) << " " << bands[i].fc
                          << " Hz): " << likelyCauses;
        }
    }
}

TEST (Golden, theEngineOutputIsTheCheckedInOneOnEveryKernel)
{
    // Four channels with the table's bands spread among them, delays, trims and an inversion, as the compiler hands
    // them over (single-precision values held in doubles).
    FilterProgram program;
    program.generation = 1;

    for (int ch = 0; ch < 4; ++ch)
    {
        auto& c = program.channels[(size_t) ch];
        int n = 0;

        for (size_t i = (size_t) ch; i < std::size (bands); i += 2)
        {
            const auto d = calculate (bands[i], 48000.0);
            c.sections[(size_t) n++] = { (double) (float) d.b0, (double) (float) d.b1, (double) (float) d.b2,
                                         (double) (float) d.a1, (double) (float) d.a2 };
        }

        c.eqCount = n;
        c.delaySamples = 7 * ch;
        c.gain = ch == 3 ? -0.75 : 1.0 + 0.125 * ch;
    }

    const std::uint64_t expected =
#include "GoldenEngine.inc"
        ;

    for (const auto kernel : EqCore::supportedKernels())
    {
        EqCore engine;
        engine.forceKernel (kernel);
        engine.setControls (-1.5f, true);
        engine.prepare (48000.0, 512, 4);
        engine.publish (program);

        Lcg noise;
        std::vector<std::vector<float>> audio (4, std::vector<float> (8192));

        for (int ch = 0; ch < 4; ++ch)
        {
            audio[(size_t) ch][0] = 1.0f;

            for (size_t i = 2048; i < 8192; ++i)
                audio[(size_t) ch][i] = noise.next();
        }

        std::uint64_t hash = 14695981039346656037ull;

        for (int start = 0; start < 8192; start += 512)
        {
            float* channels[4];

            for (int ch = 0; ch < 4; ++ch)
                channels[ch] = audio[(size_t) ch].data() + start;

            engine.process (channels, 4, 512);
        }

        for (const auto& channel : audio)
            hash = fnv1a (channel.data(), channel.size() * sizeof (float), hash);

        if (hash != expected)
        {
            std::printf ("    0x%016" PRIx64 "ull\n", hash);
            ADD_FAILURE() << "kernel " << (int) kernel << ": " << likelyCauses;
        }
    }
}
