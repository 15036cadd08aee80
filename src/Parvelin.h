#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** A new PARVELIN processor with this default layout and name, with its editor: what each plug-in's entry point
    hands the host. With `keepChannelCount` it takes only layouts as wide as the default. */
juce::AudioProcessor* createParvelin (const juce::AudioChannelSet& defaultLayout, const juce::String& name,
                                      bool keepChannelCount);

/** The layout the Standalone application's next processor is made with (its user's choice); stereo until set. */
void setStandaloneLayout (const juce::AudioChannelSet& layout);
