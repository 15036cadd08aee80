#pragma once

#include "plugin/PluginProcessor.h"

namespace parvelin::bench
{

/** A processor on eight channels (7.1 in and out), prepared as a host would prepare it. */
inline void prepareEightChannels (ParvelinProcessor& processor, double rate = 48000.0, int blockSize = 512)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::create7point1());
    layout.outputBuses.add (juce::AudioChannelSet::create7point1());
    processor.setBusesLayout (layout);
    processor.setRateAndBufferSizeDetails (rate, blockSize);
    processor.prepareToPlay (rate, blockSize);
}

/** A processor on this many discrete channels in and out (PARVELIN Immersive's, past eight), prepared. */
inline void prepareChannels (ParvelinProcessor& processor, int channels, double rate = 48000.0, int blockSize = 512)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::discreteChannels (channels));
    layout.outputBuses.add (juce::AudioChannelSet::discreteChannels (channels));
    processor.setBusesLayout (layout);
    processor.setRateAndBufferSizeDetails (rate, blockSize);
    processor.prepareToPlay (rate, blockSize);
}

} // namespace parvelin::bench
