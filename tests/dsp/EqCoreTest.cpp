/*
 * Checks the engine by what comes out of it: a test publishes a program, sets the controls, runs
 * blocks through in place and compares the samples or the reported state with values worked out in
 * the test. A publication, a reset request or a new response shows its effect at the next process
 * call, so tests that inspect state run a block first, sometimes an empty one. Controls set after
 * preparation glide from the old values, while a prepare call after them starts them settled, and
 * several tests depend on which order is used. Comparisons are exact wherever the arithmetic
 * allows it, and tolerances appear only for glides, fades and convolution.
 */
#include "dsp/EqCore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <tuple>
#include <vector>

using namespace parvelin;

namespace
{
// At this rate 10 ms is 480 samples and 100 ms is 4800, the counts the tests below look for.
constexpr double rate = 48000.0;

/** A few channels of audio and the pointer table the engine takes. */
struct Block
{
    // The pointers are taken once, here, so data may later be overwritten only with rows of the
    // same length: a longer row would reallocate and leave ptrs dangling. A copied Block would
    // also keep pointing into the one it was copied from.
    Block (int channels, int samples) : data ((size_t) channels, std::vector<float> ((size_t) samples, 0.0f))
    {
        for (auto& d : data)
            ptrs.push_back (d.data());
    }

    // Equal seeds give equal noise within one build, and different seeds keep successive blocks
    // from repeating each other.
    void fillNoise (unsigned seed)
    {
        std::mt19937 gen (seed);
        std::uniform_real_distribution<float> dist (-0.5f, 0.5f);

        for (auto& d : data)
            for (auto& s : d)
                s = dist (gen);
    }

    std::vector<std::vector<float>> data;
    std::vector<float*> ptrs;
};

// The 512 handed to prepare is no limit on the blocks used below, which run up to 48 000 samples
// in one call. The controls are left at their defaults, engaged at 0 dB, so a test that wants
// others settled has to set them and prepare again.
std::unique_ptr<EqCore> preparedEngine (int channels = 2)
{
    auto engine = std::make_unique<EqCore>();
    engine->prepare (rate, 512, channels);
    return engine;
}

// Gives every channel the same single +6 dB peaking section, delay and gain. Two calls that differ
// only in fc under one generation make a retune; a different generation makes a restart.
FilterProgram programWith (std::int32_t generation, int delay = 0, double gain = 1.0, double fc = 1000.0)
{
    FilterProgram p;
    p.generation = generation;

    for (auto& ch : p.channels)
    {
        ch.eqCount = 1;
        ch.sections[0] = calculate ({ FilterType::peaking, fc, 6.0, 1.0, true }, rate);
        ch.delaySamples = delay;
        ch.gain = gain;
    }

    return p;
}
} // namespace

// The length of 777 is longer than the prepared 512 and no multiple of a power of two, so a
// block's uneven tail is covered too.
TEST (EqCore, defaultProgramPassesAudioBitForBit)
{
    auto engine = preparedEngine (3);
    Block in (3, 777), out (3, 777);
    in.fillNoise (1);
    out.data = in.data;

    engine->setControls (0.0f, true);
    engine->process (out.ptrs.data(), 3, 777);
    EXPECT_EQ (out.data, in.data);
}

TEST (EqCore, disengagedAndSettledPassesInputWhateverTheProgramAndTrim)
{
    auto engine = preparedEngine (2);
    engine->setControls (-13.0f, false);
    engine->prepare (rate, 512, 2); // prepare starts the smoothers settled at the current controls
    // The delay, the inversion and the boost make the wet signal differ plainly from the input, so
    // even a small share of it in the output would break the equality.
    engine->publish (programWith (5, 100, -0.5));

    Block in (2, 1000), out (2, 1000);
    in.fillNoise (2);
    out.data = in.data;
    engine->process (out.ptrs.data(), 2, 1000);
    EXPECT_EQ (out.data, in.data);
}

TEST (EqCore, trimAndEngageGlideWithATenMillisecondTimeConstantAndLandExactly)
{
    // A constant 0.5 through a program that inverts it (wet = −x): out = (wet × trim − x) × mix + x, so each glide is
    // read off the output. Every step starts where the one before it landed.
    auto engine = preparedEngine (1);
    // Only the gain is set, with no section or delay, so each output sample depends on the current
    // input and the two smoothers alone.
    FilterProgram p;
    p.generation = 1;
    p.channels[0].gain = -1.0;
    engine->publish (p);

    const float trim = std::pow (10.0f, -20.0f / 20.0f);
    // Written in the engine's own order of operations, so that float rounding matches and the
    // landing can be compared exactly. With trim 0.1 it is (-0.05 - 0.5) + 0.5, about -0.05.
    const float trimmed = (-0.5f * trim - 0.5f) * 1.0f + 0.5f;

    struct Glide
    {
        const char* what;
        float db;
        bool engaged;
        float from, to;
    };

    // Each row changes one control and leaves the other landed, so the output moves in proportion
    // to a single smoother and the fraction left to go can be read from it directly.
    const Glide glides[] = {
        { "trim down to -20 dB", -20.0f, true, -0.5f, trimmed },
        { "disengage: to the dry input", -20.0f, false, trimmed, 0.5f },
        { "re-engage: back as it faded out", -20.0f, true, 0.5f, trimmed },
        { "trim back to 0 dB: the wet signal alone", 0.0f, true, trimmed, -0.5f },
    };

    for (const auto& glide : glides)
    {
        SCOPED_TRACE (glide.what);
        const int n = 48000;
        Block b (1, n);
        std::fill (b.data[0].begin(), b.data[0].end(), 0.5f);
        engine->setControls (glide.db, glide.engaged);
        engine->process (b.ptrs.data(), 1, n);

        // Index 479 is the 480th step, one time constant, so e^-1 or about 0.368 of the way should
        // remain. In the first row that is -0.05 - 0.368 x 0.45, about -0.216.
        const double remaining = ((double) b.data[0][479] - glide.to) / ((double) glide.from - glide.to);
        EXPECT_NEAR (remaining, std::exp (-1.0), 0.002) << "after 10 ms";
        EXPECT_EQ (b.data[0][n - 1], glide.to) << "landed";
    }
}

TEST (EqCore, delayIsExactAndLimitedToOneHundredMilliseconds)
{
    // The first pair fits and is kept as asked; the second is cut from 5000 to 4800 samples. The
    // line is one longer than the greatest delay, 4801, and the 6000-sample block is long enough
    // for the impulse to come out in both cases.
    for (const auto& [requested, expected] : { std::pair { 480, 480 }, std::pair { 5000, 4800 } })
    {
        auto engine = preparedEngine (1);
        FilterProgram p;
        p.generation = 1;
        p.channels[0].delaySamples = requested;
        engine->publish (p);

        Block b (1, 6000);
        b.data[0][0] = 1.0f;
        engine->setControls (0.0f, true);
        engine->process (b.ptrs.data(), 1, 6000);

        EXPECT_EQ (engine->getDelaySamples (0), expected);
        EXPECT_EQ (engine->getDelayLineLength (0), 4801);

        for (int i = 0; i < 6000; ++i)
            ASSERT_EQ (b.data[0][(size_t) i], i == expected ? 1.0f : 0.0f) << "requested " << requested << " at " << i;
    }
}

TEST (EqCore, retuningKeepsFilterMemoryAndDelayLine)
{
    auto engine = preparedEngine (1);
    engine->setControls (0.0f, true);
    engine->publish (programWith (1, 10));

    Block b (1, 64);
    b.fillNoise (4);
    b.data[0][63] = 0.75f;
    engine->process (b.ptrs.data(), 1, 64);

    const auto before = engine->getSection (0, 0);
    // Without memory to lose, the equalities below would hold even for an engine that cleared it.
    ASSERT_NE (before.z1, 0.0);

    // Same generation, counts, delay and gain; only the coefficients differ.
    engine->publish (programWith (1, 10, 1.0, 1500.0));
    // An empty block takes the publication without running a sample. A single sample would move z1
    // and z2 and hide whether they were kept.
    engine->process (b.ptrs.data(), 1, 0);

    const auto after = engine->getSection (0, 0);
    EXPECT_EQ (after.z1, before.z1);
    EXPECT_EQ (after.z2, before.z2);
    // Shows that the new coefficients did arrive, so the memory was kept through a real change.
    EXPECT_NE (after.b0, before.b0);

    // The delay line is kept too. With no sections to ring, the delayed sample itself is the evidence: the last
    // input before the retune leaves the line 10 samples after it went in, exactly.
    auto delayOnly = preparedEngine (1);
    delayOnly->setControls (0.0f, true);
    auto program = programWith (1, 10);
    program.channels[0].eqCount = 0;
    delayOnly->publish (program);

    Block impulse (1, 64);
    impulse.data[0][63] = 0.75f;
    delayOnly->process (impulse.ptrs.data(), 1, 64);

    // Publishing the same program again, generation included, counts as a retune and not as a
    // restart.
    delayOnly->publish (program);
    Block silence (1, 16);
    delayOnly->process (silence.ptrs.data(), 1, 16);
    // The sample went in at 63 and is due at 63 + 10 = 73, which is index 73 - 64 = 9 of the
    // second block.
    EXPECT_EQ (silence.data[0][9], 0.75f);
    EXPECT_EQ (delayOnly->getAppliedGeneration(), 1);
}

TEST (EqCore, newGenerationRestartsEveryChannel)
{
    auto engine = preparedEngine (2);
    engine->setControls (0.0f, true);
    engine->publish (programWith (1, 20));

    Block noise (2, 256);
    noise.fillNoise (5);
    engine->process (noise.ptrs.data(), 2, 256);

    // Same settings under a new generation: the delay lines output silence for their length, filters start at rest.
    engine->publish (programWith (2, 20));
    // Silent input: had anything been kept, the last 20 noise samples would still be leaving the
    // delay line and the filter would ring after them.
    Block b (2, 64);
    engine->process (b.ptrs.data(), 2, 64);

    for (const auto& ch : b.data)
        for (float s : ch)
            EXPECT_EQ (s, 0.0f);

    EXPECT_EQ (engine->getAppliedGeneration(), 2);
}

TEST (EqCore, channelsBeyondThePreparedCountAreUntouched)
{
    auto engine = preparedEngine (2);
    engine->setControls (0.0f, true);
    // The inverted gain makes sure that a processed channel differs from its input, so equality on
    // channels 2 and 3 means they were left alone.
    engine->publish (programWith (1, 0, -1.0));

    Block b (4, 100);
    b.fillNoise (6);
    const auto original = b.data;
    engine->process (b.ptrs.data(), 4, 100);

    EXPECT_NE (b.data[0], original[0]);
    EXPECT_NE (b.data[1], original[1]);
    EXPECT_EQ (b.data[2], original[2]);
    EXPECT_EQ (b.data[3], original[3]);
}

TEST (EqCore, emptyBlockOnlyTakesTheSnapshotAndTheReset)
{
    auto engine = preparedEngine (1);
    engine->setControls (-6.0f, true);
    engine->publish (programWith (7, 3));
    // No channels, no samples and a null pointer table are a valid call, and the waiting
    // publication is still taken.
    engine->process (nullptr, 0, 0);
    EXPECT_EQ (engine->getAppliedGeneration(), 7);
    EXPECT_EQ (engine->getDelaySamples (0), 3);

    // The smoothers did not move: the trim is still at 0 dB, one step short of -6 dB after one sample.
    Block b (1, 4);
    std::fill (b.data[0].begin(), b.data[0].end(), 1.0f);
    // A default program passes audio unchanged, so with an input of 1 the output is the trim gain
    // itself.
    engine->publish (FilterProgram {});
    engine->process (b.ptrs.data(), 1, 1);
    const float coeff = (float) std::exp (-1.0 / (0.001 * rate * 10.0));
    const float target = std::pow (10.0f, -6.0f / 20.0f);
    // One smoother step from 1 towards 0.5012 with a coefficient of about 0.99792 gives about
    // 0.99896. Had the empty block moved the smoother, the value would already be lower.
    EXPECT_FLOAT_EQ (b.data[0][0], coeff * (1.0f - target) + target);
}

TEST (EqCore, onlyTheLastOfSeveralPublicationsApplies)
{
    auto engine = preparedEngine (1);

    for (int g = 1; g <= 5; ++g)
        engine->publish (programWith (g, g));

    engine->process (nullptr, 0, 0);
    EXPECT_EQ (engine->getAppliedGeneration(), 5);
    EXPECT_EQ (engine->getDelaySamples (0), 5);

    // Nothing new waits: another block keeps the same program.
    engine->process (nullptr, 0, 0);
    EXPECT_EQ (engine->getAppliedGeneration(), 5);
}

TEST (EqCore, resetClearsMemoryAndDelayLines)
{
    auto engine = preparedEngine (1);
    engine->setControls (0.0f, true);
    engine->publish (programWith (1, 8));

    Block noise (1, 128);
    noise.fillNoise (7);
    engine->process (noise.ptrs.data(), 1, 128);
    ASSERT_NE (engine->getSection (0, 0).z1, 0.0);

    // The request is carried out at the start of the next process call, before its samples run, so
    // the silent block below must come out as exact zeros.
    engine->requestReset();
    Block b (1, 32);
    engine->process (b.ptrs.data(), 1, 32);

    for (float s : b.data[0])
        EXPECT_EQ (s, 0.0f);
}

TEST (EqCore, aNonFiniteInputSampleNeverPoisonsAChannel)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();

    for (const float bad : { nan, inf, -inf })
    {
        for (const bool engaged : { true, false })
        {
            SCOPED_TRACE (std::to_string (bad) + (engaged ? " engaged" : " disengaged"));
            // Two engines get the same history, so any difference between them can come only from
            // the bad sample.
            auto glitched = preparedEngine (2), clean = preparedEngine (2);

            for (auto* e : { glitched.get(), clean.get() })
            {
                e->setControls (-3.0f, engaged);
                // Preparing again after setControls settles the smoothers, so the disengaged case
                // is purely dry from its first sample instead of fading there.
                e->prepare (rate, 512, 2);
                e->publish (programWith (1, 7));
            }

            // Channel 0 gets one bad sample in its second block; the clean run gets the same audio without it.
            Block a (2, 256), b (2, 256);
            a.fillNoise (11);
            b.data = a.data;
            EXPECT_EQ (glitched->process (a.ptrs.data(), 2, 256), 0u);
            clean->process (b.ptrs.data(), 2, 256);
            EXPECT_EQ (a.data, b.data);

            Block c (2, 256), d (2, 256);
            c.fillNoise (12);
            d.data = c.data;
            c.data[0][100] = bad;
            // Processing is in place, so the input has to be copied to be compared afterwards.
            const auto input = c.data;
            EXPECT_EQ (glitched->process (c.ptrs.data(), 2, 256), 1u) << "the channel that was silenced";
            clean->process (d.ptrs.data(), 2, 256);

            EXPECT_EQ (c.data[1], d.data[1]) << "the other channel never knows";

            for (size_t k = 0; k < 256; ++k)
            {
                ASSERT_TRUE (std::isfinite (c.data[0][k])) << k;

                if (k < 100)
                {
                    EXPECT_EQ (c.data[0][k], d.data[0][k]) << "before the glitch, nothing changes";
                }

                if (! engaged)
                {
                    // The bad sample itself becomes 0, and its neighbours on both sides pass
                    // unchanged. When engaged, samples from 100 on need only be finite.
                    EXPECT_EQ (c.data[0][k], std::isfinite (input[0][k]) ? input[0][k] : 0.0f)
                        << "disengaged: the input";
                }
            }

            // Then the channel plays again, from silence.
            for (int block = 0; block < 4; ++block)
            {
                Block e (2, 256);
                e.fillNoise ((unsigned) (20 + block));
                // A NaN left in the filter memory would feed back into every later output, so a
                // return of 0 here means that the memory was cleared with the glitch.
                EXPECT_EQ (glitched->process (e.ptrs.data(), 2, 256), 0u);

                for (const auto s : e.data[0])
                    ASSERT_TRUE (std::isfinite (s));

                // Finite samples alone would also fit a channel that stayed silent for good; a
                // peak above 0.01 rules that out.
                EXPECT_GT (*std::max_element (e.data[0].begin(), e.data[0].end()), 0.01f);
            }
        }
    }
}

TEST (EqCore, aRunawayFilterPlaysSilenceAndIsClearedWithinTheBlock)
{
    // An unstable section (a pole at 10) on finite input: within the block the output and the filter memory overflow.
    auto engine = preparedEngine (1);
    engine->setControls (0.0f, true);
    auto program = programWith (1);
    program.channels[0].eqCount = 2;
    // With a1 = -10 each output puts ten times itself into z1, so the signal grows tenfold a
    // sample. It passes the float range after some 40 samples and the double range after some 310,
    // well inside the block of 512.
    program.channels[0].sections[0] = BiquadCoeffs { 1.0, 0.0, 0.0, -10.0, 0.0 };
    program.channels[0].sections[1] = BiquadCoeffs { 1.0, 0.0, 0.0, -10.0, 0.0 };
    engine->publish (program);

    Block b (1, 512);
    b.fillNoise (3);
    engine->process (b.ptrs.data(), 1, 512);

    for (const auto s : b.data[0])
        ASSERT_TRUE (std::isfinite (s));

    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE (engine->getSection (0, i).z1 == 0.0 && engine->getSection (0, i).z2 == 0.0) << i;
}

// Blending by the formula would lose the sign: with a zero wet signal and mix 0, (wet - x) x 0 is
// +0, and +0 + -0 is +0. The input has to be passed through as it is.
TEST (EqCore, disengagedAndSettledGivesBackEvenNegativeZero)
{
    auto engine = preparedEngine (1);
    engine->setControls (6.0f, false);
    engine->prepare (rate, 512, 1);
    engine->publish (programWith (1, 3, -1.0));

    Block b (1, 64);
    for (auto& s : b.data[0])
        s = -0.0f;

    engine->process (b.ptrs.data(), 1, 64);

    for (const auto s : b.data[0])
        ASSERT_TRUE (s == 0.0f && std::signbit (s));
}

TEST (EqCore, sectionCountsAreHeldToThirtyTwoEqAndSixteenPhase)
{
    // Every section doubles its input, so the output counts the sections that ran.
    const std::tuple<int, int, float> cases[] = { { 40, 20, std::ldexp (0.5f, 48) },
                                                  { -3, 2, 2.0f },
                                                  { 5, -1, 16.0f } };

    for (const auto& [eq, phase, expected] : cases)
    {
        auto engine = preparedEngine (1);
        engine->setControls (0.0f, true);
        FilterProgram p;
        p.generation = 1;
        p.channels[0].eqCount = eq;
        p.channels[0].phaseCount = phase;
        // The whole array is filled, so the count comes out right wherever the phase sections are
        // read from.
        p.channels[0].sections.fill (BiquadCoeffs { 2.0, 0.0, 0.0, 0.0, 0.0 });
        engine->publish (p);

        Block b (1, 1);
        b.data[0][0] = 0.5f;
        engine->process (b.ptrs.data(), 1, 1);
        EXPECT_EQ (b.data[0][0], expected) << eq << " EQ, " << phase << " phase";
    }
}

TEST (EqCore, anImpulseResponsePlaysAfterTheSectionsAndBeforeTheChannelGain)
{
    // Channel 0: a peaking band, the response, an inverted gain; channel 1 the same band without a response. The
    // expected output runs the same steps one at a time: the band in double, the direct convolution, the gain.
    auto engine = preparedEngine (2);
    auto program = programWith (1, 0, -0.5);
    engine->publish (program);

    std::vector<float> taps (300);
    for (size_t i = 0; i < taps.size(); ++i)
        taps[i] = (float) (std::cos ((double) i * 0.3) * std::exp (-0.02 * (double) i));

    // Set before the first block, so the response plays in full from sample 0 and the reference
    // needs no fade.
    engine->setImpulse (0, std::make_unique<Convolver> (taps.data(), (int) taps.size()));

    Block in (2, 3000), out (2, 3000);
    in.fillNoise (9);
    out.data = in.data;

    for (int at = 0; at < 3000; at += 300)
    {
        // The table is rebuilt for each block, moving both channels on by 300 samples; the ten
        // blocks together must give one unbroken convolution.
        float* ptrs[] { out.ptrs[0] + at, out.ptrs[1] + at };
        engine->process (ptrs, 2, 300);
    }

    // The engine's section: out = b0·v + z1; z1 = b1·v − a1·out + z2; z2 = b2·v − a2·out.
    const auto section = [] (const BiquadCoeffs& c)
    {
        // The coefficients and memory are held by value in the lambda, so each call of section
        // gives a filter of its own, starting at rest.
        return [c, z1 = 0.0, z2 = 0.0] (double v) mutable
        {
            const double y = c.b0 * v + z1;
            // z1 takes the z2 of the previous sample, so it must be updated before z2 is
            // overwritten.
            z1 = c.b1 * v - c.a1 * y + z2;
            z2 = c.b2 * v - c.a2 * y;
            return y;
        };
    };

    auto band = section (program.channels[0].sections[0]);
    std::vector<double> filtered;

    for (float x : in.data[0])
        filtered.push_back (band ((double) x));

    for (size_t n = 0; n < filtered.size(); ++n)
    {
        double sum = 0.0;

        for (size_t t = 0; t < taps.size() && t <= n; ++t)
            sum += (double) taps[t] * filtered[n - t];

        // A tolerance is needed because the convolver may add its products in another order than
        // this direct sum. Channel 1, which has no response, repeats the engine's arithmetic step
        // by step and is compared exactly.
        ASSERT_NEAR (out.data[0][n], (float) (sum * -0.5), 1e-6) << "sample " << n;
    }

    EXPECT_EQ (engine->getImpulseTaps (0), 300);
    EXPECT_EQ (engine->getImpulseTaps (1), 0);

    auto other = section (program.channels[1].sections[0]);
    for (size_t n = 0; n < in.data[1].size(); ++n)
        ASSERT_EQ (out.data[1][n], (float) (other ((double) in.data[1][n]) * -0.5)) << "sample " << n;
}

TEST (EqCore, aNewResponseFadesInOverTenMillisecondsWhilePlaying)
{
    // A constant through no response, then one that halves it: a straight line from 1 to 0.5 over 480 samples, and
    // 0.5 exactly from there. Taking it away fades back the same way.
    auto engine = preparedEngine (1);
    Block block (1, 1000);
    // Refills the block with ones before each run, because processing overwrites it, and returns a
    // copy that later runs do not change.
    const auto play = [&]
    {
        std::fill (block.data[0].begin(), block.data[0].end(), 1.0f);
        engine->process (block.ptrs.data(), 1, 1000);
        return block.data[0];
    };

    // This run has to come first: a response set before any audio has played would start at once,
    // without the fade under test.
    EXPECT_EQ (play()[999], 1.0f);

    const float half = 0.5f;
    engine->setImpulse (0, std::make_unique<Convolver> (&half, 1));
    const auto fadingIn = play();

    for (int k = 0; k < 480; ++k)
        ASSERT_NEAR (fadingIn[(size_t) k], 1.0 - 0.5 * (k + 1) / 480.0, 1e-7) << "sample " << k;

    for (int k = 480; k < 1000; ++k)
        ASSERT_EQ (fadingIn[(size_t) k], 0.5f) << "sample " << k;

    engine->collectRetired();
    // A null pointer takes the response away, and the channel then reports 0 taps.
    engine->setImpulse (0, nullptr);
    const auto fadingOut = play();
    // Index 239 is step 240 of 480, halfway from 0.5 back to 1, and index 479 is the last step,
    // where the value must be exactly 1.
    EXPECT_NEAR (fadingOut[239], 0.75, 1e-7);
    EXPECT_EQ (fadingOut[479], 1.0f);
    EXPECT_EQ (engine->getImpulseTaps (0), 0);
}

TEST (EqCore, theFirstResponseAfterPreparePlaysFromTheFirstSampleAndResetForgetsItsInput)
{
    auto engine = preparedEngine (1);
    const float taps[] { 0.0f, 1.0f }; // one sample late

    engine->setImpulse (0, std::make_unique<Convolver> (taps, 2));

    Block block (1, 4);
    block.data[0] = { 1.0f, 2.0f, 3.0f, 4.0f };
    engine->process (block.ptrs.data(), 1, 4);
    // Each output is the input one sample earlier. The full 1.0 at index 1 shows that no fade was
    // applied.
    EXPECT_EQ (block.data[0], (std::vector<float> { 0.0f, 1.0f, 2.0f, 3.0f }));

    engine->requestReset();
    block.data[0] = { 5.0f, 6.0f, 7.0f, 8.0f };
    engine->process (block.ptrs.data(), 1, 4);
    // Without the reset the first sample would be 4, the last input of the block before.
    EXPECT_EQ (block.data[0], (std::vector<float> { 0.0f, 5.0f, 6.0f, 7.0f }));
}
