#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace parvelin::host
{

/** The built bundles under test: PARVELIN, and PARVELIN Surround with its eight-channel default. */
juce::File bundleFile();
juce::File surroundBundleFile();

/** The plug-in's description as a host's scan sees it. */
juce::PluginDescription describePlugin (const juce::File& bundle = bundleFile());

/** A fresh instance of the bundle, created through VST3 hosting as a DAW creates it. */
std::unique_ptr<juce::AudioPluginInstance> loadPlugin (double sampleRate = 48000.0, int blockSize = 512,
                                                       const juce::File& bundle = bundleFile());

/** The hosted parameter with this name ("Output", "Amount", "Enable"), or null. */
juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& plugin, const juce::String& name);

/** The framework's host keeps a VST3 plug-in's state as base64 streams inside its own XML. These convert between
    that and the plug-in's own bytes, which are what a DAW stores in a project. */
juce::MemoryBlock hostStateFromPluginState (const juce::MemoryBlock& pluginState);
juce::MemoryBlock pluginStateFromHostState (const juce::MemoryBlock& hostState);

/** Both main buses set to this channel set; returns whether the plug-in took it. */
bool setMainLayout (juce::AudioPluginInstance& plugin, const juce::AudioChannelSet& set);

} // namespace parvelin::host

namespace Steinberg::Vst
{
class IComponent;
}

namespace parvelin::host
{

/** The plug-in's VST3 component under the framework's hosting wrapper, for calls the wrapper does not expose. */
Steinberg::Vst::IComponent* vst3Component (juce::AudioPluginInstance& plugin);

/** The program list a VST3 host reads: the number of lists, and the name of program 0 of the first list. */
struct ProgramListView
{
    int lists = 0;
    int programs = 0;
    juce::String firstName;
};

ProgramListView readProgramList (juce::AudioPluginInstance& plugin);

/** Offers the plug-in an arrangement of this many unnamed speakers on input and output, as a host with a plain
    multichannel track does; returns whether it accepted. */
bool offerUnnamedChannels (juce::AudioPluginInstance& plugin, int numChannels);

/** The 16 bytes of the edit controller's class identifier, as text where printable. */
juce::String controllerClassId (juce::AudioPluginInstance& plugin);

} // namespace parvelin::host
