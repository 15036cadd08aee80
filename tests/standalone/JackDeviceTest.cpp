// The Standalone's JACK device through its server's worst day, as the audio settings drive it: the server dies and
// comes back (twice, the second time with the device list scanned while it is away), then the device is closed
// ("<< none >>") and opened again. The device must say that it waits, play again on its own once the server is back,
// and never crash.
//   parvelin_jack_device_test 'COMMAND THAT STOPS THE SERVER' 'COMMAND THAT STARTS IT'
// Prints a line per step; exits non-zero on the first that fails.

#include "StandaloneJack.h"
#include "StandaloneSettings.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>

namespace
{
struct Counter final : juce::AudioIODeviceCallback
{
    std::atomic<int> cycles { 0 }, starts { 0 };

    void audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outputs, int channels, int samples,
                                           const juce::AudioIODeviceCallbackContext&) override
    {
        for (int ch = 0; ch < channels; ++ch)
            juce::FloatVectorOperations::clear (outputs[ch], samples);

        ++cycles;
    }

    void audioDeviceAboutToStart (juce::AudioIODevice*) override { ++starts; }
    void audioDeviceStopped() override {}
};

/** Runs the message loop until the condition holds, for at most this many seconds. */
bool pumpUntil (const std::function<bool()>& condition, double seconds)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + seconds * 1000.0;

    while (juce::Time::getMillisecondCounterHiRes() < end)
    {
        if (condition())
            return true;

        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    }

    return condition();
}

int failed (const char* what)
{
    std::printf ("JACK device: %s\n", what);
    return 1;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 3)
        return failed ("usage: parvelin_jack_device_test STOP START");

    const juce::ScopedJuceInitialiser_GUI juce;
    juce::StringArray said;
    bool waiting = false;

    auto type = makeLayoutJackType (juce::AudioChannelSet::create5point1(),
                                    [&] (const juce::String& message, bool shown)
                                    {
                                        said.add (message);
                                        waiting = shown;
                                    });

    if (type == nullptr)
        return failed ("no JACK device type in this build");

    auto* jack = type.get();
    juce::AudioDeviceManager devices;
    jack->scanForDevices();
    devices.addAudioDeviceType (std::move (type));
    devices.setCurrentAudioDeviceType ("JACK", true);

    const auto choose = [&] (const juce::String& name)
    {
        auto setup = devices.getAudioDeviceSetup();
        setup.outputDeviceName = setup.inputDeviceName = name;
        setup.useDefaultInputChannels = setup.useDefaultOutputChannels = true;
        return devices.setAudioDeviceSetup (setup, true);
    };

    if (const auto error = choose ("system"); error.isNotEmpty())
        return failed (("the device did not open: " + error).toRawUTF8());

    Counter counter;
    devices.addAudioCallback (&counter);
    const auto playsOn = [&]
    {
        const int before = counter.cycles.load();
        return pumpUntil ([&] { return counter.cycles.load() > before + 10; }, 15.0);
    };

    if (! playsOn())
        return failed ("it never played");

    // The Standalone's audio settings, as they show what the device says.
    AudioSettingsPanel settings (devices, 6, [&] { return waiting ? said[said.size() - 1] : juce::String(); });

    std::printf ("JACK device: plays\n");

    for (int round = 1; round <= 2; ++round)
    {
        if (std::system (argv[1]) != 0)
            return failed ("the server would not stop");

        // The second time the device list is scanned at once, while the server is away, as the settings do.
        if (round == 2)
            jack->scanForDevices();

        if (! pumpUntil ([&] { return waiting; }, 10.0))
            return failed ("the lost server was not said");

        if (said.size() != 2 * round - 1 || said[said.size() - 1] != "The JACK server stopped; waiting for it")
            return failed (("it said " + said.joinIntoString (" | ")).toRawUTF8());

        // The audio settings say it too, above their device list, for as long as it holds.
        settings.refreshStatus();

        if (settings.shownStatus() != "The JACK server stopped; waiting for it")
            return failed (("the audio settings said '" + settings.shownStatus() + "'").toRawUTF8());

        std::printf ("JACK device: says \"%s\" while the server is away\n", said[said.size() - 1].toRawUTF8());

        if (std::system (argv[2]) != 0)
            return failed ("the server would not start again");

        if (! pumpUntil ([&] { return ! waiting; }, 15.0) || ! playsOn())
            return failed ("it did not play again once the server was back");

        settings.refreshStatus();

        if (settings.shownStatus().isNotEmpty())
            return failed ("the audio settings still say the server is away");

        if (counter.starts.load() != round + 1)
            return failed ("the callback was not prepared again for the server that came back");

        std::printf ("JACK device: the server came back (%d), and it plays again at %.0f Hz\n", round,
                     devices.getCurrentAudioDevice()->getCurrentSampleRate());
    }

    // "<< none >>", then the server again.
    jack->scanForDevices();

    if (const auto error = choose (""); error.isNotEmpty() || devices.getCurrentAudioDevice() != nullptr)
        return failed ("none was not taken");

    jack->scanForDevices();

    if (const auto error = choose ("system"); error.isNotEmpty() || ! playsOn())
        return failed ("it did not play again after none");

    std::printf ("JACK device: none, then the server again, and it plays\n");
    devices.removeAudioCallback (&counter);
    devices.closeAudioDevice();
    return 0;
}
