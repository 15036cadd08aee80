#include "plugin/PluginProcessor.h"

#include "formats/NumberText.h"
#include "formats/StateText.h"

#include <cmath>
#include <new>
#include <optional>

namespace
{
/** The parameter state to restore: a value that is not a number, or a parameter left out, keeps what is playing,
    and is written into the state so that the next save stores what plays (the parameter tree would otherwise save
    a bare PARAM, which reads back as the default). */
juce::ValueTree restorableParameterState (const juce::XmlElement& xml, juce::AudioProcessorValueTreeState& parameters)
{
    auto tree = juce::ValueTree::fromXml (xml);

    for (int i = tree.getNumChildren(); --i >= 0;)
    {
        auto child = tree.getChild (i);
        const auto value = child.getProperty ("value");

        if (value.isVoid())
            continue;

        const auto tamed = parvelin::tameNumbers (value.toString().trim());
        child.setProperty ("value", tamed, nullptr);

        if (tamed.isNotEmpty() && tamed.containsOnly ("0123456789+-.eE") && std::isfinite (tamed.getDoubleValue()))
            continue;

        if (auto* playing = parameters.getRawParameterValue (child.getProperty ("id").toString()))
            child.setProperty ("value", playing->load(), nullptr);
        else
            tree.removeChild (i, nullptr);
    }

    for (auto* p : parameters.processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            if (! tree.getChildWithProperty ("id", ranged->paramID).isValid())
                tree.appendChild (
                    juce::ValueTree ("PARAM", { { "id", ranged->paramID },
                                                { "value", ranged->convertFrom0to1 (ranged->getValue()) } }),
                    nullptr);

    return tree;
}
} // namespace

void ParvelinProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // A host saves from any of its threads, autosaves included: nothing here may throw into it.
    try
    {
        destData.reset();
        juce::XmlElement root ("ParvelinState");

        if (auto params = parameters.copyState().createXml())
            root.addChildElement (params.release());

        std::vector<juce::String> texts;
        corrections.writeState (*root.createNewChildElement ("REW"), texts);

        // Only a size other than 100 % is written, so a project that never changed it saves what it always did.
        if (getEditorSize() != 100)
            root.createNewChildElement ("EDITOR")->setAttribute ("size", getEditorSize());

        // The responses' taps and the measurements' text, already in their saved form, go in where their
        // placeholders stand.
        destData = parvelin::state::writeDocument (root, texts);
    }
    catch (...)
    {
        destData.reset();
    }
}

int ParvelinProcessor::channelsPastTheLimit (const parvelin::CorrectionsValue& value) const
{
    int past = 0;

    for (int ch = channelLimit; ch < parvelin::maxChannels; ++ch)
        for (const auto& set : value.sets)
            if (set.slots[(size_t) ch].isLoaded() || set.measurements[(size_t) ch].source != nullptr)
            {
                ++past;
                break;
            }

    return past;
}

void ParvelinProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // Read whole before anything is replaced: a state that cannot be read leaves the plug-in as it was.
    try
    {
        const auto xml = parvelin::state::readDocument (data, sizeInBytes);

        if (xml == nullptr)
            return;

        std::optional<parvelin::CorrectionsValue> restored;

        if (const auto* rew = xml->getChildByName ("REW"))
            restored = corrections.readState (*rew);

        if (auto* params = xml->getChildByName (parameters.state.getType()))
            parameters.replaceState (restorableParameterState (*params, parameters));

        const auto* editor = xml->getChildByName ("EDITOR");
        const auto size = editor != nullptr ? parvelin::state::intAttribute (*editor, "size", 100) : 100;
        editorSize.store (isEditorSize (size) ? size : 100);

        if (restored.has_value())
        {
            const int past = channelsPastTheLimit (*restored);
            corrections.applyState (std::move (*restored));

            // Kept in the project, so that a save here loses nothing: only not played.
            if (past > 0)
                corrections.report ("The project corrects " + juce::String (past) + " channel" + (past == 1 ? "" : "s")
                                    + " past the " + juce::String (channelLimit) + " that " + pluginName
                                    + " plays; they were left out (PARVELIN Immersive plays " + "up to "
                                    + juce::String (parvelin::maxChannels) + ")");
        }
    }
    catch (const std::bad_alloc&)
    {
        corrections.report ("The project's saved state needs more memory than there is; nothing was restored");
    }
    catch (const std::exception& e)
    {
        corrections.report ("The project's saved state could not be read (" + juce::String (e.what())
                            + "); nothing was restored");
    }
}

juce::MemoryBlock ParvelinProcessor::stateBlockFromText (const juce::MemoryBlock& xmlText)
{
    // The framework's binary wrapping, exactly as a host hands back what it saved.
    juce::MemoryOutputStream block;
    block.writeInt ((int) parvelin::state::documentMarker);
    block.writeInt ((int) xmlText.getSize() + 1);
    block.write (xmlText.getData(), xmlText.getSize());
    block.writeByte (0);
    return block.getMemoryBlock();
}
