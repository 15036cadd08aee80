#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace parvelin
{
/** One tab per active channel, with its label, a loaded dot and an output level bar. */
class ChannelTabs : public juce::Component
{
public:
    ~ChannelTabs() override = default;

    std::function<void (int)> onSelect;
    juce::StringArray labels;
    std::vector<bool> loaded;
    std::vector<float> levels;
    int selected = 0;

    /** Each loaded tab's dot in its channel's colour (a ring from the ninth channel on). */
    std::vector<juce::Colour> dotColours;

    /** The channels bypassed on their own: their dots are dimmed. */
    std::vector<bool> bypassed;

    /** Told of a right-click (or a control-click) on a tab: its menu. */
    std::function<void (int)> onMenu;

    /** Told of an Alt-click (Option on macOS) on a tab: its solo, on or off. */
    std::function<void (int)> onSolo;

    /** The soloed channel (-1 for none): its dot is ringed in the accent, the others' dimmed. */
    int soloed = -1;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    /** The arrows, Home and End select a tab; Enter, Space or the menu key (Shift+F10) opens its menu. */
    bool keyPressed (const juce::KeyPress&) override;

    /** Where a tab lies in the component. */
    juce::Rectangle<float> tabBounds (int tab) const;

    ChannelTabs();

    /** Width of each of n tabs in a row this wide: 112 px, or less when they do not fit with 4-px gaps. */
    static float tabWidth (int numTabs, float rowWidth);

    /** The tab under a point of the component, or -1 for a gap, the space right of the last tab, or outside. */
    int tabAt (float x, float y) const;
};

} // namespace parvelin
