/*
 * Exercises undo and redo on real processors, and checks that a step brings back both the saved
 * state and the sound. The first test compares state text and a rendered impulse around a list of
 * actions; the second counts the steps kept and the file reads a redo costs. The later tests share
 * a fixture whose loading worker can be held, so that set switches, undos and other loads fall
 * while a response is still on its way. Where a load runs in the background, finishLoading() has
 * to come before its slot or messages are checked.
 */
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
    // One block is longer than the 3000-tap response these tests load; a tail beyond 4800 samples
    // would not be compared.
    juce::AudioBuffer<float> block (p.getTotalNumOutputChannels(), 4800);

    // Long enough for any response's hand-over fade and the "output" glide to end, then from silence.
    p.getCorrections().finishLoading();

    // 20 blocks of 4800 samples make 96 000 samples of silence, which is the time the fade and the
    // glide get to finish.
    for (int i = 0; i < 20; ++i)
    {
        // processBlock() leaves its output in the same buffer, so without this the next round
        // would take the last output as input.
        block.clear();
        p.processBlock (block, midi);
    }

    // The reset follows the settling, not the other way round: the fades are over and no tail is
    // left, so two renderings of the same correction start alike and can match to the bit.
    p.reset();

    block.clear();
    for (int ch = 0; ch < block.getNumChannels(); ++ch)
        block.setSample (ch, 0, 1.0f);

    p.processBlock (block, midi);
    return block;
}

// Compares bytes, which is stricter than ==: 0.0f and -0.0f differ here. The sizes are checked
// first because memcmp() reads a's sample count from both buffers.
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
              // Two files in one drop make one step with one name, so a single undo() has to bring
              // back the whole earlier state.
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
        // These loads leave steps of their own, so the undoName() check below also shows that the
        // newest step is the one offered.
        p->loadHcorr (hcorr);
        p->getCorrections().loadImpulse (response, 2);
        // Parameters are part of the saved state, so undo has to return to this 3 as well as to
        // the earlier slots.
        test::setParameter (*p, "output", 3.0f);
        const auto beforeState = stateText (*p);
        const auto beforeAudio = played (*p);

        c.act (*p);
        EXPECT_EQ (p->getCorrections().undoName(), c.name);
        const auto afterState = stateText (*p);
        const auto afterAudio = played (*p);
        // Without this check an action that did nothing would pass the undo comparison. It looks
        // at the state and not at the sound, because loading a measurement changes only what is
        // saved.
        EXPECT_TRUE (afterState != beforeState) << c.name << " changed nothing";

        p->undo();
        // Compared inside EXPECT_TRUE so that a failure prints the case's name and not two whole
        // saved states.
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
    const auto right = dir.write ("Right filters.txt", test::rewWithBand (340.0, "Right"));
    auto p = makeProcessor();
    EXPECT_FALSE (p->getCorrections().canUndo());

    // Each load changes the channel (the same file again would change nothing, and leave no step).
    for (int i = 0; i < Corrections::maxSteps + 10; ++i)
        p->loadRewFile (i % 2 == 0 ? left : right, 0);

    // Ten loads more than the bound were made, so the ten oldest steps have to be gone. The loop
    // counts what is left until canUndo() turns false.
    int undone = 0;
    while (p->getCorrections().canUndo())
    {
        p->undo();
        ++undone;
    }

    EXPECT_EQ (undone, Corrections::maxSteps);

    // An undone load is not read again from disk, even when the file has changed or gone since.
    ParvelinProcessorTestAccess::takeSourceFileReads (*p);
    // With loads 0 to 9 dropped, the oldest step left is load 10, an even one: this redo brings
    // back `left`, the very file that is deleted next.
    p->redo();
    left.deleteFile();
    p->undo();
    p->redo();
    // The count taken before the first redo is discarded, so this one covers just the two redos
    // and the undo between them.
    EXPECT_EQ (ParvelinProcessorTestAccess::takeSourceFileReads (*p), 0);
    EXPECT_EQ (p->getCorrections().slot (0).eq.size(), 1u);

    // One step has been redone and the others are still undone, so there are redos to drop. The
    // channel holds a band, so the clear does change something.
    p->clearChannel (0);
    EXPECT_FALSE (p->getCorrections().canRedo());
}

namespace
{
/** A stereo processor that loads in the background, with a two-channel response file and a REW file ready. */
struct LoadsOnTheirWay
{
    // The order of the members matters: `response` and `left` are built from `dir`, and `p`,
    // declared last, is destroyed first, while the folder still exists.
    TempDir dir;
    juce::File response = dir.dir.getChildFile ("big.wav");
    juce::File left = dir.write ("Left filters.txt", test::rewWithBand (120.0, "Left"));
    std::unique_ptr<ParvelinProcessor> p = makeProcessor();

    LoadsOnTheirWay()
    {
        // The two channels hold different responses, and a load on L is expected to fill L and R.
        EXPECT_TRUE (test::writeImpulseWav (response, 48000.0,
                                            { test::minimumPhase (3000, 48000.0), test::windowedSinc (3000, 0.2) }));
        p->setLoadsInBackground (true);
    }

    Corrections& corrections() { return p->getCorrections(); }

    /** Starts a load of the response on L while the worker is held, acts, then lets it land. */
    void loadWhile (const std::function<void()>& act)
    {
        const auto gate = ParvelinProcessorTestAccess::holdWorker (*p);
        corrections().loadImpulse (response, 0);
        act();
        // The worker must be released before finishLoading(), which would otherwise wait for a
        // load that cannot proceed.
        gate->set_value();
        corrections().finishLoading();
    }

    // An empty slot gives an empty File, so a missing response fails the comparison instead of
    // dereferencing null.
    juce::File responseOn (const ChannelSlot& slot) const
    {
        return slot.impulse != nullptr ? slot.impulse->file : juce::File();
    }
};
} // namespace

TEST (History, aLoadLandsInTheSetItWasStartedOnWhicheverSetPlays)
{
    LoadsOnTheirWay t;
    t.loadWhile ([&] { t.p->playSet (1, false); });

    // B, playing, is untouched; A got both channels, and plays them when it plays again.
    EXPECT_EQ (t.corrections().playingSet(), 1);
    EXPECT_EQ (t.corrections().slot (0).impulse, nullptr);
    // The load began on A, which is now the idle set, so its result is looked up there; slot()
    // reads the playing set.
    EXPECT_EQ (t.responseOn (t.corrections().idleSet().slots[0]), t.response);
    EXPECT_EQ (t.responseOn (t.corrections().idleSet().slots[1]), t.response);
    // The newest step is still the load: switching sets in the meantime added none.
    EXPECT_EQ (t.corrections().undoName(), "load of 'big.wav' on L");

    t.p->playSet (0, false);
    t.corrections().finishLoading();
    EXPECT_EQ (t.responseOn (t.corrections().slot (0)), t.response);
    EXPECT_EQ (t.responseOn (t.corrections().slot (1)), t.response);
    EXPECT_FALSE (t.corrections().isLoadingResponse (0));
}

TEST (History, undoDuringALoadCancelsItAndRedoBringsItBack)
{
    LoadsOnTheirWay t;
    // The step exists from the moment the load starts, so there is something to undo before the
    // response has landed.
    t.loadWhile ([&] { t.p->undo(); });

    EXPECT_EQ (t.corrections().slot (0).impulse, nullptr) << "undone before it landed: it does not land";
    EXPECT_FALSE (t.corrections().isLoadingResponse (0));
    EXPECT_EQ (t.corrections().redoName(), "load of 'big.wav' on L");

    // The cancelled load never delivered a response, so this redo has to fetch it, and the test
    // waits for that.
    t.p->redo();
    t.corrections().finishLoading();
    EXPECT_EQ (t.responseOn (t.corrections().slot (0)), t.response);
    EXPECT_EQ (t.responseOn (t.corrections().slot (1)), t.response);

    // Undone after it landed, and redone: the same response again, not read a second time.
    t.p->undo();
    EXPECT_EQ (t.corrections().slot (0).impulse, nullptr);
    // No finishLoading() follows this time: the response had landed before the undo, so it must be
    // back as soon as redo() returns.
    t.p->redo();
    EXPECT_EQ (t.responseOn (t.corrections().slot (0)), t.response);

    // A later action taken while the response was on its way keeps it when that action is undone.
    LoadsOnTheirWay later;
    later.loadWhile ([&] { later.p->loadRewFile (later.left, 1); });
    // The REW load was made before the response landed. Going back to the slots exactly as they
    // were then would lose the response on both channels; only R's band may go.
    later.p->undo();
    EXPECT_EQ (later.responseOn (later.corrections().slot (0)), later.response);
    EXPECT_TRUE (later.corrections().slot (1).eq.empty());
    EXPECT_EQ (later.responseOn (later.corrections().slot (1)), later.response);
}

TEST (History, aRefusedFileLeavesNoStepAndKeepsTheRedos)
{
    struct Case
    {
        // Also picks the extension of the bogus file below, so rewording it can change what a case
        // tests.
        const char* what;
        std::function<void (LoadsOnTheirWay&, const juce::File&)> load;
    };

    const std::vector<Case> cases {
        { "a REW file, refused at once", [] (LoadsOnTheirWay& t, const juce::File& f) { t.p->loadRewFile (f, 0); } },
        { "a response, refused on the worker",
          [] (LoadsOnTheirWay& t, const juce::File& f) { t.corrections().loadImpulse (f, 0); } },
        { "a drop of files of which none loads",
          [] (LoadsOnTheirWay& t, const juce::File& f) { t.corrections().loadDropped ({ f.getFullPathName() }, 0); } },
    };

    for (const auto& c : cases)
    {
        LoadsOnTheirWay t;
        t.p->loadRewFile (t.left, 1);
        t.p->undo();
        // Loading and undoing leaves one redo and no undo. Any step found after the refusal must
        // therefore come from the refused file.
        ASSERT_TRUE (t.corrections().canRedo());

        const auto bogus =
            t.dir.write (juce::String (c.what).contains ("response") ? "bogus.wav" : "bogus.txt", "not what it says");
        c.load (t, bogus);
        // The response is refused on the worker, so its message, or a wrongly added step, may
        // appear only after this wait.
        t.corrections().finishLoading();

        EXPECT_FALSE (t.corrections().canUndo()) << c.what << ": " << t.corrections().undoName();
        EXPECT_EQ (t.corrections().redoName(), "load of 'Left filters.txt' on R") << c.what;
        EXPECT_FALSE (t.corrections().messages().isEmpty()) << c.what << " says why";
    }
}

TEST (History, undoAndRedoLeaveThePlayingSetAsTheUserChoseIt)
{
    LoadsOnTheirWay t;
    // Loads now complete within the call, so this test needs no waiting.
    t.p->setLoadsInBackground (false);
    t.p->loadRewFile (t.left, 0); // on A
    t.p->playSet (1, false);      // not a step

    // B is playing, yet the step belongs to A: undo has to change the idle set without switching
    // to it.
    t.p->undo();
    EXPECT_EQ (t.corrections().playingSet(), 1);
    EXPECT_TRUE (t.corrections().idleSet().slots[0].eq.empty()) << "A's load is what was undone";
    // slot() reads B here, which never had a load, so it stays empty through both the undo and the
    // redo.
    EXPECT_TRUE (t.corrections().slot (0).eq.empty());

    t.p->redo();
    EXPECT_EQ (t.corrections().playingSet(), 1);
    EXPECT_EQ (t.corrections().idleSet().slots[0].eq.size(), 1u);
    EXPECT_TRUE (t.corrections().slot (0).eq.empty());
}
