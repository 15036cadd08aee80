#include "TestPaths.h"
#include "HostedPlugin.h"
#include "ImpulseFiles.h"
#include "OfflineRuns.h"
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

/** The impulse response of the first `channels` channels, played through a hosted plug-in in 512-sample blocks on
    this layout, or on the plug-in's own default (as hosts that never negotiate play it) when the layout is disabled.
    Every channel of the bus comes back; those past `channels` were fed silence. */
juce::AudioBuffer<float> hostedImpulse (const juce::MemoryBlock& state, int channels, int length,
                                        const juce::File& bundle = bundleFile(),
                                        const juce::AudioChannelSet& layout = juce::AudioChannelSet::create5point1())
{
    auto plugin = loadPlugin (48000.0, 512, bundle);

    if (! layout.isDisabled())
    {
        EXPECT_TRUE (setMainLayout (*plugin, layout));
    }

    plugin->setStateInformation (state.getData(), (int) state.getSize());
    plugin->prepareToPlay (48000.0, 512);

    const int busChannels = plugin->getMainBusNumOutputChannels();
    juce::AudioBuffer<float> all (busChannels, length);
    all.clear();

    for (int ch = 0; ch < channels; ++ch)
        all.setSample (ch, 0, 1.0f);

    juce::MidiBuffer midi;

    for (int start = 0; start < length; start += 512)
    {
        juce::AudioBuffer<float> block (all.getArrayOfWritePointers(), busChannels, start,
                                        std::min (512, length - start));
        plugin->processBlock (block, midi);
    }

    plugin->releaseResources();
    return all;
}

/** The example 5.1 correction as `parvelin load` saves it, and its impulse response as `parvelin render` plays it. */
struct FivePointOneReference
{
    FivePointOneReference()
    {
        const auto source = juce::File (parvelin::test::paths::examples).getChildFile ("living-room-5.1.hcorr");
        EXPECT_TRUE (source.copyFileTo (hcorr));
        EXPECT_EQ (parvelin::test::runCompanion ({ "load", "--layout", "5.1", "--state-out",
                                                   stateFile.getFullPathName(), hcorr.getFullPathName() }),
                   0);
        EXPECT_EQ (parvelin::test::runCompanion ({ "render", "--layout", "5.1", "--impulse", "0.5", "--state-in",
                                                   stateFile.getFullPathName(), "--out", reference.getFullPathName() }),
                   0);
        state = hostBlock (stateFile);
        offline = parvelin::test::readWavFile (reference);
    }

    parvelin::test::TempDir dir;
    juce::File hcorr = dir.dir.getChildFile ("room.hcorr");
    juce::File stateFile = dir.dir.getChildFile ("state.xml");
    juce::File reference = dir.dir.getChildFile ("reference.wav");
    juce::MemoryBlock state;
    juce::AudioBuffer<float> offline;
};

} // namespace

TEST (HostState, aSavedStatePlaysInTheHostAsOfflineAndWithoutItsFiles)
{
    FivePointOneReference ref;
    ASSERT_GT (ref.offline.getNumSamples(), 0);
    const auto& state = ref.state;
    const auto& offline = ref.offline;

    // The host restores the same slots: what it saves again holds the same corrections.
    {
        auto plugin = loadPlugin();
        ASSERT_TRUE (setMainLayout (*plugin, juce::AudioChannelSet::create5point1()));
        plugin->setStateInformation (state.getData(), (int) state.getSize());
        juce::MemoryBlock hostSaved;
        plugin->getStateInformation (hostSaved);
        const auto saved = pluginStateFromHostState (hostSaved);

        const auto original = juce::parseXML (ref.stateFile);
        const auto again = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
        ASSERT_NE (again, nullptr);
        ASSERT_NE (again->getChildByName ("REW"), nullptr);
        EXPECT_TRUE (again->getChildByName ("REW")->isEquivalentTo (original->getChildByName ("REW"), false));
        EXPECT_EQ (again->getChildByName ("REW")->getNumChildElements(), 6);
    }

    // It plays exactly what the offline render played.
    parvelin::test::expectSameSamples (hostedImpulse (state, 6, offline.getNumSamples()), offline);

    // The project still plays its saved correction when the source file is gone.
    ASSERT_TRUE (ref.hcorr.deleteFile());
    parvelin::test::expectSameSamples (hostedImpulse (state, 6, offline.getNumSamples()), offline);
}

TEST (HostState, aProjectSavedWithSetBPlayingPlaysSetBWhenReopened)
{
    // Set A the correction file, set B the REW set, B playing: as `parvelin load --set b` leaves it.
    FivePointOneReference ref;
    juce::StringArray load { "load",
                             "--layout",
                             "5.1",
                             "--state-in",
                             ref.stateFile.getFullPathName(),
                             "--set",
                             "b",
                             "--state-out",
                             ref.stateFile.getFullPathName() };
    for (const auto& f : juce::File (parvelin::test::paths::examples)
                             .getChildFile ("rew-5.1")
                             .findChildFiles (juce::File::findFiles, false, "*.txt"))
        load.add (f.getFullPathName());

    ASSERT_EQ (parvelin::test::runCompanion (load), 0);
    const auto b = ref.dir.dir.getChildFile ("b.wav");
    ASSERT_EQ (
        parvelin::test::runCompanion ({ "render", "--layout", "5.1", "--impulse", "0.5", "--state-in",
                                        ref.stateFile.getFullPathName(), "--set", "b", "--out", b.getFullPathName() }),
        0);
    const auto offlineB = parvelin::test::readWavFile (b);
    const auto state = hostBlock (ref.stateFile);

    // Reopened in the host it plays B, not A (the correction file's render).
    const auto hosted = hostedImpulse (state, 6, offlineB.getNumSamples());
    parvelin::test::expectSameSamples (hosted, offlineB);
    bool differsFromA = false;
    for (int i = 0; i < ref.offline.getNumSamples() && ! differsFromA; ++i)
        differsFromA = hosted.getSample (0, i) != ref.offline.getSample (0, i);
    EXPECT_TRUE (differsFromA);
}

TEST (HostState, theSurroundPlaysFivePointOneOnItsOwnDefaultAndSharesItsStateWithParvelin)
{
    FivePointOneReference ref;
    ASSERT_GT (ref.offline.getNumSamples(), 0);
    const int length = ref.offline.getNumSamples();

    const auto d = describePlugin (surroundBundleFile());
    EXPECT_EQ (d.name, "PARVELIN Surround");
    EXPECT_NE (d.uniqueId, describePlugin().uniqueId);

    {
        auto surround = loadPlugin (48000.0, 512, surroundBundleFile());
        ASSERT_NE (surround, nullptr);
        EXPECT_TRUE (controllerClassId (*surround).endsWith ("HlmrPrv8")) << controllerClassId (*surround);
        EXPECT_EQ (surround->getMainBusNumInputChannels(), 8);
        EXPECT_EQ (surround->getMainBusNumOutputChannels(), 8);

        // It keeps eight channels, named or not: Ardour asks a 5.1 track's plug-in for six and then sends eight.
        for (const auto& set : { juce::AudioChannelSet::create7point1(), juce::AudioChannelSet::create7point1SDDS() })
            EXPECT_TRUE (setMainLayout (*surround, set)) << set.getDescription();

        for (const auto& set :
             { juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo(), juce::AudioChannelSet::create5point1() })
            EXPECT_FALSE (setMainLayout (*surround, set)) << set.getDescription();

        EXPECT_TRUE (offerUnnamedChannels (*surround, 8));
        EXPECT_FALSE (offerUnnamedChannels (*surround, 6));
    }

    // A host that never negotiates plays the six channels of a 5.1 track on the default's first six: they play the
    // offline 5.1 render, and the two channels nothing feeds stay silent.
    const auto played = hostedImpulse (ref.state, 6, length, surroundBundleFile(), juce::AudioChannelSet::disabled());
    ASSERT_EQ (played.getNumChannels(), 8);
    parvelin::test::expectSameSamples (played, ref.offline);

    for (int ch = 6; ch < 8; ++ch)
        EXPECT_EQ (played.getMagnitude (ch, 0, length), 0.0f) << "channel " << ch;

    // What the Surround saves, PARVELIN plays the same, and the other way round.
    auto surround = loadPlugin (48000.0, 512, surroundBundleFile());
    surround->setStateInformation (ref.state.getData(), (int) ref.state.getSize());
    juce::MemoryBlock surroundSaved;
    surround->getStateInformation (surroundSaved);
    parvelin::test::expectSameSamples (hostedImpulse (surroundSaved, 6, length), ref.offline);

    auto parvelin = loadPlugin();
    ASSERT_TRUE (setMainLayout (*parvelin, juce::AudioChannelSet::create5point1()));
    parvelin->setStateInformation (ref.state.getData(), (int) ref.state.getSize());
    juce::MemoryBlock parvelinSaved;
    parvelin->getStateInformation (parvelinSaved);
    const auto back = hostedImpulse (parvelinSaved, 6, length, surroundBundleFile(), juce::AudioChannelSet::disabled());
    parvelin::test::expectSameSamples (back, ref.offline);
}

TEST (HostState, aDamagedSavedResponseNeverTakesTheHostDown)
{
    // A project whose saved response has a negative byte count in front of its data: the framework's own decoder
    // would throw std::bad_alloc out of setStateInformation, and the host would abort.
    parvelin::test::TempDir dir;
    const auto left = dir.dir.getChildFile ("Left.wav");
    ASSERT_TRUE (parvelin::test::writeImpulseWav (left, 48000.0, { { 0.5f, 0.25f, 0.125f } }));
    const auto right = dir.write ("Right filters.txt", parvelin::test::rewWithBand (200.0));
    const auto saved = dir.dir.getChildFile ("saved.xml"), hostile = dir.dir.getChildFile ("hostile.xml");
    ASSERT_EQ (parvelin::test::runCompanion (
                   { "load", "--state-out", saved.getFullPathName(), left.getFullPathName(), right.getFullPathName() }),
               0);

    const auto text = saved.loadFileAsString();
    const auto marker = juce::String ("zlib-float32le-base64\">");
    const auto at = text.indexOf (marker) + marker.length();
    ASSERT_GT (at, marker.length());
    ASSERT_TRUE (hostile.replaceWithText (text.substring (0, at) + "-5" + text.substring (text.indexOf (at, "."))));

    const auto reference = dir.dir.getChildFile ("reference.wav");
    ASSERT_EQ (parvelin::test::runCompanion ({ "render", "--state-in", hostile.getFullPathName(), "--impulse", "0.1",
                                               "--out", reference.getFullPathName() }),
               0);

    // The rest of the project restores and plays as the command line plays it; the damaged response plays nothing.
    const auto offline = parvelin::test::readWavFile (reference);
    const auto played =
        hostedImpulse (hostBlock (hostile), 2, offline.getNumSamples(), bundleFile(), juce::AudioChannelSet::stereo());
    parvelin::test::expectSameSamples (played, offline);
    EXPECT_EQ (played.getSample (0, 0), 1.0f);
    EXPECT_EQ (played.getMagnitude (0, 1, offline.getNumSamples() - 1), 0.0f);
}
