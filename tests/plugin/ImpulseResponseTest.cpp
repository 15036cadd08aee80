// Impulse responses on the channels: loading them, refusing them, following them on disk, and keeping them in the
// project.

#include "AudioWriter.h"
#include "ImpulseFiles.h"
#include "ProcessorFixtures.h"
#include "TempFiles.h"

#include <gtest/gtest.h>

using namespace parvelin::test;
using Access = ParvelinProcessorTestAccess;

namespace
{
// A straight fall from `scale` to scale / taps: ramp (5, 1.0f) gives 1, 0.8, 0.6, 0.4, 0.2. The
// first tap shows which file channel a response came from, the length which file.
std::vector<float> ramp (int taps, float scale)
{
    std::vector<float> h ((size_t) taps);

    for (int i = 0; i < taps; ++i)
        h[(size_t) i] = scale * (float) (taps - i) / (float) taps;

    return h;
}

/** The processor's output for a unit impulse on every channel, over several blocks. */
juce::AudioBuffer<float> impulseThrough (ParvelinProcessor& p, int channels, int blocks, int blockSize = 512)
{
    juce::AudioBuffer<float> all (channels, blocks * blockSize);

    for (int b = 0; b < blocks; ++b)
    {
        // Only the first block carries the impulse; the others feed silence, to collect the tail.
        // 60 blocks of 512 give 30 720 samples, enough for 20 000 taps at 44.1 kHz, which become
        // about 21 769 at 48 kHz.
        auto block = runBlock (p, channels, blockSize, b == 0 ? 1.0f : 0.0f, true);

        for (int c = 0; c < channels; ++c)
            all.copyFrom (c, b * blockSize, block, c, 0, blockSize);
    }

    return all;
}
} // namespace

TEST (ImpulseResponses, monoAndMultichannelFilesLoadFromTheChosenChannel)
{
    TempDir dir;
    const auto mono = dir.dir.getChildFile ("sub.wav");
    const auto quad = dir.dir.getChildFile ("front.wav");
    ASSERT_TRUE (writeImpulseWav (mono, 48000.0, { ramp (100, 0.5f) }));
    ASSERT_TRUE (
        writeImpulseWav (quad, 48000.0, { ramp (40, 0.1f), ramp (40, 0.2f), ramp (40, 0.3f), ramp (40, 0.4f) }));

    auto p = makeProcessor (juce::AudioChannelSet::create5point1());
    // The return value counts the channels filled: 1 for the mono file, then 4 for the file spread
    // over channels 1 to 4.
    EXPECT_EQ (p->getCorrections().loadImpulse (mono, 3), 1);
    EXPECT_EQ (p->getCorrections().loadImpulse (quad, 1), 4);
    EXPECT_TRUE (p->getCorrections().messages().isEmpty()) << p->getCorrections().messages().joinIntoString ("; ");

    // Channels 1 to 4 take the file's channels in order (the later load replaced channel 3's mono response).
    for (int ch = 1; ch <= 4; ++ch)
    {
        const auto slot = p->getCorrections().slot (ch);
        ASSERT_NE (slot.impulse, nullptr) << ch;
        // The file's channels start at 0.1, 0.2, 0.3 and 0.4, so bus channel 3 must show 0.3, from
        // file channel 2 counted from zero.
        EXPECT_EQ (slot.impulse->taps.front(), 0.1f * (float) ch);
        EXPECT_EQ (slot.impulse->fileChannel, ch - 1);
        EXPECT_TRUE (slot.isLoaded());
    }

    EXPECT_EQ (p->getCorrections().slot (0).impulse, nullptr);
    // The slots say what is loaded, impulseTapsPlaying() what the audio side uses, so a block is
    // run before asking it.
    runBlock (*p, 6, 64);
    EXPECT_EQ (Access::impulseTapsPlaying (*p, 2), 40);
    EXPECT_EQ (Access::impulseTapsPlaying (*p, 0), 0);

    // A REW file loaded onto a channel keeps its response: the two play in series.
    const auto rew = dir.write ("x.txt", rewWithBand (1000.0));
    EXPECT_TRUE (p->loadRewFile (rew, 2));
    EXPECT_NE (p->getCorrections().slot (2).impulse, nullptr);
    EXPECT_EQ (p->getCorrections().slot (2).eq.size(), 1u);
}

TEST (ImpulseResponses, refusalsLeaveAMessageAndChangeNothing)
{
    TempDir dir;
    auto p = makeProcessor();
    const auto good = dir.dir.getChildFile ("good.wav");
    ASSERT_TRUE (writeImpulseWav (good, 48000.0, { ramp (64, 1.0f) }));
    ASSERT_EQ (p->getCorrections().loadImpulse (good, 0), 1);
    // The pointer is kept, so the checks below ask for the very same response object, not just for
    // equal taps.
    const auto before = p->getCorrections().slot (0).impulse;

    const auto stereo = dir.dir.getChildFile ("stereo.wav");
    ASSERT_TRUE (writeImpulseWav (stereo, 48000.0, { ramp (8, 1.0f), ramp (8, 1.0f) }));
    const auto tooLong = dir.dir.getChildFile ("long.wav");
    ASSERT_TRUE (writeImpulseWav (tooLong, 44100.0, { std::vector<float> (250000, 0.001f) }));
    const auto nan = dir.dir.getChildFile ("nan.wav");
    // Only the second sample is bad, so looking at the first alone would not catch it.
    ASSERT_TRUE (writeImpulseWav (nan, 48000.0, { { 1.0f, std::numeric_limits<float>::quiet_NaN() } }));

    const struct
    {
        juce::File file;
        // The channel the load starts at. A message counts the bus from here on: the stereo file
        // started on R finds 1 channel left, not 2.
        int channel;
        // The text without its channel prefix, which the loop adds.
        const char* message;
    } cases[] {
        { dir.write ("empty.wav", ""), 0, "'empty.wav' cannot be read as a WAV file" },
        { dir.write ("text.wav", "RIFF....WAVEfmt "), 0, "'text.wav' cannot be read as a WAV file" },
        { nan, 0, "'nan.wav' holds samples that are not numbers" },
        { stereo, 1, "'stereo.wav' has 2 channels; the bus has 1" },
        // 250 000 taps fit at 44.1 kHz; at the host's 48 kHz they would be 272 109.
        { tooLong, 0, "'long.wav' has 272109 taps at 48000 Hz; a channel plays at most 262144" },
        { dir.dir.getChildFile ("gone.wav"), 0, "'gone.wav' cannot be found" },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (p->getCorrections().loadImpulse (c.file, c.channel), 0) << c.message;
        // Matching the whole joined text also shows that each refusal replaces the message of the
        // one before; otherwise they would pile up from case to case.
        EXPECT_EQ (p->getCorrections().messages().joinIntoString ("; "),
                   juce::String (c.channel == 0 ? "L: " : "R: ") + c.message)
            << "named with its channel";
        EXPECT_EQ (p->getCorrections().slot (0).impulse, before) << c.message;
        // R stays empty in the stereo case too: a file that does not fit is refused whole, not
        // loaded as far as it goes.
        EXPECT_EQ (p->getCorrections().slot (1).impulse, nullptr) << c.message;
    }
}

TEST (ImpulseResponses, severalFilesGoToTheChannelsTheirNamesNameAndADropTakesThem)
{
    TempDir dir;
    const auto left = dir.dir.getChildFile ("Left.wav"), right = dir.dir.getChildFile ("right.aiff");
    ASSERT_TRUE (writeImpulseWav (left, 48000.0, { ramp (11, 1.0f) }));

    {
        // The framework's AIFF writer, for the other format.
        juce::AiffAudioFormat aiff;
        // The writer has to be destroyed at the end of this block, before the file is loaded,
        // since that is when it completes the file.
        auto writer = parvelin::test::makeWriter (aiff, right.createOutputStream(), 48000.0, 1, 24);
        juce::AudioBuffer<float> b (1, 22);
        b.clear();
        b.setSample (0, 0, 0.5f);
        writer->writeFromAudioSampleBuffer (b, 0, 22);
    }

    auto p = makeProcessor();
    // The files are passed right first, so going by order would swap them. Their lengths, 11 and
    // 22 taps, tell which one landed where.
    EXPECT_EQ (p->getCorrections().loadDropped ({ right.getFullPathName(), left.getFullPathName() }, 0), 2);
    EXPECT_EQ (p->getCorrections().slot (0).impulse->taps.size(), 11u);
    EXPECT_EQ (p->getCorrections().slot (1).impulse->taps.size(), 22u);
    EXPECT_TRUE (p->getCorrections().messages().isEmpty()) << p->getCorrections().messages().joinIntoString ("; ");
}

TEST (ImpulseResponses, aRateChangeResamplesAndTheWatcherFollowsTheFile)
{
    TempDir dir;
    const auto file = dir.dir.getChildFile ("room.wav");
    ASSERT_TRUE (writeImpulseWav (file, 48000.0, { windowedSinc (4800, 0.1) }));

    auto p = makeProcessor (juce::AudioChannelSet::mono());
    ASSERT_EQ (p->getCorrections().loadImpulse (file, 0), 1);
    runBlock (*p, 1, 64);
    EXPECT_EQ (Access::impulseTapsPlaying (*p, 0), 4800);

    // Twice the rate needs twice the taps for the same length in time: 4800 at 48 kHz become 9600
    // at 96 kHz.
    p->prepareToPlay (96000.0, 512);
    runBlock (*p, 1, 64);
    EXPECT_EQ (Access::impulseTapsPlaying (*p, 0), 9600);
    EXPECT_EQ (p->getCorrections().slot (0).impulse->taps.size(), 4800u) << "the slot keeps the file's own taps";

    // Changed on disk: read again (the same channel of the file); gone: it keeps playing and says so.
    ASSERT_TRUE (writeImpulseWav (file, 48000.0, { ramp (300, 1.0f) }));
    // Both writes can fall within one step of the file system's clock; a time 5 seconds ahead
    // makes the change visible to the watcher.
    file.setLastModificationTime (juce::Time::getCurrentTime() + juce::RelativeTime::seconds (5));
    Access::tick (*p);
    EXPECT_EQ (p->getCorrections().slot (0).impulse->taps.size(), 300u);
    runBlock (*p, 1, 64);
    // The new file went through the same conversion to 96 kHz: 300 taps play as 600.
    EXPECT_EQ (Access::impulseTapsPlaying (*p, 0), 600);

    file.deleteFile();
    Access::tick (*p);
    // Missing is a mark on the slot, not a removal: the 300 taps last read stay in place.
    EXPECT_TRUE (p->getCorrections().slot (0).impulseMissing);
    EXPECT_EQ (p->getCorrections().slot (0).impulse->taps.size(), 300u);
}

TEST (ImpulseResponses, aSavedProjectPlaysBitForBitTheSameWhenTheFilesAreGone)
{
    TempDir dir;
    const auto file = dir.dir.getChildFile ("fronts.wav");
    // Written at 44.1 kHz on purpose: what plays is resampled, so the restored processor has to
    // repeat that conversion to the last bit, not just reload the taps.
    ASSERT_TRUE (writeImpulseWav (file, 44100.0, { windowedSinc (3001, 0.2), minimumPhase (20000, 44100.0) }));

    auto p = makeProcessor();
    ASSERT_EQ (p->getCorrections().loadImpulse (file, 0), 2);
    ASSERT_TRUE (p->loadRewFile (dir.write ("l.txt", rewWithBand (500.0)), 0));
    juce::MemoryBlock state;
    p->getStateInformation (state);
    const auto played = impulseThrough (*p, 2, 60);

    // Deleted before the second processor exists, so the taps can come only from the saved state.
    file.deleteFile();
    auto restored = makeProcessor();
    restored->setStateInformation (state.getData(), (int) state.getSize());

    const auto again = impulseThrough (*restored, 2, 60);

    // Exact equality, with no tolerance. ASSERT stops at the first sample that differs, where
    // EXPECT could report up to 61 440 of them.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < played.getNumSamples(); ++i)
            ASSERT_EQ (again.getSample (c, i), played.getSample (c, i)) << "channel " << c << ", sample " << i;

    EXPECT_TRUE (restored->getCorrections().slot (1).impulseMissing);
    // Path, rate and file channel are restored along with the taps, although the file itself is
    // gone.
    EXPECT_EQ (restored->getCorrections().slot (1).impulse->file, file);
    EXPECT_EQ (restored->getCorrections().slot (1).impulse->sampleRate, 44100.0);
    EXPECT_EQ (restored->getCorrections().slot (1).impulse->fileChannel, 1);
}

TEST (ImpulseResponses, aDamagedSavedResponseIsLeftOutWithAMessageAndTheRestRestores)
{
    auto p = makeProcessor();
    // Builds a state by hand around the given response elements. The one filter on channel 0 is
    // sound in every case, so finding it afterwards shows that the rest was restored.
    const auto stateWith = [] (const juce::String& impulses)
    {
        const juce::String xml = "<ParvelinState><REW version=\"3\"><CHANNEL index=\"0\" path=\"\" source=\"rew\">"
                                 "<FILTER type=\"PK\" fc=\"1000\" gain=\"3\" q=\"1\"/></CHANNEL>"
                                 + impulses + "</REW></ParvelinState>";
        juce::MemoryBlock text (xml.toRawUTF8(), xml.getNumBytesAsUTF8());
        return ParvelinProcessor::stateBlockFromText (text);
    };

    // One good response to start from: its element, as the plug-in writes it, for the cases to take apart.
    TempDir dir;
    const auto file = dir.dir.getChildFile ("a.wav");
    ASSERT_TRUE (writeImpulseWav (file, 48000.0, { ramp (5, 1.0f) }));
    // Loaded on channel 1 to match the index="1" that the hand-made elements carry.
    ASSERT_EQ (p->getCorrections().loadImpulse (file, 1), 1);
    juce::MemoryBlock saved;
    p->getStateInformation (saved);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    // Points into the document owned by `xml`, which therefore has to outlive it.
    const auto* good = xml->getChildByName ("REW")->getChildByName ("IMPULSE");
    ASSERT_NE (good, nullptr);
    const auto data = good->getAllSubText();
    const auto element = [&] (const juce::String& attributes, const juce::String& text)
    { return "<IMPULSE index=\"1\" " + attributes + ">" + text + "</IMPULSE>"; };
    // Leaves out path and fileChannel, so the final restore also shows that a response loads
    // without them.
    const juce::String fine = "rate=\"48000\" taps=\"5\" encoding=\"zlib-float32le-base64\"";

    // Pins the written form to the letter, attribute order included; a change to how responses are
    // saved shows up here.
    EXPECT_EQ (good->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()),
               element ("path=\"" + file.getFullPathName() + "\" fileChannel=\"0\" " + fine, data));

    // In order: text that is not base64, data cut in half, a tap count above and one below what
    // the data holds, an enormous count, a rate that is not a number, and an unknown encoding. The
    // data is 5 floats, or 20 bytes; 6 taps would need 24 and 4 only 16, while 2 000 000 000 would
    // mean 8 GB.
    const juce::String damaged[] {
        element (fine, "not base64 at all!"),
        element (fine, data.substring (0, data.length() / 2)),
        element ("rate=\"48000\" taps=\"6\" encoding=\"zlib-float32le-base64\"", data),
        element ("rate=\"48000\" taps=\"4\" encoding=\"zlib-float32le-base64\"", data),
        element ("rate=\"48000\" taps=\"2000000000\" encoding=\"zlib-float32le-base64\"", data),
        element ("rate=\"nan\" taps=\"5\" encoding=\"zlib-float32le-base64\"", data),
        element ("rate=\"48000\" taps=\"5\" encoding=\"float32\"", data),
    };

    for (const auto& e : damaged)
    {
        const auto block = stateWith (e);
        p->setStateInformation (block.getData(), (int) block.getSize());
        // In the first round `p` still holds the good response loaded above, so an empty slot also
        // shows that restoring removes what was there.
        EXPECT_EQ (p->getCorrections().slot (1).impulse, nullptr) << e;
        // The message counts channels from one, so index 1 is channel 2. The exact match means
        // that one message is left per restore.
        EXPECT_EQ (p->getCorrections().messages().joinIntoString ("; "),
                   "The saved impulse response of channel 2 is damaged; it was not restored")
            << e;
        EXPECT_EQ (p->getCorrections().slot (0).eq.size(), 1u) << e;
    }

    // The counter-check: the same hand-made state with undamaged parts does restore, so the
    // refusals above come from the damage and not from how the state was built.
    const auto block = stateWith (element (fine, data));
    p->setStateInformation (block.getData(), (int) block.getSize());
    ASSERT_NE (p->getCorrections().slot (1).impulse, nullptr);
    // Compared exactly, because float32 data passes through zlib and base64 without loss.
    EXPECT_EQ (p->getCorrections().slot (1).impulse->taps, ramp (5, 1.0f));
    EXPECT_TRUE (p->getCorrections().messages().isEmpty());
}
