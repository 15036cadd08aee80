/*
 * Loads plug-in bundles for the tests through the framework's VST3 host, and calls the VST3
 * interfaces directly where the host classes do not reach. A bundle is scanned into a description,
 * and the instance is created from that. Saved state is converted between the plug-in's own block
 * and the XML wrapping the host puts around it. The direct calls start from vst3Component, and
 * those that query a further interface release it themselves.
 */
#include "TestPaths.h"
#include "HostedPlugin.h"

#include <iostream>

namespace parvelin::host
{

juce::File bundleFile()
{
    return juce::File (parvelin::test::paths::vst3);
}

juce::File surroundBundleFile()
{
    return juce::File (parvelin::test::paths::surroundVst3);
}

// A scan that finds nothing gives a description with empty fields, not an error. The result is a
// copy, since the array deletes its entries on return.
juce::PluginDescription describePlugin (const juce::File& bundle)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, bundle.getFullPathName());

    if (found.isEmpty())
        return {};

    return *found[0];
}

// Returns null after printing the reason when loading fails, so callers check before use. The
// manager takes ownership of the format in both branches below.
std::unique_ptr<juce::AudioPluginInstance> loadPlugin (double sampleRate, int blockSize, const juce::File& bundle)
{
    juce::AudioPluginFormatManager formats;
#if JUCE_MAJOR_VERSION >= 8
    formats.addFormat (std::make_unique<juce::VST3PluginFormat>());
#else
    formats.addFormat (new juce::VST3PluginFormat());
#endif

    juce::String error;
    auto instance = formats.createPluginInstance (describePlugin (bundle), sampleRate, blockSize, error);

    if (instance == nullptr)
        std::cerr << "could not load " << bundle.getFullPathName() << ": " << error << std::endl;

    return instance;
}

// The name must match exactly. The pointer belongs to the plug-in and is valid only while that
// lives.
juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& plugin, const juce::String& name)
{
    for (auto* p : plugin.getParameters())
        if (p->getName (64) == name)
            return p;

    return nullptr;
}

// toBase64Encoding writes the framework's own form, with the byte count and a dot before the data,
// so only fromBase64Encoding can read it back.
juce::MemoryBlock hostStateFromPluginState (const juce::MemoryBlock& pluginState)
{
    juce::XmlElement state ("VST3PluginState");
    state.createNewChildElement ("IComponent")->addTextElement (pluginState.toBase64Encoding());
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (state, block);
    return block;
}

// Gives an empty block when the data holds no XML or no IComponent element.
juce::MemoryBlock pluginStateFromHostState (const juce::MemoryBlock& hostState)
{
    juce::MemoryBlock raw;

    if (auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize()))
        if (auto* component = xml->getChildByName ("IComponent"))
            raw.fromBase64Encoding (component->getAllSubText());

    return raw;
}

bool setMainLayout (juce::AudioPluginInstance& plugin, const juce::AudioChannelSet& set)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    return plugin.setBusesLayout (layout);
}

} // namespace parvelin::host

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstunits.h>

namespace parvelin::host
{

// The visitor's pointer stays null unless the instance reports itself as a VST3 client. Callers
// borrow the component and must not release it.
Steinberg::Vst::IComponent* vst3Component (juce::AudioPluginInstance& plugin)
{
    struct Visitor : juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }
        Steinberg::Vst::IComponent* component = nullptr;
    };

    Visitor v;
    plugin.getExtensions (v);
    return v.component;
}

// A missing interface leaves the view at its defaults. The list's id, needed to ask for the
// program name, comes from the info read first.
ProgramListView readProgramList (juce::AudioPluginInstance& plugin)
{
    ProgramListView view;
    auto* component = vst3Component (plugin);

    if (component == nullptr)
        return view;

    Steinberg::Vst::IUnitInfo* units = nullptr;

    if (component->queryInterface (Steinberg::Vst::IUnitInfo::iid, (void**) &units) != Steinberg::kResultOk
        || units == nullptr)
        return view;

    view.lists = units->getProgramListCount();
    Steinberg::Vst::ProgramListInfo info {};

    if (view.lists > 0 && units->getProgramListInfo (0, info) == Steinberg::kResultOk)
    {
        view.programs = info.programCount;
        Steinberg::Vst::String128 name {};

        if (units->getProgramName (info.id, 0, name) == Steinberg::kResultOk)
            view.firstName = juce::String (juce::CharPointer_UTF16 ((const juce::CharPointer_UTF16::CharType*) name));
    }

    units->release();
    return view;
}

// False can mean a refused layout or a missing interface.
bool offerUnnamedChannels (juce::AudioPluginInstance& plugin, int numChannels)
{
    auto* component = vst3Component (plugin);
    Steinberg::Vst::IAudioProcessor* processor = nullptr;

    if (component == nullptr
        || component->queryInterface (Steinberg::Vst::IAudioProcessor::iid, (void**) &processor) != Steinberg::kResultOk
        || processor == nullptr)
        return false;

    // Speaker bits past the named positions: what a host uses for channels without a surround role.
    Steinberg::Vst::SpeakerArrangement arrangement = 0;

    // Three channels set bits 33, 34 and 35. The cast comes before the shift because these bits do
    // not fit in a 32-bit int.
    for (int i = 0; i < numChannels; ++i)
        arrangement |= (Steinberg::Vst::SpeakerArrangement) 1 << (33 + i);

    auto in = arrangement, out = arrangement;
    const bool accepted = processor->setBusArrangements (&in, 1, &out, 1) == Steinberg::kResultTrue;
    processor->release();
    return accepted;
}

juce::String controllerClassId (juce::AudioPluginInstance& plugin)
{
    auto* component = vst3Component (plugin);
    Steinberg::TUID id {};

    if (component == nullptr || component->getControllerClassId (id) != Steinberg::kResultOk)
        return {};

    juce::String text;

    // Each byte becomes one character, with a dot for anything but a letter or digit, so the text
    // keeps its length and its ending can be compared. The unsigned cast keeps bytes above 127
    // from turning negative.
    for (auto c : id)
        text << (juce::CharacterFunctions::isLetterOrDigit ((juce::juce_wchar) (unsigned char) c)
                     ? juce::String::charToString ((juce::juce_wchar) (unsigned char) c)
                     : juce::String ("."));

    return text;
}

} // namespace parvelin::host
