/*
 * Loads the built VST3 bundle the way a DAW does and checks what the host gets from it: identity,
 * buses, parameter texts, accepted layouts, audio, saved state and editor. Tests that need an
 * instance load their own, so no value or layout carries over from one test to the next. Those
 * that play audio call prepareToPlay first, then send buffers through process, which overwrites
 * them in place. Parameters are set as normalised values from 0 to 1. A changed value glides in,
 * so many blocks run before a settled level is read.
 */
#include "HostedPlugin.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace parvelin::host;

namespace
{
// The generator is built anew on each call, so a seed gives the same samples every time. One
// sequence runs on from channel to channel, which makes the channels differ, so swapped channels
// would show in a comparison.
juce::AudioBuffer<float> noise (int channels, int samples, unsigned seed)
{
    std::mt19937 gen (seed);
    std::uniform_real_distribution<float> dist (-0.8f, 0.8f);
    juce::AudioBuffer<float> b (channels, samples);

    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < samples; ++i)
            b.setSample (ch, i, dist (gen));

    return b;
}

// The output replaces the input, so a caller that compares the two must copy the buffer first.
void process (juce::AudioPluginInstance& plugin, juce::AudioBuffer<float>& buffer)
{
    juce::MidiBuffer midi;
    plugin.processBlock (buffer, midi);
}
} // namespace

TEST (HostContract, scanShowsTheIdentity)
{
    // Stops here with the path when the bundle is absent. Otherwise the scan would return an empty
    // description and each check below would fail without saying why.
    ASSERT_TRUE (bundleFile().isDirectory()) << bundleFile().getFullPathName();
    const auto d = describePlugin();
    EXPECT_EQ (d.name, "PARVELIN");
    EXPECT_EQ (d.manufacturerName, "Helmora Audio");
    EXPECT_EQ (d.version, "0.4.0");
    EXPECT_EQ (d.category, "Fx");
    EXPECT_EQ (d.pluginFormatName, "VST3");
    EXPECT_FALSE (d.isInstrument);
    // Only the end is compared, because the folders in front depend on where the bundle was built.
    EXPECT_TRUE (d.fileOrIdentifier.endsWith ("PARVELIN.vst3"));
}

TEST (HostContract, instanceShowsBusesParametersAndProgram)
{
    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);
    EXPECT_EQ (plugin->getName(), "PARVELIN");

    // Class identifiers: two words fixed by the framework, then the manufacturer and plug-in codes.
    EXPECT_TRUE (controllerClassId (*plugin).endsWith ("HlmrPrvx")) << controllerClassId (*plugin);
    EXPECT_EQ (plugin->getMainBusNumInputChannels(), 2);
    EXPECT_EQ (plugin->getMainBusNumOutputChannels(), 2);
    EXPECT_EQ (plugin->getTailLengthSeconds(), 0.1);
    EXPECT_FALSE (plugin->acceptsMidi());
    EXPECT_TRUE (plugin->hasEditor());

    // The VST3 wrapper always lists the one program; validators refuse a program without a name.
    const auto programs = readProgramList (*plugin);
    EXPECT_EQ (programs.lists, 1);
    EXPECT_EQ (programs.programs, 1);
    EXPECT_EQ (programs.firstName, "Default");

    auto* output = findParameter (*plugin, "Output");
    auto* amount = findParameter (*plugin, "Amount");
    auto* enable = findParameter (*plugin, "Enable");
    // Stops the test on a missing parameter, since the pointers are dereferenced below.
    ASSERT_TRUE (output != nullptr && amount != nullptr && enable != nullptr);

    struct Case
    {
        juce::AudioProcessorParameter* param;
        float normalised;
        const char* text;
    };

    // Output maps 0 to 1 onto -24 to +24 dB, so 0.5 gives -24 + 48 × 0.5 = 0 dB. Amount shows a
    // decimal only when it needs one: 1.0 reads "100 %", 0.505 reads "50.5 %". getText formats the
    // value passed in and leaves the parameter alone, so the getValue checks below still see the
    // starting values.
    for (const auto& c :
         { Case { output, 0.5f, "0.0 dB" }, Case { output, 0.0f, "-24.0 dB" }, Case { output, 1.0f, "+24.0 dB" },
           Case { amount, 1.0f, "100 %" }, Case { amount, 0.0f, "0 %" }, Case { amount, 0.505f, "50.5 %" } })
        EXPECT_EQ (c.param->getText (c.normalised, 64), c.text);

    EXPECT_FLOAT_EQ (output->getDefaultValue(), 0.5f);
    EXPECT_FLOAT_EQ (amount->getDefaultValue(), 1.0f);
    EXPECT_FLOAT_EQ (enable->getDefaultValue(), 1.0f);
    EXPECT_FLOAT_EQ (output->getValue(), 0.5f);
    EXPECT_FLOAT_EQ (amount->getValue(), 1.0f);
    EXPECT_FLOAT_EQ (enable->getValue(), 1.0f);
}

TEST (HostContract, acceptsMatchingLayoutsOfOneToEightChannels)
{
    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);
    using Set = juce::AudioChannelSet;

    for (const auto& set : { Set::mono(), Set::stereo(), Set::createLCR(), Set::create5point1(), Set::create7point1() })
    {
        // One instance takes all the layouts in turn. It is never prepared for playback here,
        // because a layout may only change while the plug-in is not processing.
        EXPECT_TRUE (setMainLayout (*plugin, set)) << set.getDescription();
        EXPECT_EQ (plugin->getMainBusNumOutputChannels(), set.size()) << set.getDescription();
    }

    // Eight channels without surround roles, offered as VST3 speaker bits (the framework's host cannot express them).
    EXPECT_TRUE (offerUnnamedChannels (*plugin, 8));
    EXPECT_TRUE (offerUnnamedChannels (*plugin, 3));
    // Nine is one channel past the limit of eight.
    EXPECT_FALSE (offerUnnamedChannels (*plugin, 9));

    // 5.1 and stereo are each accepted above when both sides match, so a refusal here can only
    // come from input and output differing.
    juce::AudioProcessor::BusesLayout mismatched;
    mismatched.inputBuses.add (Set::create5point1());
    mismatched.outputBuses.add (Set::stereo());
    EXPECT_FALSE (plugin->checkBusesLayoutSupported (mismatched));
    // 7.1.2 has ten channels, so this and the next line check the upper limit with named and with
    // discrete channels.
    EXPECT_FALSE (setMainLayout (*plugin, Set::create7point1point2()));
    EXPECT_FALSE (setMainLayout (*plugin, Set::discreteChannels (10)));
}

TEST (HostContract, emptySlotsPassAudioBitForBitOnEveryLayout)
{
    using Set = juce::AudioChannelSet;

    for (const auto& set : { Set::mono(), Set::stereo(), Set::create5point1(), Set::create7point1() })
    {
        auto plugin = loadPlugin();
        ASSERT_NE (plugin, nullptr);
        ASSERT_TRUE (setMainLayout (*plugin, set));
        // Preparation comes after the layout, so that the plug-in gets ready for the channel count
        // it will play.
        plugin->prepareToPlay (48000.0, 512);

        for (unsigned block = 0; block < 4; ++block)
        {
            // The block number is the seed, so the four blocks differ and audio left over from an
            // earlier block would not match.
            auto buffer = noise (set.size(), 512, block);
            const auto input = buffer;
            process (*plugin, buffer);

            // Compares sample i with sample i and allows no tolerance, so a delay of one sample or
            // a gain that only rounds differently fails too.
            for (int ch = 0; ch < set.size(); ++ch)
                for (int i = 0; i < 512; ++i)
                    ASSERT_EQ (buffer.getSample (ch, i), input.getSample (ch, i)) << set.getDescription() << " " << ch;
        }

        plugin->releaseResources();
    }
}

TEST (HostContract, disengagingFadesToTheDrySignalOverTenMilliseconds)
{
    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);
    // 480 samples at 48 kHz last exactly 10 ms, which puts the 10 ms point of the fade at the end
    // of one block.
    plugin->prepareToPlay (48000.0, 480);

    // With the output trim at -24 dB the processed path is quiet, so the fade to dry is easy to read.
    findParameter (*plugin, "Output")->setValueNotifyingHost (0.0f);
    juce::AudioBuffer<float> ones (2, 480);

    // 40 blocks are 400 ms, long enough for the trim to settle. The ones are written again each
    // time because process replaced them with output.
    for (int settle = 0; settle < 40; ++settle)
    {
        ones.clear();
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (ones.getWritePointer (ch), 1.0f, 480);
        process (*plugin, ones);
    }

    // 10^(-1.2) is about 0.063, the level of a constant 1 after the -24 dB trim.
    const float quiet = std::pow (10.0f, -24.0f / 20.0f);
    EXPECT_NEAR (ones.getSample (0, 479), quiet, 1.0e-6f);

    findParameter (*plugin, "Enable")->setValueNotifyingHost (0.0f);
    std::vector<float> fade;

    // 20 blocks are 200 ms, or 20 time constants of 10 ms. What is left of the mix by then, about
    // 2e-9, is too small to move a float away from 1, so the last sample can be compared exactly.
    for (int block = 0; block < 20; ++block)
    {
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (ones.getWritePointer (ch), 1.0f, 480);
        process (*plugin, ones);
        fade.insert (fade.end(), ones.getReadPointer (0), ones.getReadPointer (0) + 480);
    }

    // out = (quiet − 1) × mix + 1 with the mix gliding from 1 to 0: after 10 ms it has covered 1 − 1/e.
    const double mixAt10ms = (fade[479] - 1.0) / (quiet - 1.0);
    // 1/e is about 0.368, so fade[479] should be near 1 - 0.937 × 0.368 = 0.655.
    EXPECT_NEAR (mixAt10ms, std::exp (-1.0), 0.01);
    EXPECT_GT (fade[0], quiet);
    EXPECT_EQ (fade.back(), 1.0f) << "disengaged and settled: the dry signal exactly";
}

TEST (HostContract, parameterStateSurvivesSaveAndRestore)
{
    juce::MemoryBlock state;

    {
        auto plugin = loadPlugin();
        ASSERT_NE (plugin, nullptr);
        // All three values differ from the defaults (0.5, 1 and 1), so a restore that did nothing
        // would fail. Output 0.25 is -24 + 48 × 0.25 = -12 dB.
        findParameter (*plugin, "Output")->setValueNotifyingHost (0.25f);
        findParameter (*plugin, "Amount")->setValueNotifyingHost (0.5f);
        findParameter (*plugin, "Enable")->setValueNotifyingHost (0.0f);
        plugin->getStateInformation (state);
    }

    ASSERT_GT (state.getSize(), 0u);

    auto restored = loadPlugin();
    ASSERT_NE (restored, nullptr);
    restored->setStateInformation (state.getData(), (int) state.getSize());

    EXPECT_EQ (findParameter (*restored, "Output")->getCurrentValueAsText(), "-12.0 dB");
    EXPECT_EQ (findParameter (*restored, "Amount")->getCurrentValueAsText(), "50 %");
    EXPECT_FLOAT_EQ (findParameter (*restored, "Enable")->getValue(), 0.0f);
}

TEST (HostContract, aRestoredOutputAgreesInTheControllerTheProcessorAndTheAudio)
{
    // What a validator's restore test means to check, with audio run after each change so that the plug-in has
    // really received every value the host set.
    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 512);
    auto* output = findParameter (*plugin, "Output");

    // Returns the first sample of the first block and the last sample of the last one, for a
    // constant input of 0.5. At least one block must run, or the buffer is read before anything
    // was written to it.
    const auto levelAfter = [&] (int blocks)
    {
        juce::AudioBuffer<float> b (2, 512);
        float first = 0.0f;

        for (int i = 0; i < blocks; ++i)
        {
            for (int ch = 0; ch < 2; ++ch)
                juce::FloatVectorOperations::fill (b.getWritePointer (ch), 0.5f, 512);

            process (*plugin, b);
            first = i == 0 ? b.getSample (0, 0) : first;
        }

        return std::make_pair (first, b.getSample (0, 511));
    };

    // 0.375 is -24 + 18 = -6 dB, so the input of 0.5 settles near 0.25.
    output->setValueNotifyingHost (0.375f);
    EXPECT_EQ (output->getCurrentValueAsText(), "-6.0 dB");
    EXPECT_NEAR (levelAfter (40).second, 0.5f * std::pow (10.0f, -6.0f / 20.0f), 1.0e-6f);

    juce::MemoryBlock state;
    plugin->getStateInformation (state);

    // Moves to +12 dB, near 1.99, so that the restore has a clear distance to come back.
    output->setValueNotifyingHost (0.75f);
    EXPECT_NEAR (levelAfter (40).second, 0.5f * std::pow (10.0f, 12.0f / 20.0f), 1.0e-6f);

    plugin->setStateInformation (state.getData(), (int) state.getSize());
    // Read before any audio runs, so this text cannot depend on a processed block.
    EXPECT_EQ (output->getCurrentValueAsText(), "-6.0 dB") << "the controller";

    // A single block of about 10.7 ms is too short for the glide to finish, so its last sample
    // must lie below its first.
    const auto next = levelAfter (1);
    EXPECT_LT (next.second, next.first) << "the next block glides down to the restored trim";
    EXPECT_NEAR (levelAfter (40).second, 0.5f * std::pow (10.0f, -6.0f / 20.0f), 1.0e-6f) << "the processor";

    // Saved again, the state holds what plays.
    juce::MemoryBlock again;
    plugin->getStateInformation (again);
    // A new instance starts at 0 dB, so -6 dB can only come from the saved state.
    auto reopened = loadPlugin();
    ASSERT_NE (reopened, nullptr);
    reopened->setStateInformation (again.getData(), (int) again.getSize());
    EXPECT_EQ (findParameter (*reopened, "Output")->getCurrentValueAsText(), "-6.0 dB");
}

TEST (HostContract, theEditorOpensAndClosesTenTimesWithoutADisplay)
{
    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);
    ASSERT_TRUE (plugin->hasEditor());

    for (int i = 0; i < 10; ++i)
    {
        // The host's window around the plug-in's view: it attaches to a native window only when shown on screen.
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr) << "round " << i;
        EXPECT_EQ (editor->getWidth(), 720);
        EXPECT_EQ (editor->getHeight(), 600);
        // createEditorIfNeeded hands back an editor that is still active, so each round must
        // destroy its own before the next can open a new one.
        editor.reset();
        EXPECT_EQ (plugin->getActiveEditor(), nullptr);
    }
}
