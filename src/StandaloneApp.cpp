// The Standalone application: the framework's standalone window and audio, with the bus layout chosen in its
// options menu, so that one app corrects a whole multichannel system between a capture (a loopback of the system's
// output, say) and the speakers. The layout and the last correction are remembered between runs.

#include "Parvelin.h"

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
};

constexpr auto layoutKey = "parvelinLayout";
constexpr int firstLayoutItem = 1000;

const LayoutChoice& savedChoice (juce::PropertySet& settings)
{
    const auto key = settings.getValue (layoutKey, "stereo");

    for (const auto& choice : layoutChoices)
        if (key == choice.key)
            return choice;

    return layoutChoices[1];
}

class Window : public juce::StandaloneFilterWindow
{
public:
    Window (juce::PropertySet* settings, std::function<void()> relaunch)
        : StandaloneFilterWindow (
            JucePlugin_Name,
            juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId), settings,
            false),
          settings (*settings), onLayoutChosen (std::move (relaunch))
    {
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

        if (layout < 0 || layout >= (int) std::size (layoutChoices))
        {
            handleMenuResult (result);
            return;
        }

        if (&layoutChoices[layout] == &savedChoice (settings))
            return;

        // The processor and the audio device open anew with the new width; the correction comes back from the
        // saved state, and the device's channels follow the layout rather than the last selection.
        pluginHolder->savePluginState();
        settings.setValue (layoutKey, layoutChoices[layout].key);

        if (auto setup = settings.getXmlValue ("audioSetup"))
        {
            setup->removeAttribute ("audioDeviceInChans");
            setup->removeAttribute ("audioDeviceOutChans");
            settings.setValue ("audioSetup", setup.get());
        }

        juce::MessageManager::callAsync (onLayoutChosen);
    }

    juce::PropertySet& settings;
    std::function<void()> onLayoutChosen;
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
        window = nullptr;
        setStandaloneLayout (savedChoice (settings).make());
        window = std::make_unique<Window> (&settings, [this] { open(); });
        window->setVisible (true);
    }

    juce::ApplicationProperties properties;
    std::unique_ptr<Window> window;
};
} // namespace

START_JUCE_APPLICATION (StandaloneApp)
