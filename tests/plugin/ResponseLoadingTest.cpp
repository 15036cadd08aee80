// The files users bring, as they bring them: names in any words, responses read and prepared off the message
// thread, damaged projects, projects opened at another rate, and REW files that read as nothing.

#include "ImpulseFiles.h"
#include "ProcessorFixtures.h"
#include "TempFiles.h"

#include <gtest/gtest.h>

using namespace parvelin::test;
using Access = ParvelinProcessorTestAccess;

namespace
{
// Each tap is 0.9 times the one before: 1, 0.9, 0.81 and so on. The tests give each file its own
// length, so the tap count tells which file reached a channel.
std::vector<float> decay (int taps, float first)
{
    std::vector<float> h ((size_t) taps);

    for (int i = 0; i < taps; ++i)
        h[(size_t) i] = first * std::pow (0.9f, (float) i);

    return h;
}

juce::MemoryBlock savedState (ParvelinProcessor& p)
{
    juce::MemoryBlock state;
    p.getStateInformation (state);
    return state;
}

/** A saved state's text with one thing in it replaced, wrapped again as a host hands it back. */
juce::MemoryBlock edited (const juce::MemoryBlock& state, const juce::String& from, const juce::String& to)
{
    // The state holds 8 bytes in front of the text and one after it, so a block of 109 bytes has
    // 100 bytes of text.
    const auto text =
        juce::String::fromUTF8 (static_cast<const char*> (state.getData()) + 8, (int) state.getSize() - 9);
    // Only the first match changes, and without a match the text stays as it was, so the caller
    // has to pass a string that is really there.
    const auto changed = text.replaceFirstOccurrenceOf (from, to);
    juce::MemoryBlock block (changed.toRawUTF8(), changed.getNumBytesAsUTF8());
    return ParvelinProcessor::stateBlockFromText (block);
}
} // namespace

TEST (UsersFiles, aDamagedSizeInASavedResponseIsADamagedResponseNotACrash)
{
    // The byte count in front of a saved response's data, as a damaged or crafted project may hold it: the
    // framework's own decoder tries to allocate a negative or a 2 GB count and throws out of the host's call.
    TempDir dir;
    const auto file = dir.dir.getChildFile ("Left.wav");
    ASSERT_TRUE (writeImpulseWav (file, 48000.0, { decay (300, 1.0f) }));

    auto p = makeProcessor();
    // Channel 0 gets filters and channel 1 a response. Only the response is damaged later, so the
    // filters show whether the rest of the state survives.
    ASSERT_TRUE (p->loadRewFile (dir.write ("l.txt", rewWithBand (500.0)), 0));
    ASSERT_EQ (p->getCorrections().loadImpulse (file, 1), 1);
    const auto state = savedState (*p);
    const auto text =
        juce::String::fromUTF8 (static_cast<const char*> (state.getData()) + 8, (int) state.getSize() - 9);
    // The saved data reads as a byte count, a dot and the encoded bytes; this takes out the count
    // alone.
    const auto count =
        text.fromFirstOccurrenceOf ("zlib-float32le-base64\">", false, false).upToFirstOccurrenceOf (".", false, false);
    ASSERT_TRUE (count.containsOnly ("0123456789")) << count;

    // In turn: negative, one more than a signed 32-bit int holds, a value that wraps to 0 in 32
    // bits, one too large for 64 bits, a proper number far above what 300 four-byte taps need, no
    // digits, a sign, and a leading space.
    for (const char* prefix : { "-5", "2147483648", "4294967296", "99999999999999999999", "100000", "", "+5", " 7" })
    {
        // A new processor for each prefix, so messages and slots from the one before cannot
        // satisfy the checks.
        auto fresh = makeProcessor();
        // The text around the count is part of the match, so the same digits elsewhere in the
        // state are not replaced by mistake.
        const auto hostile = edited (state, "base64\">" + count + ".", "base64\">" + juce::String (prefix) + ".");
        EXPECT_NO_THROW (fresh->setStateInformation (hostile.getData(), (int) hostile.getSize())) << prefix;
        // Slots count from 0 and messages from 1: slot 1 is the "channel 2" of the text below.
        EXPECT_EQ (fresh->getCorrections().slot (1).impulse, nullptr) << prefix;
        EXPECT_EQ (fresh->getCorrections().messages().joinIntoString ("; "),
                   "The saved impulse response of channel 2 is damaged; it was not restored")
            << prefix;
        ASSERT_EQ (fresh->getCorrections().slot (0).eq.size(), 1u) << prefix << ": the rest restores";
    }
}

TEST (UsersFiles, responsesAndRewFilesLandOnTheChannelAnyWordOfTheirNameNames)
{
    const auto fivePointOne = juce::AudioChannelSet::create5point1();
    const auto sevenPointOne = juce::AudioChannelSet::create7point1();

    // The file called names[k] is expected on channels[k]. In 5.1 the order is left, right,
    // centre, sub, then the two surrounds; 7.1 has the side pair at 4 and 5 and the rear pair at 6
    // and 7.
    const struct
    {
        juce::AudioChannelSet layout;
        std::vector<const char*> names;
        std::vector<int> channels;
    } cases[] = {
        { fivePointOne, { "Left impulse", "Right impulse", "Sub impulse" }, { 0, 1, 3 } },
        { fivePointOne, { "Sub impulse", "rephase Left 48k", "Right impulse" }, { 3, 0, 1 } },
        { fivePointOne, { "Centre", "Left Side", "Right Back" }, { 2, 4, 5 } }, // no side or rear channels: surround
        { sevenPointOne, { "Left Side", "Side Right", "Left Back", "RB" }, { 4, 5, 6, 7 } },
        { sevenPointOne, { "SL", "SR", "LB", "Subwoofer 1" }, { 4, 5, 6, 3 } },
        { sevenPointOne, { "Left Surround impulse", "Rear Right", "Right Side" }, { 4, 7, 5 } },
    };

    for (const auto& c : cases)
    {
        // Each case runs twice, with WAV responses and then with REW text files, since both kinds
        // must follow the same naming rules.
        for (const bool responses : { true, false })
        {
            TempDir dir;
            juce::StringArray paths;

            for (size_t k = 0; k < c.names.size(); ++k)
            {
                const auto name = juce::String (c.names[k]);

                if (responses)
                {
                    const auto file = dir.dir.getChildFile (name + ".wav");
                    // File k has 10 + k taps, and in the other pass a band at 100 + k Hz, so a
                    // file on the wrong channel is noticed. In the second case "Sub impulse" has
                    // 10 taps and must be found on channel 3.
                    ASSERT_TRUE (writeImpulseWav (file, 48000.0, { decay (10 + (int) k, 1.0f) }));
                    paths.add (file.getFullPathName());
                }
                else
                {
                    paths.add (dir.write (name + " filters.txt", rewWithBand (100.0 + (double) k)).getFullPathName());
                }
            }

            auto p = makeProcessor (c.layout);
            EXPECT_EQ (p->getCorrections().loadDropped (paths, 0), (int) paths.size());
            const auto what = paths.joinIntoString (", ");
            // A file placed by its position leaves a message, as the kitchen.wav test shows, so an
            // empty list means that names decided every placement.
            EXPECT_TRUE (p->getCorrections().messages().isEmpty())
                << what << ": " << p->getCorrections().messages().joinIntoString ("; ");

            for (size_t k = 0; k < c.names.size(); ++k)
            {
                const auto slot = p->getCorrections().slot (c.channels[k]);

                if (responses)
                {
                    ASSERT_NE (slot.impulse, nullptr) << what << " " << k;
                    EXPECT_EQ (slot.impulse->taps.size(), 10 + k) << what;
                }
                else
                {
                    ASSERT_EQ (slot.eq.size(), 1u) << what << " " << k;
                    EXPECT_EQ (slot.eq[0].fc, 100.0 + (double) k) << what;
                }
            }
        }
    }
}

TEST (UsersFiles, aResponsePlacedByPositionSaysSoAsARewFileDoes)
{
    TempDir dir;
    const auto a = dir.dir.getChildFile ("kitchen.wav"), b = dir.dir.getChildFile ("Left.wav");
    ASSERT_TRUE (writeImpulseWav (a, 48000.0, { decay (8, 1.0f) }));
    ASSERT_TRUE (writeImpulseWav (b, 48000.0, { decay (9, 1.0f) }));

    auto p = makeProcessor();
    // Left.wav comes second in the list but takes channel 0 by its name. The file without a
    // channel name gets the one left over, R, and the lengths 9 and 8 prove which went where.
    EXPECT_EQ (p->getCorrections().loadDropped ({ a.getFullPathName(), b.getFullPathName() }, 0), 2);
    EXPECT_EQ (p->getCorrections().slot (0).impulse->taps.size(), 9u);
    EXPECT_EQ (p->getCorrections().slot (1).impulse->taps.size(), 8u);
    EXPECT_EQ (p->getCorrections().messages().joinIntoString ("; "),
               "'kitchen.wav' matched no channel name, loaded on R");
}

TEST (UsersFiles, filesThatAreNotReadAreNamedWithWhatToDo)
{
    TempDir dir;
    auto p = makeProcessor();
    const auto pcm = dir.write ("Left.pcm", "\x01\x02\x03\x04");
    const auto dbl = dir.write ("Right.dbl", "\x01\x02\x03\x04");
    // It has the same extension as a REW export, so only its content can tell that these are bare
    // taps.
    const auto taps = dir.write ("coefficients.txt", "0.5\n0.25\n-0.125\n");
    const auto photo = dir.write ("room.jpg", "JFIF");

    p->getCorrections().loadDropped (
        { pcm.getFullPathName(), dbl.getFullPathName(), taps.getFullPathName(), photo.getFullPathName() }, 0);
    const auto messages = p->getCorrections().messages();
    // One message for each file, so none is passed over in silence and none is reported twice.
    ASSERT_EQ (messages.size(), 4) << messages.joinIntoString ("; ");
    EXPECT_TRUE (
        messages.contains ("L: 'coefficients.txt' holds filter taps as text; load them as a WAV file (rePhase and "
                           "REW can save one)"));
    EXPECT_TRUE (messages.joinIntoString ("; ").contains ("'Left.pcm' holds 32-bit float samples with no header"));
    // The advice is a command ready to run, with the user's own file name and the sample format
    // that fits the extension.
    EXPECT_TRUE (messages.joinIntoString ("; ").contains ("sox -t f64 -r 48000 -c 1 'Right.dbl' 'Right.wav'"));
    EXPECT_TRUE (messages.joinIntoString ("; ").contains ("'room.jpg' is not a file PARVELIN loads"));
    // Left.pcm names this channel, yet a file that is refused must leave it empty.
    EXPECT_FALSE (p->getCorrections().slot (0).isLoaded());
}

TEST (UsersFiles, aRewFileWithNoReadableFilterIsRefusedAndTheChannelKeepsItsCorrection)
{
    TempDir dir;
    auto p = makeProcessor();
    const auto good = dir.write ("Left filters.txt", rewWithBand (90.0));
    ASSERT_TRUE (p->loadRewFile (good, 0));

    // None of the three lines gives a filter: two have unknown types and the middle one has no
    // frequency. The message quotes the first problem and counts the other two as "2 more".
    const auto broken = dir.write (
        "broken.txt", rewText ({ "ON  XX       Fc   100 Hz", "ON  PK       Gain 3 dB", "ON  YY       Fc   200 Hz" }));
    // Nothing is active here, but nothing is unreadable either, so this file is accepted where the
    // broken one is refused.
    const auto switchedOff =
        dir.write ("off.txt", rewText ({ "ON  None", "OFF PK       Fc   100 Hz  Gain 3 dB  Q 1" }));

    EXPECT_FALSE (p->loadRewFile (broken, 0));
    EXPECT_EQ (
        p->getCorrections().messages().joinIntoString ("; "),
        "L: 'broken.txt' has no filter that can be read (line 9: unsupported filter type 'XX', skipped; 2 more)");
    // The refused load changes neither the bands nor the file the channel is tied to.
    EXPECT_EQ (p->getCorrections().slot (0).eq.size(), 1u);
    EXPECT_EQ (p->getCorrections().slot (0).file, good);

    // In a batch it counts as nothing loaded; the file with only switched-off filters loads as no filters.
    EXPECT_EQ (p->loadFiles ({ broken.getFullPathName(), switchedOff.getFullPathName() }, 1), 1);
    EXPECT_EQ (p->getCorrections().slot (0).file, good);
    EXPECT_EQ (p->getCorrections().slot (1).file, switchedOff);
    EXPECT_TRUE (p->getCorrections().slot (1).eq.empty());

    // Rewritten so on disk while watched: the channel keeps its last good bands, and says why.
    good.replaceWithText (rewText ({ "ON  ZZ       Fc   100 Hz" }));
    // The rewrite may fall within the same time-stamp step as the first write; five seconds ahead
    // makes the change visible on any file system.
    good.setLastModificationTime (juce::Time::getCurrentTime() + juce::RelativeTime::seconds (5));
    p->clearChannel (1);
    // The check for changed files is run by hand here, so the test need not wait for it.
    Access::tick (*p);
    // The old band at 90 Hz is still there, although the file on disk no longer holds it.
    EXPECT_EQ (p->getCorrections().slot (0).eq.size(), 1u);
    EXPECT_EQ (p->getCorrections().slot (0).eq[0].fc, 90.0);
    EXPECT_TRUE (p->getCorrections().messages().joinIntoString ("; ").contains (
        "'Left filters.txt' has no filter that can be read"));
}

TEST (UsersFiles, aProjectOpenedAtAHigherRateNeverPlaysMoreTapsThanALoadWould)
{
    // 250 000 taps at 44.1 kHz play as 272 109 at 48 kHz and 544 218 at 96 kHz: more than a channel plays.
    TempDir dir;
    const auto file = dir.dir.getChildFile ("long.wav");
    // Only the length matters: one tap is non-zero, and the 250000 expected further down shows
    // that the silent rest is not trimmed away.
    std::vector<float> taps (250000, 0.0f);
    taps[0] = 0.5f;
    ASSERT_TRUE (writeImpulseWav (file, 44100.0, { taps }));

    // At the file's own rate no conversion is needed, and 250000 taps stay under the limit of
    // 262144, so this load is accepted.
    auto saving = makeProcessor (juce::AudioChannelSet::stereo(), 44100.0);
    ASSERT_EQ (saving->getCorrections().loadImpulse (file, 0), 1);
    const auto state = savedState (*saving);

    auto p = makeProcessor (juce::AudioChannelSet::stereo(), 96000.0);
    p->setStateInformation (state.getData(), (int) state.getSize());
    // A block has to run before asking what plays, as in the checks below after each new
    // preparation.
    runBlock (*p, 2, 64);
    EXPECT_EQ (Access::impulseTapsPlaying (*p, 0), 0) << "it does not play";
    EXPECT_EQ (p->getCorrections().messages().joinIntoString ("; "),
               "'long.wav' has 544218 taps at 96000 Hz; a channel plays at most 262144");

    // Nothing is lost: it is kept and saved, and plays again where it fits.
    ASSERT_NE (p->getCorrections().slot (0).impulse, nullptr);
    const auto again = savedState (*p);
    // A state that had lost the response would have another size.
    EXPECT_EQ (again.getSize(), state.getSize());
    // Back at 44100 Hz the response fits again and plays without being loaded a second time.
    p->prepareToPlay (44100.0, 512);
    runBlock (*p, 2, 64);
    EXPECT_EQ (Access::impulseTapsPlaying (*p, 0), 250000);

    // A host that moves to the higher rate later is told the same.
    p->prepareToPlay (96000.0, 512);
    runBlock (*p, 2, 64);
    EXPECT_EQ (Access::impulseTapsPlaying (*p, 0), 0);
    EXPECT_TRUE (p->getCorrections().messages().contains (
        "'long.wav' has 544218 taps at 96000 Hz; a channel plays at most 262144"));
}

TEST (UsersFiles, aResponseIsReadInTheBackgroundWhileTheOldOnePlays)
{
    TempDir dir;
    const auto first = dir.dir.getChildFile ("first.wav"), second = dir.dir.getChildFile ("second.wav");
    ASSERT_TRUE (writeImpulseWav (first, 48000.0, { decay (100, 1.0f) }));
    // 100000 taps at 44100 Hz become 100000 * 48000 / 44100, rounded to 108844, at 48000 Hz. The
    // old response has 100 taps, so the count says which of the two is playing.
    ASSERT_TRUE (writeImpulseWav (second, 44100.0, { minimumPhase (100000, 44100.0) }));

    auto p = makeProcessor();
    ASSERT_EQ (p->getCorrections().loadImpulse (first, 0), 1);
    runBlock (*p, 2, 64);
    // Switched on only after the first response is loaded and playing, so that one is certain to
    // be in place.
    p->setLoadsInBackground (true);
    ChangeCounter changes (*p);

    // The load returns before the file is read; the channel says it is loading and plays what it played.
    p->getCorrections().loadImpulse (second, 0);
    // Read right after the call, but the worker may already be done. The checks on this and on the
    // block that follows therefore accept either order of events.
    const bool loadingAtOnce = p->getCorrections().isLoadingResponse (0);
    runBlock (*p, 2, 64);
    const int playingMeanwhile = Access::impulseTapsPlaying (*p, 0);
    // From here on the result has landed, so the later checks allow only the new response.
    p->getCorrections().finishLoading();
    runBlock (*p, 2, 64);

    EXPECT_TRUE (loadingAtOnce || Access::impulseTapsPlaying (*p, 0) == 108844) << "it landed at once, or said so";
    EXPECT_TRUE (playingMeanwhile == 100 || playingMeanwhile == 108844);
    EXPECT_FALSE (p->getCorrections().isLoadingResponse (0));
    EXPECT_EQ (Access::impulseTapsPlaying (*p, 0), 108844);
    EXPECT_EQ (p->getCorrections().slot (0).impulse->file, second);
    // Listeners must hear at least once that something changed; how often is left open.
    EXPECT_GE (changes.take(), 1);

    // A later action on the channel wins over a load still on its way: cleared, it stays clear.
    p->getCorrections().loadImpulse (first, 0);
    p->clearChannel (0);
    // Gives the overtaken load every chance to land. Without this wait the slot could be empty
    // merely because the worker was not finished.
    p->getCorrections().finishLoading();
    EXPECT_EQ (p->getCorrections().slot (0).impulse, nullptr);

    // A refusal found in the background still comes back as a message.
    p->getCorrections().loadImpulse (dir.write ("bad.wav", "RIFF"), 0);
    // The file has just the first four bytes of a WAV header, so the refusal comes from reading it
    // and reaches the list once the load is finished.
    p->getCorrections().finishLoading();
    EXPECT_EQ (p->getCorrections().messages().joinIntoString ("; "), "L: 'bad.wav' cannot be read as a WAV file");
}

TEST (UsersFiles, aStateRestoredWhilePlayingPreparesItsResponsesInTheBackground)
{
    TempDir dir;
    const auto file = dir.dir.getChildFile ("room.wav");
    ASSERT_TRUE (writeImpulseWav (file, 44100.0, { minimumPhase (50000, 44100.0), minimumPhase (50000, 44100.0) }));

    auto saving = makeProcessor();
    // The count is of channels filled: a file with two channels, loaded from channel 0 on, fills
    // both.
    ASSERT_EQ (saving->getCorrections().loadImpulse (file, 0), 2);
    const auto state = savedState (*saving);

    auto p = makeProcessor();
    p->setLoadsInBackground (true);
    p->setStateInformation (state.getData(), (int) state.getSize());
    // Checked before the wait: the restored correction is there at once, and only its preparation
    // for playing is left to the worker.
    EXPECT_NE (p->getCorrections().slot (1).impulse, nullptr) << "the slots are restored at once";
    p->getCorrections().finishLoading();
    runBlock (*p, 2, 64);
    // 50000 taps at 44100 Hz come to 54422 at 48000 Hz.
    EXPECT_EQ (Access::impulseTapsPlaying (*p, 0), 54422);
    EXPECT_EQ (Access::impulseTapsPlaying (*p, 1), 54422);
    EXPECT_FALSE (p->getCorrections().isLoadingResponse (1));

    // The saved form is kept from the load: saved again, the same bytes.
    const auto again = savedState (*p);
    EXPECT_TRUE (again == state);
}

TEST (UsersFiles, aHostThatRestoresThenPreparesPlaysTheResponsesFromTheirFirstSample)
{
    // Ardour reopens a session so: the state while prepared, then a preparation, then the bounce. The preparation
    // makes the responses at once; the worker's copies, landing after it, must not fade in over them.
    TempDir dir;
    const auto file = dir.dir.getChildFile ("room.wav");
    // The two channels get different responses, so a mix-up between them would show in the
    // comparison.
    ASSERT_TRUE (writeImpulseWav (file, 44100.0, { minimumPhase (30000, 44100.0), windowedSinc (30000, 0.2) }));

    auto saving = makeProcessor();
    ASSERT_EQ (saving->getCorrections().loadImpulse (file, 0), 2)
        << saving->getCorrections().messages().joinIntoString ("; ");
    const auto state = savedState (*saving);

    // Plays the same session with loading in the background or not. All else is equal, so the run
    // without the worker serves as the reference for the other.
    const auto bounce = [&] (bool background)
    {
        auto p = makeProcessor();
        p->setLoadsInBackground (background);
        p->setStateInformation (state.getData(), (int) state.getSize());
        p->prepareToPlay (48000.0, 512);
        // 40 blocks of 512 are 20480 samples, fewer than the 32653 or so taps that 30000 become at
        // 48000 Hz, so the responses span the whole bounce.
        juce::AudioBuffer<float> all (2, 40 * 512);

        for (int b = 0; b < 40; ++b)
        {
            // By now two blocks have played from what the preparation made. The worker's copies
            // land here at the latest, in the middle of the bounce, where a fade would alter the
            // samples.
            if (b == 2)
                p->getCorrections().finishLoading();

            // Only the first block is given a non-zero value, so the later ones carry the
            // responses' tail.
            const auto block = runBlock (*p, 2, 512, b == 0 ? 1.0f : 0.0f, true);

            for (int c = 0; c < 2; ++c)
                all.copyFrom (c, b * 512, block, c, 0, 512);
        }

        return all;
    };

    const auto expected = bounce (false), played = bounce (true);

    // Compared for exact equality, with no tolerance: even a short fade between two equal
    // responses could change the last bits. The first difference ends the test and names its
    // channel and sample.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < expected.getNumSamples(); ++i)
            ASSERT_EQ (played.getSample (c, i), expected.getSample (c, i)) << "channel " << c << ", sample " << i;
}
