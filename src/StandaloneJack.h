#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <functional>

/** The Standalone's JACK device type, named "JACK" as the framework's is, for one channel layout: its client
    registers one input and one output port per channel of the layout (in_1.., out_1..) and no more, and plays every
    channel into its own port whatever is connected. The framework's registers a port for each port of the client it
    connects to, and renumbers the channels the application sees as ports are connected and disconnected.
    Null where JACK is not built in (anywhere but Linux and BSD, or without JACK's headers). The library itself is
    loaded when the type first scans; without it the type lists no devices.

    A device whose server goes away says so, waits for it and, when it returns, opens its ports again, patches them
    as it had and plays on; the listener hears the message to show while it waits (shown true), and that it no longer
    holds (false). On the message thread. */
using JackServerListener = std::function<void (const juce::String& message, bool shown)>;

std::unique_ptr<juce::AudioIODeviceType> makeLayoutJackType (const juce::AudioChannelSet& layout,
                                                             JackServerListener listener = {});
