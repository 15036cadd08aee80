#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** A new PARVELIN processor with this default layout and name, with its editor: what each plug-in's entry point
    hands the host. With `keepChannelCount` it takes only layouts as wide as the default. */
juce::AudioProcessor* createParvelin (const juce::AudioChannelSet& defaultLayout, const juce::String& name,
                                      bool keepChannelCount, int channelLimit = 8);

/** Shows a message in a PARVELIN processor's status line, or takes it back (the Standalone's news of its audio
    device). Does nothing to any other processor. */
void showStatus (juce::AudioProcessor& processor, const juce::String& message, bool shown);

/** The layout the Standalone application's next processor is made with (its user's choice); stereo until set. */
void setStandaloneLayout (const juce::AudioChannelSet& layout);
