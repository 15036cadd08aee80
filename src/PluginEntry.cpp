#include "Parvelin.h"

static_assert (PARVELIN_DEFAULT_CHANNELS == 2 || PARVELIN_DEFAULT_CHANNELS == 8 || PARVELIN_DEFAULT_CHANNELS == 12
               || PARVELIN_DEFAULT_CHANNELS == 16);

namespace
{
juce::AudioChannelSet& standaloneLayout()
{
    static auto layout = juce::AudioChannelSet::stereo();
    return layout;
}
} // namespace

void setStandaloneLayout (const juce::AudioChannelSet& layout)
{
    standaloneLayout() = layout;
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // The Standalone plays its device's channels in the layout its user chose.
    if (juce::PluginHostType::getPluginLoadedAs() == juce::AudioProcessor::wrapperType_Standalone)
        return createParvelin (standaloneLayout(), JucePlugin_Name, false, PARVELIN_DEFAULT_CHANNELS >= 12 ? 16 : 8);

    // Hosts that never negotiate a layout play a plug-in's default. Eight channels as 7.1 begin with the six of 5.1
    // in 5.1's order (its surrounds as 7.1's sides), so the six channels of a 5.1 track get their own corrections,
    // placed by name. That plug-in keeps its eight channels: the hosts it is for feed a narrower track into them.
    constexpr bool surround = PARVELIN_DEFAULT_CHANNELS == 8;
    constexpr bool immersive = PARVELIN_DEFAULT_CHANNELS >= 12;

    // PARVELIN Immersive opens on 7.1.4 and takes any bus of 1 to 16 channels a host asks for. Ardour 7 keeps a
    // plug-in's default output whatever its track's width, so its 16-channel tracks need the build that opens on 9.1.6.
    if (immersive)
        return createParvelin (PARVELIN_DEFAULT_CHANNELS == 16 ? juce::AudioChannelSet::create9point1point6()
                                                               : juce::AudioChannelSet::create7point1point4(),
                               JucePlugin_Name, false, 16);

    const auto layout = surround ? juce::AudioChannelSet::create7point1() : juce::AudioChannelSet::stereo();
    return createParvelin (layout, JucePlugin_Name, surround);
}
