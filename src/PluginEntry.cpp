#include "editor/ParvelinEditor.h"
#include "plugin/PluginProcessor.h"

// The processor's layer cannot see its editor; the two meet here, where the plug-in is put together.
juce::AudioProcessorEditor* ParvelinProcessor::createEditor()
{
    return new ParvelinEditor (*this);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new ParvelinProcessor();
}
