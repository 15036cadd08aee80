#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

#include <functional>

/** The Standalone's audio settings: the framework's device selector, and above it what the device has to say while
    it cannot play (a JACK server that went away: "The JACK server stopped; waiting for it"), in the alert colour,
    for as long as it holds. The framework's own panel shows a lost server as a device of 0 Hz and no error. */
class AudioSettingsPanel : public juce::Component, private juce::Timer
{
public:
    /** status: what to say now, empty for nothing; asked a few times a second. */
    AudioSettingsPanel (juce::AudioDeviceManager&, int maxChannels, std::function<juce::String()> status);

    /** What the panel says above the selector now (empty when nothing). */
    juce::String shownStatus() const { return statusLine.getText(); }

    /** Looks at the status now (the timer's look). */
    void refreshStatus();

    void resized() override;

private:
    void timerCallback() override { refreshStatus(); }

    std::function<juce::String()> status;
    juce::Label statusLine;
    juce::AudioDeviceSelectorComponent selector;
};
