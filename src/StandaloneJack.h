#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

/** The Standalone's JACK device type, named "JACK" as the framework's is, for one channel layout: its client
    registers one input and one output port per channel of the layout (in_1.., out_1..) and no more, and plays every
    channel into its own port whatever is connected. The framework's registers a port for each port of the client it
    connects to, and renumbers the channels the application sees as ports are connected and disconnected.
    Null where JACK is not built in (anywhere but Linux and BSD, or without JACK's headers). The library itself is
    loaded when the type first scans; without it the type lists no devices. */
std::unique_ptr<juce::AudioIODeviceType> makeLayoutJackType (const juce::AudioChannelSet& layout);
