// The hosted plug-in driven as demanding hosts drive it: every common rate, odd and changing block sizes, repeated
// and released preparations, layout changes, automation every block, state calls and the editor while audio runs,
// resets, silence and denormal-range input. Every case must give finite output and keep the corrections.

#include "TestPaths.h"
#include "HostedPlugin.h"
#include "OfflineRuns.h"
#include "TempFiles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <thread>

using namespace parvelin::host;

namespace
{
/** A hosted PARVELIN on 7.1 playing the example correction file (six of its eight channels corrected). */
struct Session
{
    Session()
    {
        // The companion program writes the state into this file, so it must have run before the
        // file is parsed below.
        const auto stateFile = dir.dir.getChildFile ("state.xml");
        const auto hcorr = juce::File (parvelin::test::paths::examples).getChildFile ("living-room-5.1.hcorr");
        EXPECT_EQ (parvelin::test::runCompanion ({ "load", "--layout", "7.1", "--state-out",
                                                   stateFile.getFullPathName(), hcorr.getFullPathName() }),
                   0);

        juce::MemoryBlock raw;
        // The state goes through two wrappings: from XML to the plug-in's own binary form, then to
        // the form a host stores, which is what the hosted instance's setStateInformation is
        // given.
        juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (stateFile), raw);
        savedState = hostStateFromPluginState (raw);
        // Copied, because the parsed document is a temporary that is gone at the end of this
        // statement.
        corrections = std::make_unique<juce::XmlElement> (*juce::parseXML (stateFile)->getChildByName ("REW"));

        plugin = loadPlugin();
        // The layout is set before the state goes in and matches the 7.1 the companion was asked
        // for.
        EXPECT_TRUE (setMainLayout (*plugin, juce::AudioChannelSet::create7point1()));
        plugin->setStateInformation (savedState.getData(), (int) savedState.getSize());
    }

    /** The "REW" element the plug-in would save now equals the one it was given. */
    bool keepsItsCorrections()
    {
        // Undoes the two wrappings of the constructor in reverse: host form to plug-in form, then
        // binary to XML.
        juce::MemoryBlock hostState;
        plugin->getStateInformation (hostState);
        const auto raw = pluginStateFromHostState (hostState);
        const auto xml = juce::AudioProcessor::getXmlFromBinary (raw.getData(), (int) raw.getSize());
        // The null checks come first, so a state that cannot be read or lacks the element counts
        // as lost corrections and does not crash. The false makes the order of attributes matter
        // too.
        return xml != nullptr && xml->getChildByName ("REW") != nullptr
               && xml->getChildByName ("REW")->isEquivalentTo (corrections.get(), false);
    }

    /** Runs this many samples of noise through in blocks of the given sizes (cycled); false if any sample is not finite. */
    bool play (int totalSamples, const std::vector<int>& blockSizes, float level = 0.5f)
    {
        // Asked anew on each call, so play follows a layout change made since the last one.
        const int channels = plugin->getTotalNumOutputChannels();
        juce::AudioBuffer<float> buffer (channels, 4096);
        juce::MidiBuffer midi;
        size_t k = 0;

        for (int done = 0; done < totalSamples;)
        {
            // The last block is cut to what is left: 22050 samples in blocks of 512 are 43 full
            // blocks and one of 34.
            const int n = std::min (blockSizes[k++ % blockSizes.size()], totalSamples - done);
            // The final true reuses the memory already held, so blocks of up to 4096 samples need
            // no new allocation. Old content is not kept, as the loop below fills every sample.
            buffer.setSize (channels, n, false, false, true);

            for (int ch = 0; ch < channels; ++ch)
                for (int i = 0; i < n; ++i)
                    buffer.setSample (ch, i, level * noise (gen));

            plugin->processBlock (buffer, midi);
            done += n;

            // Processing is in place, so the buffer now holds the output.
            for (int ch = 0; ch < channels; ++ch)
                for (int i = 0; i < n; ++i)
                    if (! std::isfinite (buffer.getSample (ch, i)))
                        return false;
        }

        return true;
    }

    // Declared before the plug-in, so the directory is destroyed after it.
    parvelin::test::TempDir dir;
    juce::MemoryBlock savedState;
    std::unique_ptr<juce::XmlElement> corrections;
    std::unique_ptr<juce::AudioPluginInstance> plugin;
    // A fixed seed, so that a failure can be repeated with the same noise. The generator runs on
    // from one play call to the next, so each call gets different samples.
    std::mt19937 gen { 11 };
    std::uniform_real_distribution<float> noise { -1.0f, 1.0f };
};
} // namespace

TEST (HostConformance, everyCommonSampleRate)
{
    Session s;

    for (const double rate : { 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 })
    {
        s.plugin->prepareToPlay (rate, 512);
        // Half a second of audio at each rate.
        EXPECT_TRUE (s.play ((int) rate / 2, { 512 })) << rate;
        s.plugin->releaseResources();
    }

    EXPECT_TRUE (s.keepsItsCorrections());
}

TEST (HostConformance, everyBlockSizePlaysWhatFiveHundredTwelveSamplePlay)
{
    Session s;
    const int channels = s.plugin->getTotalNumOutputChannels();
    // Half a second at 48 kHz, made once so that every rendering gets the same samples.
    juce::AudioBuffer<float> input (channels, 24000);

    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < input.getNumSamples(); ++i)
            input.setSample (ch, i, 0.5f * s.noise (s.gen));

    // The controls glide per sample and the filters run per sample, so the cut into blocks changes nothing.
    const auto render = [&] (const std::vector<int>& sizes)
    {
        s.plugin->releaseResources(); // a host stops and starts again; preparing an active instance keeps its state
        // 4096 is the largest block in any of the size lists, so no block exceeds what was
        // announced here.
        s.plugin->prepareToPlay (48000.0, 4096);
        // A copy of the input, which the loop then turns into the output in place.
        juce::AudioBuffer<float> output (input);
        juce::MidiBuffer midi;
        size_t k = 0;

        for (int done = 0; done < output.getNumSamples();)
        {
            const int n = std::min (sizes[k++ % sizes.size()], output.getNumSamples() - done);
            // Refers to the samples of output from done onwards and owns none, so what
            // processBlock writes lands there directly.
            juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), channels, done, n);
            s.plugin->processBlock (block, midi);
            done += n;
        }

        return output;
    };

    const auto reference = render ({ 512 });
    // If the plug-in passed the input through unchanged, all the comparisons below would hold and
    // prove nothing.
    ASSERT_NE (reference.getSample (0, 1000), input.getSample (0, 1000)) << "the correction plays";

    std::vector<int> varying;
    std::mt19937 gen (3);
    // The remainder is 0 to 4095, so the sizes run from 1 to 4096 and none is zero, which would
    // keep the rendering loop from advancing.
    for (int i = 0; i < 64; ++i)
        varying.push_back (1 + (int) (gen() % 4096));

    // None of these divides the work as 512 does; at 4096, for one, 24000 samples are five full
    // blocks and one of 3520.
    for (const auto& sizes : std::vector<std::vector<int>> { { 1 }, { 17 }, { 64 }, { 4096 }, varying })
    {
        const auto output = render (sizes);

        // Exact equality with no tolerance, stopping at the first sample that differs so that a
        // failure does not print thousands of lines.
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < output.getNumSamples(); ++i)
                ASSERT_EQ (output.getSample (ch, i), reference.getSample (ch, i))
                    << "blocks of " << sizes.front() << ", channel " << ch << " at " << i;
    }

    EXPECT_TRUE (s.keepsItsCorrections());
}

TEST (HostConformance, repeatedReleasedAndRelaidPreparations)
{
    Session s;
    // Prepared twice with no release between, as some hosts do.
    s.plugin->prepareToPlay (48000.0, 512);
    s.plugin->prepareToPlay (48000.0, 512);
    EXPECT_TRUE (s.play (9600, { 512 }));

    s.plugin->releaseResources();
    s.plugin->prepareToPlay (96000.0, 256);
    EXPECT_TRUE (s.play (9600, { 256 }));
    s.plugin->releaseResources();

    using Set = juce::AudioChannelSet;

    // Ends on 7.1, the layout the session started with, so the corrections are checked after
    // having gone through narrower layouts and back.
    for (const auto& set : { Set::stereo(), Set::mono(), Set::create5point1(), Set::create7point1() })
    {
        // Each layout is set while the plug-in is released, and it is prepared afresh before it
        // plays.
        ASSERT_TRUE (setMainLayout (*s.plugin, set)) << set.getDescription();
        s.plugin->prepareToPlay (48000.0, 512);
        EXPECT_TRUE (s.play (9600, { 512 })) << set.getDescription();
        s.plugin->releaseResources();
    }

    EXPECT_TRUE (s.keepsItsCorrections());
}

TEST (HostConformance, automationEveryBlockAndResetsMidStream)
{
    Session s;
    s.plugin->prepareToPlay (48000.0, 128);
    auto* output = findParameter (*s.plugin, "Output");
    auto* amount = findParameter (*s.plugin, "Amount");
    auto* enable = findParameter (*s.plugin, "Enable");
    // The loop uses all three pointers unchecked, so a missing parameter has to end the test here.
    ASSERT_TRUE (output != nullptr && amount != nullptr && enable != nullptr);
    std::mt19937 gen (5);
    std::uniform_real_distribution<float> any (0.0f, 1.0f);

    for (int block = 0; block < 400; ++block)
    {
        output->setValueNotifyingHost (any (gen));
        amount->setValueNotifyingHost (any (gen));
        // Off for one block in seven, starting with the first, so the switch goes both ways many
        // times while the other two controls jump.
        enable->setValueNotifyingHost (block % 7 == 0 ? 0.0f : 1.0f);

        // Resets at blocks 25, 75 and so on up to 375, eight in all, with no new preparation after
        // them.
        if (block % 50 == 25)
            s.plugin->reset();

        ASSERT_TRUE (s.play (128, { 128 })) << block;
    }

    EXPECT_TRUE (s.keepsItsCorrections());
}

TEST (HostConformance, stateCallsAndTheEditorWhileAudioRuns)
{
    Session s;
    s.plugin->prepareToPlay (48000.0, 256);
    // The two threads share these flags, so they are atomic. The audio thread clears finite and
    // never sets it again, so one bad block is remembered.
    std::atomic<bool> stop { false }, finite { true };

    std::thread audio (
        [&]
        {
            // The noise generator is used by this thread alone while it runs; the main thread
            // keeps to the plug-in and the saved state.
            while (! stop.load())
                if (! s.play (256, { 256 }))
                    finite.store (false);
        });

    for (int i = 0; i < 25; ++i)
    {
        juce::MemoryBlock state;
        s.plugin->getStateInformation (state);
        // First the state just taken, then the one from the start, so both a round trip and a
        // reload happen under running audio.
        s.plugin->setStateInformation (state.getData(), (int) state.getSize());
        s.plugin->setStateInformation (s.savedState.getData(), (int) s.savedState.getSize());

        std::unique_ptr<juce::AudioProcessorEditor> editor (s.plugin->createEditorIfNeeded());
        // Not an ASSERT: leaving the test here would destroy a thread that has not been joined,
        // which ends the whole program.
        EXPECT_NE (editor, nullptr);
        // Gives the audio thread time to play with the editor open; the editor is deleted at the
        // end of each turn.
        juce::Thread::sleep (2);
    }

    // Must come before the join, which would otherwise wait for ever.
    stop.store (true);
    audio.join();
    EXPECT_TRUE (finite.load());
    // Read after the join, when nothing else is using the plug-in.
    EXPECT_TRUE (s.keepsItsCorrections());
}

TEST (HostConformance, silenceAndDenormalInputPlayFiniteAndKeepTheCorrections)
{
    Session s;
    s.plugin->prepareToPlay (48000.0, 4096);

    // Times many 4096-sample blocks of 8 channels and prints the figures, but judges only what plays: a timed test
    // would flake on a shared machine, and the benchmark holds the speed goals. The input is
    // made once beforehand: making denormal numbers costs the test itself, not the plug-in.
    const auto timeBlocks = [&] (float level, double& worstMs)
    {
        juce::AudioBuffer<float> source (8, 4096), block (8, 4096);
        juce::MidiBuffer midi;

        for (int ch = 0; ch < 8; ++ch)
            for (int i = 0; i < 4096; ++i)
                source.setSample (ch, i, level * s.noise (s.gen));

        worstMs = 0.0;
        double totalMs = 0.0;

        for (int b = 0; b < 60; ++b)
        {
            // processBlock overwrites its buffer, so the block is filled again from the source
            // each time, outside the timed part.
            block.makeCopyOf (source, true);
            const auto t0 = std::chrono::steady_clock::now();
            s.plugin->processBlock (block, midi);
            const double ms = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - t0).count();
            worstMs = std::max (worstMs, ms);
            totalMs += ms;

            // Looks at every 64th sample, 64 per channel in each block.
            for (int ch = 0; ch < 8; ++ch)
                for (int i = 0; i < 4096; i += 64)
                    EXPECT_TRUE (std::isfinite (block.getSample (ch, i)));
        }

        return totalMs / 60.0;
    };

    double worstNormal = 0.0, worstDenormal = 0.0, worstSilence = 0.0;
    // The three runs share one prepared instance with no reset between them, so each starts from
    // the filter state the last one left.
    const double normal = timeBlocks (0.5f, worstNormal);
    // Below the smallest normal float, about 1.18e-38, so the non-zero samples are denormal.
    const double denormal = timeBlocks (1.0e-40f, worstDenormal);
    const double silence = timeBlocks (0.0f, worstSilence);

    std::printf (
        "[ figures  ] 8 ch x 4096 samples at 48 kHz (85.3 ms of audio): normal %.3f ms per block (worst %.3f), "
        "denormal-range input %.3f ms (worst %.3f, %.2fx normal), silence %.3f ms\n",
        normal, worstNormal, denormal, worstDenormal, denormal / normal, silence);
    ::testing::Test::RecordProperty ("denormal_over_normal", juce::String (denormal / normal, 3).toStdString());
    EXPECT_TRUE (s.keepsItsCorrections());
}
