#include "StandaloneSettings.h"

AudioSettingsPanel::AudioSettingsPanel (juce::AudioDeviceManager& devices, int maxChannels,
                                        std::function<juce::String()> statusNow)
    : status (std::move (statusNow)), selector (devices, 0, maxChannels, 0, maxChannels, true, true, true, false)
{
    statusLine.setColour (juce::Label::textColourId, juce::Colour (0xFFFF6B6B));
    statusLine.setJustificationType (juce::Justification::centredLeft);
    addChildComponent (statusLine);
    addAndMakeVisible (selector);
    refreshStatus();
    setSize (500, 450);
    startTimer (250);
}

void AudioSettingsPanel::refreshStatus()
{
    const auto now = status ? status() : juce::String();

    if (now == statusLine.getText() && statusLine.isVisible() == now.isNotEmpty())
        return;

    statusLine.setText (now, juce::dontSendNotification);
    statusLine.setVisible (now.isNotEmpty());
    resized();
}

void AudioSettingsPanel::resized()
{
    auto area = getLocalBounds();

    if (statusLine.isVisible())
        statusLine.setBounds (area.removeFromTop (28).reduced (12, 4));

    selector.setBounds (area);
}
