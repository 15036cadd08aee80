#include "HostedPlugin.h"
#include "TempFiles.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

using namespace parvelin::host;

namespace
{
/** What a DAW hands back for a project whose saved state is this XML document, in the framework host's wrapping. */
juce::MemoryBlock hostBlock (const juce::File& xml)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (xml), block);
    return hostStateFromPluginState (block);
}

juce::AudioBuffer<float> readWav (const juce::File& file)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    juce::AudioBuffer<float> buffer ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&buffer, 0, (int) reader->lengthInSamples, 0, true, true);
    return buffer;
}

/** The impulse response of every channel, played through the hosted plug-in in 512-sample blocks. */
juce::AudioBuffer<float> hostedImpulse (const juce::MemoryBlock& state, int channels, int length)
{
    auto plugin = loadPlugin();
    EXPECT_TRUE (setMainLayout (*plugin, juce::AudioChannelSet::create5point1()));
    plugin->setStateInformation (state.getData(), (int) state.getSize());
    plugin->prepareToPlay (48000.0, 512);

    juce::AudioBuffer<float> all (channels, length);
    all.clear();

    for (int ch = 0; ch < channels; ++ch)
        all.setSample (ch, 0, 1.0f);

    juce::MidiBuffer midi;

    for (int start = 0; start < length; start += 512)
    {
        juce::AudioBuffer<float> block (all.getArrayOfWritePointers(), channels, start, std::min (512, length - start));
        plugin->processBlock (block, midi);
    }

    plugin->releaseResources();
    return all;
}

void expectIdentical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    ASSERT_EQ (a.getNumChannels(), b.getNumChannels());
    ASSERT_EQ (a.getNumSamples(), b.getNumSamples());

    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
            ASSERT_EQ (a.getSample (ch, i), b.getSample (ch, i)) << "channel " << ch << " sample " << i;
}
} // namespace

TEST (HostState, aSavedStatePlaysInTheHostAsOfflineAndWithoutItsFiles)
{
    parvelin::test::TempDir dir;
    const auto source = juce::File (PARVELIN_EXAMPLES_DIR).getChildFile ("living-room-5.1.hcorr");
    const auto hcorr = dir.dir.getChildFile ("room.hcorr");
    ASSERT_TRUE (source.copyFileTo (hcorr));

    const auto stateFile = dir.dir.getChildFile ("state.xml");
    const auto reference = dir.dir.getChildFile ("reference.wav");
    ASSERT_EQ (
        runTool ({ "load", "--layout", "5.1", "--state-out", stateFile.getFullPathName(), hcorr.getFullPathName() }),
        0);
    ASSERT_EQ (runTool ({ "render", "--layout", "5.1", "--impulse", "0.5", "--state-in", stateFile.getFullPathName(),
                          "--out", reference.getFullPathName() }),
               0);

    const auto state = hostBlock (stateFile);
    const auto offline = readWav (reference);

    // The host restores the same slots: what it saves again holds the same corrections.
    {
        auto plugin = loadPlugin();
        ASSERT_TRUE (setMainLayout (*plugin, juce::AudioChannelSet::create5point1()));
        plugin->setStateInformation (state.getData(), (int) state.getSize());
        juce::MemoryBlock hostSaved;
        plugin->getStateInformation (hostSaved);
        const auto saved = pluginStateFromHostState (hostSaved);

        const auto original = juce::parseXML (stateFile);
        const auto again = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
        ASSERT_NE (again, nullptr);
        ASSERT_NE (again->getChildByName ("REW"), nullptr);
        EXPECT_TRUE (again->getChildByName ("REW")->isEquivalentTo (original->getChildByName ("REW"), false));
        EXPECT_EQ (again->getChildByName ("REW")->getNumChildElements(), 6);
    }

    // It plays exactly what the offline render played.
    expectIdentical (hostedImpulse (state, 6, offline.getNumSamples()), offline);

    // The project still plays its saved correction when the source file is gone.
    ASSERT_TRUE (hcorr.deleteFile());
    expectIdentical (hostedImpulse (state, 6, offline.getNumSamples()), offline);
}
