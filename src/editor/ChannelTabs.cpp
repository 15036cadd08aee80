#include "editor/ChannelTabs.h"

#include "look/Fonts.h"
#include "look/Palette.h"

namespace parvelin
{
// Needs at least one tab, as it divides by the count; both callers return first when there are
// none. Eight tabs in 600 px get (600 - 28) / 8 = 71.5 px each.
float ChannelTabs::tabWidth (int numTabs, float rowWidth)
{
    return std::min (112.0f, (rowWidth - 4.0f * (float) (numTabs - 1)) / (float) numTabs);
}

ChannelTabs::ChannelTabs()
{
    setWantsKeyboardFocus (true);
    setTitle ("Channels");
}

juce::Rectangle<float> ChannelTabs::tabBounds (int tab) const
{
    const float w = tabWidth (labels.size(), (float) getWidth());
    return { (float) tab * (w + 4.0f), 0.0f, w, (float) getHeight() };
}

bool ChannelTabs::keyPressed (const juce::KeyPress& key)
{
    const int n = labels.size();
    const auto code = key.getKeyCode();

    if (n == 0 || key.getModifiers().isCommandDown() || key.getModifiers().isAltDown())
        return false;

    int to = -1;

    if (code == juce::KeyPress::leftKey || code == juce::KeyPress::upKey)
        to = std::max (0, selected - 1);
    else if (code == juce::KeyPress::rightKey || code == juce::KeyPress::downKey)
        to = std::min (n - 1, selected + 1);
    else if (code == juce::KeyPress::homeKey)
        to = 0;
    else if (code == juce::KeyPress::endKey)
        to = n - 1;

    if (to >= 0)
    {
        if (to != selected && onSelect)
            onSelect (to);

        return true;
    }

    const bool menuKey = code == juce::KeyPress::returnKey || code == juce::KeyPress::spaceKey
                         || (code == juce::KeyPress::F10Key && key.getModifiers().isShiftDown());

    if (menuKey && onMenu)
    {
        onMenu (selected);
        return true;
    }

    return false;
}

int ChannelTabs::tabAt (float x, float y) const
{
    const int n = labels.size();

    if (n == 0 || y < 0.0f || y >= (float) getHeight())
        return -1;

    const float w = tabWidth (n, (float) getWidth());

    for (int i = 0; i < n; ++i)
    {
        const float left = (float) i * (w + 4.0f);

        if (x >= left && x < left + w)
            return i;
    }

    return -1;
}

void ChannelTabs::mouseDown (const juce::MouseEvent& e)
{
    const int tab = tabAt (e.position.x, e.position.y);

    if (tab >= 0 && e.mods.isAltDown() && ! e.mods.isPopupMenu() && onSolo)
    {
        onSolo (tab);
        return;
    }

    if (tab >= 0 && onSelect)
        onSelect (tab);

    if (tab >= 0 && e.mods.isPopupMenu() && onMenu)
        onMenu (tab);
}

void ChannelTabs::paint (juce::Graphics& g)
{
    const int n = labels.size();

    if (n == 0)
        return;

    static const juce::Font font = Helmora::uiMedium (12.0f);
    g.setFont (font);

    const float w = tabWidth (n, (float) getWidth());
    const float h = (float) getHeight();

    // Sixteen tabs leave about 40 px each: the dot and the label move closer to the edge, so that "Tfl" still fits.
    const bool compact = w < 56.0f;
    const float dotX = compact ? 8.0f : 12.0f, textX = compact ? 13.0f : 20.0f, textEnd = compact ? 2.0f : 6.0f;

    for (int i = 0; i < n; ++i)
    {
        const float x = (float) i * (w + 4.0f);
        const bool sel = i == selected;
        const bool on = i < (int) loaded.size() && loaded[(size_t) i];

        g.setColour (sel ? Helmora::accentSoft : Helmora::surface);
        g.fillRoundedRectangle (x, 0.0f, w, h, 8.0f);
        g.setColour (sel ? Helmora::accent : Helmora::hairline);
        g.drawRoundedRectangle (x + 0.5f, 0.5f, std::max (0.0f, w - 1.0f), std::max (0.0f, h - 1.0f), 8.0f, 1.0f);

        // A channel bypassed on its own has its dot dimmed, as its curve goes grey.
        const bool bypassedHere = i < (int) bypassed.size() && bypassed[(size_t) i];
        const auto dot = ! on                          ? Helmora::textTertiary
                         : i < (int) dotColours.size() ? dotColours[(size_t) i]
                                                       : Helmora::accent;
        const bool muted = soloed >= 0 && soloed != i;
        g.setColour ((bypassedHere || muted) && on ? dot.withMultipliedAlpha (0.3f) : dot);

        if (soloed == i)
        {
            g.setColour (Helmora::accent);
            g.drawEllipse (juce::Rectangle<float> (11.0f, 11.0f).withCentre ({ x + dotX, h / 2.0f }), 1.5f);
            g.setColour (dot);
        }
        const auto dotArea = juce::Rectangle<float> (6.0f, 6.0f).withCentre ({ x + dotX, h / 2.0f });

        // Channels 9 to 16 share the first eight's colours: their dots are rings, as their curves are dashed.
        if (i >= 8 && on)
            g.drawEllipse (dotArea.reduced (0.75f), 1.5f);
        else
            g.fillEllipse (dotArea);

        g.setColour (sel ? Helmora::text : (on ? Helmora::textSecondary : Helmora::textTertiary));
        g.drawText (labels[i], juce::Rectangle<float> (x + textX, 0.0f, std::max (0.0f, w - textX - textEnd), h),
                    juce::Justification::centredLeft, false);

        if (i < (int) levels.size() && levels[(size_t) i] > 0.004f)
        {
            g.setColour (Helmora::accent.withAlpha (0.85f));
            g.fillRect (x + 9.0f, h - 4.0f, (w - 18.0f) * levels[(size_t) i], 2.0f);
        }
    }
}
} // namespace parvelin
