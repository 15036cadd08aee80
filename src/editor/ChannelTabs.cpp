#include "editor/ParvelinEditor.h"

#include "look/Fonts.h"
#include "look/Palette.h"

float ParvelinEditor::ChannelTabs::tabWidth (int numTabs, float rowWidth)
{
    return std::min (112.0f, (rowWidth - 4.0f * (float) (numTabs - 1)) / (float) numTabs);
}

int ParvelinEditor::ChannelTabs::tabAt (float x, float y) const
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

void ParvelinEditor::ChannelTabs::mouseDown (const juce::MouseEvent& e)
{
    const int tab = tabAt (e.position.x, e.position.y);

    if (tab >= 0 && onSelect)
        onSelect (tab);

    if (tab >= 0 && e.mods.isPopupMenu() && onMenu)
        onMenu (tab);
}

void ParvelinEditor::ChannelTabs::paint (juce::Graphics& g)
{
    const int n = labels.size();

    if (n == 0)
        return;

    static const juce::Font font = Helmora::uiMedium (12.0f);
    g.setFont (font);

    const float w = tabWidth (n, (float) getWidth());
    const float h = (float) getHeight();

    for (int i = 0; i < n; ++i)
    {
        const float x = (float) i * (w + 4.0f);
        const bool sel = i == selected;
        const bool on = i < (int) loaded.size() && loaded[(size_t) i];

        g.setColour (sel ? Helmora::accentSoft : Helmora::surface);
        g.fillRoundedRectangle (x, 0.0f, w, h, 8.0f);
        g.setColour (sel ? Helmora::accent : Helmora::hairline);
        g.drawRoundedRectangle (x + 0.5f, 0.5f, std::max (0.0f, w - 1.0f), std::max (0.0f, h - 1.0f), 8.0f, 1.0f);

        g.setColour (! on                          ? Helmora::textTertiary
                     : i < (int) dotColours.size() ? dotColours[(size_t) i]
                                                   : Helmora::accent);
        g.fillEllipse (juce::Rectangle<float> (6.0f, 6.0f).withCentre ({ x + 12.0f, h / 2.0f }));

        g.setColour (sel ? Helmora::text : (on ? Helmora::textSecondary : Helmora::textTertiary));
        g.drawText (labels[i], juce::Rectangle<float> (x + 20.0f, 0.0f, std::max (0.0f, w - 26.0f), h),
                    juce::Justification::centredLeft, false);

        if (i < (int) levels.size() && levels[(size_t) i] > 0.004f)
        {
            g.setColour (Helmora::accent.withAlpha (0.85f));
            g.fillRect (x + 9.0f, h - 4.0f, (w - 18.0f) * levels[(size_t) i], 2.0f);
        }
    }
}

//==============================================================================
void ParvelinEditor::MeterPair::mouseDown (const juce::MouseEvent&)
{
    if (onClick)
        onClick();
}

float ParvelinEditor::MeterPair::yOfDb (juce::Rectangle<float> r, float db)
{
    return r.getBottom() - 1.0f - juce::jlimit (0.0f, 1.0f, (db + 60.0f) / 60.0f) * (r.getHeight() - 2.0f);
}

juce::String ParvelinEditor::MeterPair::peakText (float db)
{
    if (db <= -120.0f)
        return juce::String::fromUTF8 ("\xe2\x80\x94");

    const float rounded = std::round (db * 10.0f) / 10.0f;
    return (rounded > 0.0f ? "+" : "") + juce::String (rounded == 0.0f ? 0.0f : rounded, 1);
}

void ParvelinEditor::MeterPair::paint (juce::Graphics& g)
{
    const auto b = getLocalBounds().toFloat();
    const float captionHeight = std::min (b.getHeight(), 12.0f);
    const auto bars = b.withTrimmedBottom (captionHeight);
    const float cx = b.getX() + b.getWidth() / 2.0f;

    // The bars stand apart far enough for two-digit marks between them at a readable size.
    const juce::Rectangle<float> in (cx - 15.0f, bars.getY(), 7.0f, bars.getHeight());
    const juce::Rectangle<float> out (cx + 8.0f, bars.getY(), 7.0f, bars.getHeight());
    drawBar (g, in, inDb, false);
    drawBar (g, out, outDb, clip);

    static const juce::Font scaleFont = Helmora::ui (9.5f);
    g.setFont (scaleFont);

    // The scale between the bars, in dB below full scale, where the bars are tall enough to read it; a mark at the
    // top edge is drawn below it rather than cut.
    if (bars.getHeight() >= 60.0f)
    {
        for (const int level : { 0, -12, -24, -36, -48 })
        {
            const float top = std::max (bars.getY(), yOfDb (in, (float) level) - 5.5f);
            g.setColour (Helmora::textTertiary);
            g.drawText (juce::String (-level), juce::Rectangle<float> (cx - 7.0f, top, 14.0f, 11.0f),
                        juce::Justification::centred, false);
        }
    }

    // The held peak, a line across the output bar, while it stands above the floor.
    if (holdDb > -60.0f && out.getHeight() >= 6.0f)
    {
        g.setColour (Helmora::text.withAlpha (0.85f));
        g.fillRect (out.getX() + 1.0f, yOfDb (out, holdDb) - 0.5f, out.getWidth() - 2.0f, 1.0f);
    }

    // Each caption centred under its own bar, one apart from the other.
    static const juce::Font font = Helmora::ui (10.0f);
    g.setFont (font);
    g.setColour (Helmora::textTertiary);
    const float captionY = bars.getBottom() + 1.0f;
    g.drawText ("IN", juce::Rectangle<float> (in.getCentreX() - 11.0f, captionY, 22.0f, 11.0f),
                juce::Justification::centred, false);
    g.drawText ("OUT", juce::Rectangle<float> (out.getCentreX() - 11.0f, captionY, 22.0f, 11.0f),
                juce::Justification::centred, false);
}

void ParvelinEditor::MeterPair::drawBar (juce::Graphics& g, juce::Rectangle<float> r, float db, bool clip)
{
    g.setColour (Helmora::meterTrough);
    g.fillRoundedRectangle (r, 2.0f);
    g.setColour (Helmora::meterEdge);
    g.drawRoundedRectangle (r.reduced (0.5f), 2.0f, 1.0f);

    const float fill = r.getBottom() - 1.0f - yOfDb (r, db);

    if (fill > 0.5f)
    {
        g.setColour (Helmora::accent.withAlpha (0.9f));
        g.fillRoundedRectangle (r.getX() + 1.0f, r.getBottom() - 1.0f - fill, r.getWidth() - 2.0f, fill, 1.5f);
    }

    // A bar with no room for its cap shows none, rather than a cap over the captions.
    if (clip && r.getHeight() >= 6.0f)
    {
        g.setColour (Helmora::alert);
        g.fillRoundedRectangle (r.getX() + 1.0f, r.getY() + 1.0f, r.getWidth() - 2.0f, 4.0f, 1.5f);
    }
}
