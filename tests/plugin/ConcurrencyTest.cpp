// Hosts call state, preparation and release from their own threads while the message thread loads, watches files
// and refreshes the editor, and the audio thread plays. Run under ThreadSanitizer this proves the slots are never
// read and written at once; in any build it proves the processor comes out working.

#include "EditorAccess.h"
#include "ImpulseFiles.h"
#include "ProcessorFixtures.h"
#include "TempFiles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace parvelin;
using parvelin::test::TempDir;
using Access = ParvelinProcessorTestAccess;

namespace
{
struct Room
{
    Room()
    {
        left = dir.write ("Left.txt", parvelin::test::rewWithBand (60.0));
        right = dir.write ("Right.txt", parvelin::test::rewWithBand (70.0));
        hcorr = dir.write ("Room.hcorr",
                           parvelin::test::hcorrText ({ { "Left", 80, 2.0, -1.0, 1 }, { "Right", 90, 3.0, 0.5, -1 } }));
        impulse = dir.dir.getChildFile ("Left.wav");
        parvelin::test::writeImpulseWav (impulse, 44100.0, { parvelin::test::windowedSinc (3000, 0.2) });
    }

    /** One round of what a user and the watcher do on the message thread. */
    void messageThreadRound (ParvelinProcessor& p, ParvelinEditorTestAccess& window, int round)
    {
        p.loadFiles ({ left.getFullPathName(), right.getFullPathName() }, 0);
        p.loadHcorr (hcorr);
        p.setCalibrationChannel (0, round % 2 ? "Right" : juce::String());
        p.copyChannelToAll (round % 2);

        // An edit on disk for the watcher to find.
        right.replaceWithText (parvelin::test::rewWithBand (70.0 + round % 5));
        right.setLastModificationTime (juce::Time::getCurrentTime() + juce::RelativeTime::seconds (round));
        p.loadRewFile (right, 1);
        p.getCorrections().loadImpulse (impulse, round % 2);
        Access::tick (p);

        window.settle();
        window.tick();
        window.editor->refresh();
        bool alert = false;
        (void) window.status (alert);
        (void) p.scaledSpec (round % 8);
        (void) p.getLoadedChannelCount();

        if (round % 7 == 0)
            p.clearChannel (round % 2);
    }

    TempDir dir;
    juce::File left, right, hcorr, impulse;
};

bool allFinite (const juce::AudioBuffer<float>& b)
{
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
            if (! std::isfinite (b.getSample (ch, i)))
                return false;

    return true;
}
} // namespace

TEST (Concurrency, stateCallsAndAudioRaceTheWatcherLoadsAndTheEditor)
{
    Room room;
    auto p = parvelin::test::makeProcessor();
    ParvelinEditorTestAccess window (*p);
    room.messageThreadRound (*p, window, 0);

    std::atomic<bool> stop { false };
    std::atomic<bool> finite { true };
    std::atomic<int> stateCalls { 0 }, blocks { 0 };

    std::thread host (
        [&]
        {
            juce::MemoryBlock state;

            while (! stop.load())
            {
                p->getStateInformation (state);
                p->setStateInformation (state.getData(), (int) state.getSize());
                ++stateCalls;
            }
        });

    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> buffer (2, 64);
            juce::MidiBuffer midi;

            while (! stop.load())
            {
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < 64; ++i)
                        buffer.setSample (ch, i, 0.25f * std::sin ((float) (i + ch)));

                p->processBlock (buffer, midi);

                if (! allFinite (buffer))
                    finite.store (false);

                ++blocks;
            }
        });

    for (int round = 1; round <= 40; ++round)
        room.messageThreadRound (*p, window, round);

    stop.store (true);
    host.join();
    audio.join();

    EXPECT_TRUE (finite.load());
    EXPECT_GT (stateCalls.load(), 0);
    EXPECT_GT (blocks.load(), 0);

    // Consistent afterwards: what is saved restores to the same document.
    juce::MemoryBlock a, b;
    p->getStateInformation (a);
    p->setStateInformation (a.getData(), (int) a.getSize());
    p->getStateInformation (b);
    EXPECT_EQ (a, b);
}

TEST (Concurrency, preparationAndReleaseRaceTheMessageThread)
{
    Room room;
    auto p = parvelin::test::makeProcessor();
    ParvelinEditorTestAccess window (*p);

    std::atomic<bool> stop { false };

    // A host that re-prepares (a rate change, say) from its own thread while no audio runs.
    std::thread host (
        [&]
        {
            const double rates[] = { 44100.0, 48000.0, 96000.0 };
            juce::MemoryBlock state;

            for (int i = 0; ! stop.load(); ++i)
            {
                p->releaseResources();
                p->prepareToPlay (rates[i % 3], 256);
                p->getStateInformation (state);
            }
        });

    for (int round = 0; round < 40; ++round)
        room.messageThreadRound (*p, window, round);

    stop.store (true);
    host.join();

    p->prepareToPlay (48000.0, 64);
    const auto out = parvelin::test::runBlock (*p, 2, 64, 0.5f);
    EXPECT_TRUE (allFinite (out));
}

TEST (Concurrency, theFileChooserRacesAStateRestore)
{
    Room room;
    auto p = parvelin::test::makeProcessor();
    ParvelinEditorTestAccess window (*p);

    // Two saved projects: one plays files from the room's folder, one nothing at all.
    juce::MemoryBlock loaded, empty;
    p->loadFiles ({ room.left.getFullPathName(), room.right.getFullPathName() }, 0);
    p->getStateInformation (loaded);
    p->clearChannel (0);
    p->clearChannel (1);
    p->getStateInformation (empty);

    std::atomic<bool> stop { false };

    std::thread host (
        [&]
        {
            for (int i = 0; ! stop.load(); ++i)
            {
                const auto& state = i % 2 ? loaded : empty;
                p->setStateInformation (state.getData(), (int) state.getSize());
            }
        });

    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);

    for (int round = 0; round < 200; ++round)
    {
        // The chooser opens where the selected channel's file is, and its result loads onto that channel.
        const auto folder = window.chooserFolder();
        EXPECT_TRUE (folder == room.dir.dir || folder == home) << folder.getFullPathName();
        window.filesChosen ({ round % 2 ? room.left : room.right });
    }

    stop.store (true);
    host.join();

    window.filesChosen ({ room.left });
    EXPECT_EQ (window.chooserFolder(), room.dir.dir);
}
