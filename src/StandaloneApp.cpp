// The Standalone application: the framework's standalone window and audio, with the bus layout chosen in its
// options menu, so that one app corrects a whole multichannel system between a capture (a loopback of the system's
// output, say) and the speakers. The layout and the last correction are remembered between runs.

#include "Parvelin.h"
#include "StandaloneJack.h"
#include "StandaloneSettings.h"

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

namespace
{
struct LayoutChoice
{
    const char* key; // as the command line's --layout names it
    const char* menuName;
    juce::AudioChannelSet (*make)();
};

const LayoutChoice layoutChoices[] = {
    { "mono", "Mono", [] { return juce::AudioChannelSet::mono(); } },
    { "stereo", "Stereo", [] { return juce::AudioChannelSet::stereo(); } },
    { "lcr", "LCR", [] { return juce::AudioChannelSet::createLCR(); } },
    { "5.1", "5.1", [] { return juce::AudioChannelSet::create5point1(); } },
    { "7.1", "7.1", [] { return juce::AudioChannelSet::create7point1(); } },
    { "8", "8 discrete channels", [] { return juce::AudioChannelSet::discreteChannels (8); } },
#if PARVELIN_DEFAULT_CHANNELS >= 12
    { "7.1.4", "7.1.4", [] { return juce::AudioChannelSet::create7point1point4(); } },
    { "9.1.6", "9.1.6", [] { return juce::AudioChannelSet::create9point1point6(); } },
    { "16", "16 discrete channels", [] { return juce::AudioChannelSet::discreteChannels (16); } },
#endif
};

// The layout a first start opens: PARVELIN Immersive's is 7.1.4.
#if PARVELIN_DEFAULT_CHANNELS == 12
constexpr auto defaultLayoutKey = "7.1.4";
#else
constexpr auto defaultLayoutKey = "stereo";
#endif

constexpr auto layoutKey = "parvelinLayout";
constexpr int firstLayoutItem = 1000;

const LayoutChoice& savedChoice (juce::PropertySet& settings)
{
    const auto key = settings.getValue (layoutKey, defaultLayoutKey);

    for (const auto& choice : layoutChoices)
        if (key == choice.key)
            return choice;

    for (const auto& choice : layoutChoices)
        if (juce::String (defaultLayoutKey) == choice.key)
            return choice;

    return layoutChoices[1];
}

class Window : public juce::StandaloneFilterWindow
{
public:
    Window (juce::PropertySet* settingsToUse, std::function<void()> relaunch)
        : StandaloneFilterWindow (
            JucePlugin_Name,
            juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
            settingsToUse, false),
          settings (*settingsToUse), onLayoutChosen (std::move (relaunch))
    {
    }

    /** Opens the saved device (or the default one) for this layout, JACK through the Standalone's own device type
        rather than the framework's. */
    void openAudio (const juce::AudioChannelSet& layout, const juce::XmlElement* savedSetup)
    {
        auto& devices = pluginHolder->deviceManager;

        // A JACK server that goes away and comes back is said in the status line and the audio settings while the
        // device waits for it.
        auto status = [safe = juce::Component::SafePointer<Window> (this)] (const juce::String& message, bool shown)
        {
            if (safe == nullptr)
                return;

            safe->deviceStatus = shown ? message : juce::String();

            if (safe->pluginHolder != nullptr && safe->pluginHolder->processor != nullptr)
                showStatus (*safe->pluginHolder->processor, message, shown);
        };

        if (auto jack = makeLayoutJackType (layout, status))
        {
            for (auto* type : devices.getAvailableDeviceTypes())
            {
                if (type->getTypeName() == jack->getTypeName())
                {
                    devices.removeAudioDeviceType (type);
                    break;
                }
            }

            jack->scanForDevices(); // the manager scans only the types it made itself
            devices.addAudioDeviceType (std::move (jack));
        }

        // Without a saved setup the manager would still keep the empty one the window was made with, and save it.
        if (savedSetup != nullptr)
            devices.initialise (layout.size(), layout.size(), savedSetup, true);
        else
            devices.initialiseWithDefaultDevices (layout.size(), layout.size());
    }

private:
    // The framework's options menu, with the layout choice added.
    void buttonClicked (juce::Button*) override
    {
        juce::PopupMenu layouts;
        const auto& current = savedChoice (settings);

        for (int i = 0; i < (int) std::size (layoutChoices); ++i)
            layouts.addItem (firstLayoutItem + i, layoutChoices[i].menuName, true, &layoutChoices[i] == &current);

        juce::PopupMenu m;
        m.addItem (1, TRANS ("Audio/MIDI Settings..."));
        m.addSubMenu ("Channel layout", layouts);
        m.addSeparator();
        m.addItem (2, TRANS ("Save current state..."));
        m.addItem (3, TRANS ("Load a saved state..."));
        m.addSeparator();
        m.addItem (4, TRANS ("Reset to default state"));

        m.showMenuAsync (juce::PopupMenu::Options(),
                         [safe = juce::Component::SafePointer<Window> (this)] (int result)
                         {
                             if (safe != nullptr)
                                 safe->menuChosen (result);
                         });
    }

    void menuChosen (int result)
    {
        const int layout = result - firstLayoutItem;

        if (result == 1)
        {
            showAudioSettings();
            return;
        }

        if (layout < 0 || layout >= (int) std::size (layoutChoices))
        {
            handleMenuResult (result);
            return;
        }

        if (&layoutChoices[layout] == &savedChoice (settings))
            return;

        // The processor and the audio device open anew with the new width; the correction comes back from the
        // saved state.
        pluginHolder->savePluginState();
        settings.setValue (layoutKey, layoutChoices[layout].key);
        juce::MessageManager::callAsync (onLayoutChosen);
    }

    /** The framework's settings dialog, with what the device has to say above its selector. */
    void showAudioSettings()
    {
        juce::DialogWindow::LaunchOptions o;
        const int channels = pluginHolder->processor != nullptr
                                 ? std::max (pluginHolder->processor->getTotalNumInputChannels(),
                                             pluginHolder->processor->getTotalNumOutputChannels())
                                 : 2;
        o.content.setOwned (new AudioSettingsPanel (pluginHolder->deviceManager, std::max (channels, 2),
                                                    [safe = juce::Component::SafePointer<Window> (this)]
                                                    { return safe != nullptr ? safe->deviceStatus : juce::String(); }));
        o.dialogTitle = TRANS ("Audio/MIDI Settings");
        o.dialogBackgroundColour = o.content->getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);
        o.escapeKeyTriggersCloseButton = true;
        o.useNativeTitleBar = true;
        o.resizable = false;
        o.launchAsync();
    }

    juce::PropertySet& settings;
    std::function<void()> onLayoutChosen;
    juce::String deviceStatus; // what the audio device says while it cannot play (a lost JACK server)
};

class StandaloneApp : public juce::JUCEApplication
{
public:
    StandaloneApp()
    {
        juce::PropertiesFile::Options options;
        options.applicationName = getApplicationName();
        options.filenameSuffix = ".settings";
        options.osxLibrarySubFolder = "Application Support";
#if JUCE_LINUX || JUCE_BSD
        options.folderName = "~/.config";
#endif
        properties.setStorageParameters (options);
    }

    const juce::String getApplicationName() override
    {
        return JucePlugin_Name;
    }
    const juce::String getApplicationVersion() override
    {
        return JucePlugin_VersionString;
    }
    bool moreThanOneInstanceAllowed() override
    {
        return true;
    }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String&) override
    {
        auto& settings = *properties.getUserSettings();

        // A room corrector plays its input: the framework's standalone mutes it unless told otherwise.
        if (! settings.containsKey ("shouldMuteInput"))
            settings.setValue ("shouldMuteInput", false);

        open();
    }

    void shutdown() override
    {
        window = nullptr;
        properties.saveIfNeeded();
    }

    void systemRequestedQuit() override
    {
        if (window != nullptr)
            window->pluginHolder->savePluginState();

        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
            juce::Timer::callAfterDelay (100, [] { juce::JUCEApplicationBase::getInstance()->systemRequestedQuit(); });
        else
            quit();
    }

private:
    void open()
    {
        auto& settings = *properties.getUserSettings();
        window = nullptr; // saves its device's setup
        const auto& choice = savedChoice (settings);
        const auto layout = choice.make();
        setStandaloneLayout (layout);
        const auto saved = settings.getXmlValue ("audioSetup");

        // On a new layout the device's channels follow it rather than the last layout's selection.
        if (saved != nullptr && openedLayout != nullptr && openedLayout != &choice)
        {
            saved->removeAttribute ("audioDeviceInChans");
            saved->removeAttribute ("audioDeviceOutChans");
        }

        openedLayout = &choice;

        // The framework's window opens the saved device as it is made, before its device types can be changed: it
        // is made with no device to open, and the saved one opens once the types are ours.
        juce::XmlElement none ("DEVICESETUP");
        none.setAttribute ("audioInputDeviceName", juce::String());
        none.setAttribute ("audioOutputDeviceName", juce::String());
        settings.setValue ("audioSetup", &none);

        window = std::make_unique<Window> (&settings, [this] { open(); });

        if (saved != nullptr)
            settings.setValue ("audioSetup", saved.get());
        else
            settings.removeValue ("audioSetup");

        window->openAudio (layout, saved.get());
        window->setVisible (true);
    }

    juce::ApplicationProperties properties;
    std::unique_ptr<Window> window;
    const LayoutChoice* openedLayout = nullptr;
};
} // namespace

START_JUCE_APPLICATION (StandaloneApp)
