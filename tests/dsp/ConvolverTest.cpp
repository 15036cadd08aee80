#include "dsp/Convolver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

using namespace parvelin;

namespace
{
std::vector<float> randomTaps (int count, unsigned seed)
{
    // Decaying noise, as a measured response is: the late taps are small but not zero.
    std::mt19937 gen (seed);
    std::normal_distribution<float> dist (0.0f, 1.0f);
    std::vector<float> taps ((size_t) count);

    for (int i = 0; i < count; ++i)
        taps[(size_t) i] = dist (gen) * std::exp (-3.0f * (float) i / (float) count) * 0.1f;

    return taps;
}

/** Runs the input through in blocks of the given sizes, in turn, with its samples stride apart. */
std::vector<double> convolveInBlocks (Convolver& convolver, const std::vector<double>& input,
                                      const std::vector<int>& blocks, int stride = 1)
{
    std::vector<double> buffer (input.size() * (size_t) stride, 0.0);

    for (size_t i = 0; i < input.size(); ++i)
        buffer[i * (size_t) stride] = input[i];

    for (size_t at = 0, b = 0; at < input.size(); ++b)
    {
        const int n = std::min (blocks[b % blocks.size()], (int) (input.size() - at));
        convolver.process (buffer.data() + at * (size_t) stride, n, stride);
        at += (size_t) n;
    }

    std::vector<double> out (input.size());

    for (size_t i = 0; i < input.size(); ++i)
        out[i] = buffer[i * (size_t) stride];

    return out;
}

double largestDifference (const std::vector<double>& a, const std::vector<double>& b)
{
    double worst = 0.0;

    for (size_t i = 0; i < a.size(); ++i)
        worst = std::max (worst, std::abs (a[i] - b[i]));

    return worst;
}
} // namespace

TEST (Convolver, matchesTheDirectConvolutionAtEveryLengthAndBlockSize)
{
    struct Case
    {
        int taps;
        std::vector<int> blocks;
        int stride;
    };

    // Lengths around each partition edge (the head's 64, the first FFT size's reach at 512, the next at 2 048 and
    // 8 192), blocks from one sample to several sub-blocks, and the engine's interleaved layout.
    const std::vector<Case> cases {
        { 1, { 1 }, 1 },         { 63, { 7, 64, 1 }, 1 },  { 64, { 64 }, 2 },    { 65, { 3, 100 }, 1 },
        { 511, { 128 }, 8 },     { 513, { 1, 1, 77 }, 1 }, { 2047, { 512 }, 4 }, { 2049, { 31, 4096 }, 1 },
        { 8192, { 64, 65 }, 1 }, { 9000, { 1024 }, 2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("taps " + std::to_string (c.taps) + ", stride " + std::to_string (c.stride));

        const auto taps = randomTaps (c.taps, (unsigned) c.taps);
        std::mt19937 gen (7);
        std::uniform_real_distribution<double> dist (-1.0, 1.0);
        std::vector<double> input ((size_t) c.taps * 2 + 3000);

        for (auto& x : input)
            x = dist (gen);

        std::vector<double> direct (input.size(), 0.0);

        for (size_t n = 0; n < input.size(); ++n)
            for (size_t t = 0; t <= n && t < taps.size(); ++t)
                direct[n] += (double) taps[t] * input[n - t];

        Convolver convolver (taps.data(), c.taps);
        EXPECT_LT (largestDifference (convolveInBlocks (convolver, input, c.blocks, c.stride), direct), 1e-12);
    }
}

TEST (Convolver, theLongestResponsePlaysWholeWithNoDelay)
{
    // Sparse input keeps the reference cheap: each impulse brings back the whole response, scaled, at its own time.
    const int length = 262144;
    const auto taps = randomTaps (length, 3);
    const std::vector<std::pair<int, double>> impulses { { 0, 1.0 }, { 1, -0.5 }, { 5000, 0.25 }, { 200003, 0.75 } };

    std::vector<double> input ((size_t) (length + 210000), 0.0), expected (input.size(), 0.0);

    for (const auto& [at, amount] : impulses)
    {
        input[(size_t) at] = amount;

        for (int t = 0; t < length && at + t < (int) input.size(); ++t)
            expected[(size_t) (at + t)] += (double) taps[(size_t) t] * amount;
    }

    Convolver convolver (taps.data(), length, 5);
    EXPECT_LT (largestDifference (convolveInBlocks (convolver, input, { 512, 64, 999 }), expected), 1e-12);
}

TEST (Convolver, blockSizesStaggerAndResetLeaveTheOutputBitForBit)
{
    const auto taps = randomTaps (40000, 11);
    std::mt19937 gen (5);
    std::uniform_real_distribution<double> dist (-1.0, 1.0);
    std::vector<double> input (100000);

    for (auto& x : input)
        x = dist (gen);

    Convolver reference (taps.data(), (int) taps.size(), 0);
    const auto expected = convolveInBlocks (reference, input, { 64 });

    for (int stagger : { 0, 3, 7, 8, 15 })
    {
        Convolver convolver (taps.data(), (int) taps.size(), stagger);

        // Played once in odd blocks, forgotten, and played again: the same samples each time.
        EXPECT_EQ (convolveInBlocks (convolver, input, { 1, 17, 4096, 333 }), expected) << "stagger " << stagger;
        convolver.reset();
        EXPECT_EQ (convolveInBlocks (convolver, input, { 2048 }), expected) << "stagger " << stagger;
    }
}

TEST (Convolver, noTapsStandsForNoResponse)
{
    Convolver none (nullptr, 0);
    std::vector<double> samples { 1.0, -2.0, 0.5 };
    none.process (samples.data(), 3, 1);

    EXPECT_EQ (none.taps(), 0);
    EXPECT_EQ (samples, (std::vector<double> { 1.0, -2.0, 0.5 }));
}
