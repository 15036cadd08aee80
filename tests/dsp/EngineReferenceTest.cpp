// The production engine, with each cascade kernel, against the plain per-sample loop: random programs, delays, gains,
// glides, channel counts, block sizes, publications and resets, compared bit for bit. The loop is told what plays
// when from the engine's rules: the newest publication applies at the next block, after a pending reset, and restarts
// the channels unless it keeps the generation that plays (a retune; programs of one generation share their counts,
// delays and gains here). A kernel this CPU cannot run, or this build does not have, is reported as skipped.

#include "ReferenceEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <utility>
#include <random>

using namespace parvelin;

namespace
{
constexpr double rate = 48000.0;

/** A program of stable sections as the compiler makes them, each channel with its own counts. */
FilterProgram randomProgram (std::mt19937& gen, std::int32_t generation, const FilterProgram* retuneOf = nullptr)
{
    std::uniform_real_distribution<double> unit (0.0, 1.0);
    const auto pick = [&] (int n) { return (int) (gen() % (unsigned) n); };
    FilterProgram p = retuneOf != nullptr ? *retuneOf : FilterProgram {};
    p.generation = generation;

    for (auto& c : p.channels)
    {
        if (retuneOf == nullptr)
        {
            // Mostly full or empty programs, often different per channel.
            c.eqCount = pick (4) == 0 ? 0 : (pick (3) == 0 ? maxEqSections : pick (maxEqSections + 1));
            c.phaseCount = pick (3) == 0 ? 0 : pick (maxPhaseSections + 1);
            c.delaySamples = pick (3) == 0 ? 0 : pick (4801);
            c.gain = (pick (2) == 0 ? -1.0 : 1.0) * (pick (4) == 0 ? 1.0 : 0.1 + 2.0 * unit (gen));
        }

        for (int i = 0; i < maxSections; ++i)
        {
            const bool phase = i >= c.eqCount;
            FilterSpec band;
            band.type = phase ? (pick (2) == 0 ? FilterType::allPass : FilterType::allPass1)
                              : static_cast<FilterType> (pick (numFilterTypes));
            band.fc = 20.0 * std::pow (1000.0, unit (gen));
            band.gain = -18.0 + 30.0 * unit (gen);
            band.q = 0.2 + 8.0 * unit (gen);
            band.enabled = pick (10) != 0;
            const auto coeffs = calculate (band, rate);

            // What the compiler hands over: single-precision values held in doubles; unused entries are identity.
            c.sections[(size_t) i] =
                i < c.eqCount + c.phaseCount
                    ? BiquadCoeffs { (double) (float) coeffs.b0, (double) (float) coeffs.b1, (double) (float) coeffs.b2,
                                     (double) (float) coeffs.a1, (double) (float) coeffs.a2 }
                    : BiquadCoeffs {};
        }
    }

    return p;
}

struct Buffers
{
    Buffers (int channels, int samples) : data ((size_t) channels, std::vector<float> ((size_t) samples))
    {
        for (auto& d : data)
            ptrs.push_back (d.data());
    }

    std::vector<std::vector<float>> data;
    std::vector<float*> ptrs;
};

void fillInput (std::mt19937& gen, Buffers& a, Buffers& b)
{
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);

    for (size_t ch = 0; ch < a.data.size(); ++ch)
    {
        const int kind = (int) (gen() % 5);

        for (size_t i = 0; i < a.data[ch].size(); ++i)
        {
            float x = noise (gen);

            if (kind == 1)
                x = 0.0f;
            else if (kind == 2)
                x = -0.0f; // negative zero must come out as the plain loop gives it
            else if (kind == 3 && i % 7 == 0)
                x = (i % 14 == 0) ? -0.0f : 0.0f;

            a.data[ch][i] = b.data[ch][i] = x;
        }
    }
}

bool bitIdentical (const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && (a.empty() || std::memcmp (a.data(), b.data(), a.size() * sizeof (float)) == 0);
}
} // namespace

class EngineReference : public ::testing::TestWithParam<EqCore::Kernel>
{
};

TEST_P (EngineReference, kernelIsBitIdenticalToThePlainLoop)
{
    const auto kernel = GetParam();
    const auto built = EqCore::builtKernels(), runnable = EqCore::supportedKernels();

    if (std::find (built.begin(), built.end(), kernel) == built.end())
        GTEST_SKIP() << EqCore::nameOf (kernel) << " kernel: not built for this architecture";

    if (std::find (runnable.begin(), runnable.end(), kernel) == runnable.end())
        GTEST_SKIP() << EqCore::nameOf (kernel) << " kernel: this CPU cannot run it";

    std::printf ("[ kernel   ] %s\n", EqCore::nameOf (kernel));
    std::mt19937 gen (2026);

    for (int trial = 0; trial < 24; ++trial)
    {
        const int prepared = 1 + trial % maxChannels;
        EqCore engine;
        engine.forceKernel (kernel);
        engine.prepare (rate, 4096, prepared);
        test::ReferenceEngine reference (rate, prepared);
        ASSERT_EQ (engine.getKernel(), kernel);

        std::int32_t generation = 0, playing = -1;
        FilterProgram last;
        std::optional<FilterProgram> pending;
        bool resetPending = false;

        for (int step = 0; step < 24; ++step)
        {
            const int action = (int) (gen() % 10);

            if (action <= 3)
            {
                // A new program, or a retuning of the last: new coefficients, the same generation, counts, delays
                // and gains.
                last = action <= 2 ? randomProgram (gen, ++generation) : randomProgram (gen, generation, &last);
                engine.publish (last);
                pending = last;
            }
            else if (action == 4)
            {
                engine.requestReset();
                resetPending = true;
            }
            else if (action == 5)
            {
                const float db = -24.0f + (float) (gen() % 481) * 0.1f;
                const bool on = gen() % 3 != 0;
                engine.setControls (db, on);
                reference.setControls (db, on);
            }

            if (std::exchange (resetPending, false))
                reference.clear();

            if (pending)
            {
                reference.apply (*pending, pending->generation != playing);
                playing = pending->generation;
                pending.reset();
            }

            // Blocks of any size, with as many or more buffers than prepared channels, now and then none.
            const int sizes[] = { 1, 17, 64, 512, 4096, 1 + (int) (gen() % 4096), 0 };
            const int samples = sizes[gen() % 7];
            const int buffers = 1 + (int) (gen() % maxChannels);
            Buffers a (buffers, samples), b (buffers, samples);
            fillInput (gen, a, b);

            engine.process (a.ptrs.data(), buffers, samples);
            reference.process (b.ptrs.data(), buffers, samples);

            for (int ch = 0; ch < buffers; ++ch)
                ASSERT_TRUE (bitIdentical (a.data[(size_t) ch], b.data[(size_t) ch]))
                    << "trial " << trial << " step " << step << " channel " << ch << " of " << buffers << " (prepared "
                    << prepared << ", block " << samples << ")";
        }
    }
}

INSTANTIATE_TEST_SUITE_P (EveryKernel, EngineReference,
                          ::testing::Values (EqCore::Kernel::baseline, EqCore::Kernel::avx2, EqCore::Kernel::avx512),
                          [] (const ::testing::TestParamInfo<EqCore::Kernel>& kernel)
                          { return std::string (EqCore::nameOf (kernel.param)); });

TEST (EngineKernels, areChosenOnceFromWhatTheCpuRuns)
{
    const auto kernels = EqCore::supportedKernels();
    ASSERT_FALSE (kernels.empty());
    EXPECT_EQ (kernels.front(), EqCore::Kernel::baseline);

    EqCore engine;
    engine.prepare (rate, 512, 2);
    EXPECT_EQ (engine.getKernel(), kernels.back()) << "the widest the CPU runs";

    engine.forceKernel (EqCore::Kernel::baseline);
    EXPECT_EQ (engine.getKernel(), kernels.back()) << "only preparation switches";
    engine.prepare (rate, 512, 2);
    EXPECT_EQ (engine.getKernel(), EqCore::Kernel::baseline);
}

TEST_P (EngineReference, fewChannelsSpreadOverTheLanesStayBitIdentical)
{
    // One to four channels run each channel's sections across several lanes of a register; where a channel's
    // sections end (inside a row, at a group's edge, not at all) and blocks shorter than the pipeline are the cases
    // that arrangement adds.
    const auto kernel = GetParam();
    const auto runnable = EqCore::supportedKernels();

    if (std::find (runnable.begin(), runnable.end(), kernel) == runnable.end())
        GTEST_SKIP() << EqCore::nameOf (kernel) << " kernel: not run here";

    const std::vector<std::vector<int>> countSets = {
        { 48 },        { 1 },
        { 7 },         { 9 },
        { 47 },        { 48, 48 },
        { 48, 5 },     { 0, 30 },
        { 17, 0 },     { 13, 0, 48, 2 },
        { 3, 24, 25 }, { 48, 47, 46, 45 },
    };
    std::mt19937 gen (17);

    for (const auto& counts : countSets)
    {
        const int channels = (int) counts.size();
        EqCore engine;
        engine.forceKernel (kernel);
        engine.prepare (rate, 4096, channels);
        test::ReferenceEngine reference (rate, channels);

        auto program = randomProgram (gen, 1);

        for (int ch = 0; ch < maxChannels; ++ch)
        {
            auto& c = program.channels[(size_t) ch];
            const int total = ch < channels ? counts[(size_t) ch] : 0;
            c.eqCount = std::min (total, maxEqSections);
            c.phaseCount = total - c.eqCount;
            c.delaySamples = ch == 1 ? 3 : 0;
            for (int i = total; i < maxSections; ++i)
                c.sections[(size_t) i] = {};
        }

        engine.publish (program);
        reference.apply (program, true);

        for (const int samples : { 1, 5, 47, 48, 128, 129, 700, 4096 })
        {
            Buffers a (channels, samples), b (channels, samples);
            fillInput (gen, a, b);
            engine.process (a.ptrs.data(), channels, samples);
            reference.process (b.ptrs.data(), channels, samples);

            for (int ch = 0; ch < channels; ++ch)
                ASSERT_TRUE (bitIdentical (a.data[(size_t) ch], b.data[(size_t) ch]))
                    << EqCore::nameOf (kernel) << ": channel " << ch << " of " << channels << ", block of " << samples
                    << ", " << counts[(size_t) ch] << " sections";
        }
    }
}
