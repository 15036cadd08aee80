#include "ImpulseFiles.h"
#include "ProcessorFixtures.h"
#include "TempFiles.h"

#include <gtest/gtest.h>

using namespace parvelin;
using parvelin::test::makeProcessor;
using parvelin::test::TempDir;

namespace
{
/** What plays: the impulse response of every channel, from a settled, reset processor. */
juce::AudioBuffer<float> played (ParvelinProcessor& p)
{
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> block (p.getTotalNumOutputChannels(), 4800);

    // Long enough for any response's hand-over fade and the "output" glide to end, then from silence.
    p.getCorrections().finishLoading();

    for (int i = 0; i < 20; ++i)
    {
        block.clear();
        p.processBlock (block, midi);
    }

    p.reset();

    block.clear();
    for (int ch = 0; ch < block.getNumChannels(); ++ch)
        block.setSample (ch, 0, 1.0f);

    p.processBlock (block, midi);
    return block;
}

bool sameBits (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;

    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        if (std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch), sizeof (float) * (size_t) a.getNumSamples())
            != 0)
            return false;

    return true;
}

/** The whole saved state as text: slots, responses, measurements, bypasses and parameters. */
juce::String stateText (ParvelinProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block.toBase64Encoding();
}
} // namespace

TEST (History, everyActionUndoesAndRedoesToTheSameSlotsAndTheSameBits)
{
    TempDir dir;
    const auto left = dir.write ("Left filters.txt", test::rewWithBand (120.0, "Left"));
    const auto right = dir.write ("Right filters.txt", test::rewWithBand (340.0, "Right"));
    const auto hcorr = dir.write ("room.hcorr", test::hcorrText ({ { "Left", 70.0, 2.0, -1.5, 1 },
                                                                   { "Right", 90.0, 1.0, 0.5, -1 },
                                                                   { "Centre", 110.0, 0.0, 0.0, 1 } }));
    const auto other = dir.write (
        "other room.hcorr", test::hcorrText ({ { "Left", 170.0, 3.0, -2.5, -1 }, { "Right", 190.0, 0.0, 1.5, 1 } }));
    const auto response = dir.dir.getChildFile ("Right.wav");
    ASSERT_TRUE (test::writeImpulseWav (response, 48000.0, { test::minimumPhase (3000, 48000.0) }));
    const auto measured = dir.write ("room.txt", "* Measurement: Left\n20, 70\n40, 75\n80, 72\n");

    struct Case
    {
        const char* name; // as the undo button's tooltip names it
        std::function<void (ParvelinProcessor&)> act;
    };

    const std::vector<Case> cases {
        { "load of 'Left filters.txt' on L", [&] (ParvelinProcessor& p) { p.loadRewFile (left, 0); } },
        { "load of 2 files",
          [&] (ParvelinProcessor& p) {
              p.getCorrections().loadDropped ({ left.getFullPathName(), right.getFullPathName() }, 0);
          } },
        { "import of 'other room.hcorr'", [&] (ParvelinProcessor& p) { p.loadHcorr (other); } },
        { "load of 'Right.wav' on R", [&] (ParvelinProcessor& p) { p.getCorrections().loadImpulse (response, 1); } },
        { "clear of L", [&] (ParvelinProcessor& p) { p.clearChannel (0); } },
        { "copy of R to every channel", [&] (ParvelinProcessor& p) { p.copyChannelToAll (1); } },
        { "calibration pin on L", [&] (ParvelinProcessor& p) { p.setCalibrationChannel (0, "Right"); } },
        { "load of the measurement 'room.txt' on L",
          [&] (ParvelinProcessor& p) { p.getCorrections().loadMeasurement (measured, 0); } },
        { "Trim", [&] (ParvelinProcessor& p) { EXPECT_TRUE (p.trimOutputToPeak()); } },
    };

    for (const auto& c : cases)
    {
        // Each from a bus already playing something, so that undo has something to bring back.
        auto p = makeProcessor (juce::AudioChannelSet::createLCR());
        p->loadHcorr (hcorr);
        p->getCorrections().loadImpulse (response, 2);
        test::setParameter (*p, "output", 3.0f);
        const auto beforeState = stateText (*p);
        const auto beforeAudio = played (*p);

        c.act (*p);
        EXPECT_EQ (p->getCorrections().undoName(), c.name);
        const auto afterState = stateText (*p);
        const auto afterAudio = played (*p);
        EXPECT_TRUE (afterState != beforeState) << c.name << " changed nothing";

        p->undo();
        EXPECT_TRUE (stateText (*p) == beforeState) << c.name;
        EXPECT_TRUE (sameBits (played (*p), beforeAudio)) << c.name;
        EXPECT_EQ (p->getCorrections().redoName(), c.name);

        p->redo();
        EXPECT_TRUE (stateText (*p) == afterState) << c.name;
        EXPECT_TRUE (sameBits (played (*p), afterAudio)) << c.name;
    }
}

TEST (History, isBoundedLeavesTheDiskAloneAndANewActionDropsTheRedos)
{
    TempDir dir;
    const auto left = dir.write ("Left filters.txt", test::rewWithBand (120.0, "Left"));
    auto p = makeProcessor();
    EXPECT_FALSE (p->getCorrections().canUndo());

    for (int i = 0; i < Corrections::maxSteps + 10; ++i)
        p->loadRewFile (left, i % 2);

    int undone = 0;
    while (p->getCorrections().canUndo())
    {
        p->undo();
        ++undone;
    }

    EXPECT_EQ (undone, Corrections::maxSteps);

    // An undone load is not read again from disk, even when the file has changed or gone since.
    ParvelinProcessorTestAccess::takeSourceFileReads (*p);
    p->redo();
    left.deleteFile();
    p->undo();
    p->redo();
    EXPECT_EQ (ParvelinProcessorTestAccess::takeSourceFileReads (*p), 0);
    EXPECT_EQ (p->getCorrections().slot (0).eq.size(), 1u);

    p->clearChannel (0);
    EXPECT_FALSE (p->getCorrections().canRedo());
}
