/*
 * Runs a publisher thread against a processing thread to check that the engine applies only whole
 * programs. The publisher stamps each program from a rising generation number; after each block
 * the test rebuilds the program that the applied generation implies and compares delays and
 * section coefficients with it. The run ends once enough checks and enough different generations
 * were seen, or at the deadline.
 */
#include "dsp/EqCore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace parvelin;

namespace
{
/** Every field of the program is derived from its generation, so a torn copy cannot pass for a whole one. */
FilterProgram stampedProgram (std::int32_t g)
{
    FilterProgram p;
    p.generation = g;

    for (int ch = 0; ch < maxChannels; ++ch)
    {
        auto& c = p.channels[(size_t) ch];
        // This runs from 1 to maxEqSections, so each channel has at least one section to compare;
        // phaseCount may be 0.
        c.eqCount = 1 + (g + ch) % maxEqSections;
        c.phaseCount = (g + 3 * ch) % (maxPhaseSections + 1);
        c.delaySamples = (g * 7 + ch) % 100;
        c.gain = 1.0 + g * 1.0e-6 + ch;

        // The generation and the section index go into b1 and the channel into b2, so a section
        // from another program, place or channel shows up as a mismatch.
        for (int i = 0; i < maxSections; ++i)
            c.sections[(size_t) i] = { 1.0, g * 1.0e-9 + i, ch * 1.0e-3, 0.0, 0.0 };
    }

    return p;
}

bool engineMatchesStamp (const EqCore& engine)
{
    const auto g = engine.getAppliedGeneration();
    const auto expected = stampedProgram (g);

    for (int ch = 0; ch < maxChannels; ++ch)
    {
        const auto& c = expected.channels[(size_t) ch];

        if (engine.getDelaySamples (ch) != c.delaySamples)
            return false;

        for (int i = 0; i < c.eqCount + c.phaseCount; ++i)
        {
            const auto& s = engine.getSection (ch, i);

            if (s.b1 != c.sections[(size_t) i].b1 || s.b2 != c.sections[(size_t) i].b2)
                return false;
        }
    }

    return true;
}
} // namespace

TEST (PublishRace, audioThreadNeverSeesAHalfWrittenProgram)
{
    EqCore engine;
    engine.prepare (48000.0, 64, maxChannels);

    std::atomic<bool> stop { false };
    std::atomic<int> published { 0 };

    std::thread publisher (
        [&]
        {
            for (std::int32_t g = 1; ! stop.load(); ++g)
            {
                engine.publish (stampedProgram (g));
                published.store (g);
            }
        });

    std::array<std::array<float, 16>, maxChannels> audio {};
    std::array<float*, maxChannels> ptrs {};

    for (size_t ch = 0; ch < ptrs.size(); ++ch)
        ptrs[ch] = audio[ch].data();

    // Runs until the two threads have really overlapped often enough, however the scheduler shares the CPUs (one
    // CPU interleaves them only at its time slices); the time-out is the failure.
    int checks = 0, distinct = 0;
    // Below any generation published, so the first one seen passes the strict order check.
    std::int32_t lastSeen = -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (60);

    while ((checks <= 1000 || distinct <= 100) && std::chrono::steady_clock::now() < deadline)
    {
        engine.process (ptrs.data(), maxChannels, 16);

        // The publisher starts at 1, so until then nothing of its own has been applied.
        if (engine.getAppliedGeneration() > 0)
        {
            ASSERT_TRUE (engineMatchesStamp (engine)) << "torn program at generation " << engine.getAppliedGeneration();
            ++checks;

            if (engine.getAppliedGeneration() != lastSeen)
            {
                ASSERT_GT (engine.getAppliedGeneration(), lastSeen) << "programs arrive in order";
                lastSeen = engine.getAppliedGeneration();
                ++distinct;
            }
        }
    }

    // The publisher loops until it sees this flag, so it has to be set before the join.
    stop.store (true);
    publisher.join();

    EXPECT_GT (checks, 1000);
    EXPECT_GT (distinct, 100) << "the publisher and the audio thread did not overlap within a minute";
}
