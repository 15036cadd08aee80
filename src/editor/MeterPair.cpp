#include "editor/MeterPair.h"

#include "look/Fonts.h"
#include "look/Palette.h"

namespace parvelin
{
void MeterPair::mouseDown (const juce::MouseEvent&)
{
    if (onClick)
        onClick();
}

float MeterPair::yOfDb (juce::Rectangle<float> r, float db)
{
    return r.getBottom() - 1.0f - juce::jlimit (0.0f, 1.0f, (db + 60.0f) / 60.0f) * (r.getHeight() - 2.0f);
}

juce::String MeterPair::peakText (float db)
{
    if (db <= -120.0f)
        return juce::String::fromUTF8 ("\xe2\x80\x94");

    const float rounded = std::round (db * 10.0f) / 10.0f;
    return (rounded > 0.0f ? "+" : "") + juce::String (rounded == 0.0f ? 0.0f : rounded, 1);
}

void MeterPair::paint (juce::Graphics& g)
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

    // The scale between the bars in dBFS, signed, with its unit at its foot, where the bars are tall enough to read
    // it; a mark at the top edge is drawn below it rather than cut.
    if (bars.getHeight() >= 60.0f)
    {
        g.setColour (Helmora::textTertiary);

        for (const int level : { 0, -12, -24, -36, -48 })
        {
            const float top = std::max (bars.getY(), yOfDb (in, (float) level) - 5.5f);
            g.drawFittedText (level == 0 ? juce::String ("0")
                                         : juce::String::fromUTF8 ("\xe2\x88\x92") + juce::String (-level),
                              juce::Rectangle<float> (cx - 8.0f, top, 16.0f, 11.0f).toNearestInt(),
                              juce::Justification::centred, 1, 0.8f);
        }

        g.drawFittedText ("dB",
                          juce::Rectangle<float> (cx - 8.0f, bars.getBottom() - 11.0f, 16.0f, 11.0f).toNearestInt(),
                          juce::Justification::centred, 1, 0.8f);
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

void MeterPair::drawBar (juce::Graphics& g, juce::Rectangle<float> r, float db, bool clip)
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
} // namespace parvelin
