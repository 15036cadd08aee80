#include "Parvelin.h"

#include "editor/ParvelinEditor.h"
#include "plugin/PluginProcessor.h"

// The processor's layer cannot see its editor; the two meet here, where the plug-in is put together. One file
// holds both, so whatever takes a processor from here links its editor too.
juce::AudioProcessorEditor* ParvelinProcessor::createEditor()
{
    // A host asks from its own code: a failure shows no window rather than taking the host down.
    try
    {
        return new ParvelinEditor (*this);
    }
    catch (...)
    {
        return nullptr;
    }
}

juce::AudioProcessor* createParvelin (const juce::AudioChannelSet& defaultLayout, const juce::String& name,
                                      bool keepChannelCount, int channelLimit)
{
    return new ParvelinProcessor (defaultLayout, name, keepChannelCount, channelLimit);
}

void showStatus (juce::AudioProcessor& processor, const juce::String& message, bool shown)
{
    if (auto* parvelin = dynamic_cast<ParvelinProcessor*> (&processor))
    {
        if (shown)
            parvelin->getCorrections().report (message);
        else
            parvelin->getCorrections().withdraw (message);
    }
}
