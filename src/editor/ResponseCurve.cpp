#include "editor/ResponseCurve.h"

#include "look/Fonts.h"
#include "look/Palette.h"

#include <cmath>

namespace
{
constexpr double pi = 3.141592653589793238462643383279502884;

/** Level to y, clamped into the plot: below -24 dB sits on the bottom edge, above +24 dB on the top edge. */
float clampedY (juce::Rectangle<float> p, double db)
{
    const float y = db < -24.0 ? p.getBottom() : ResponseCurve::yOfLevel (p, std::min (db, 24.0));
    return juce::jlimit (p.getY(), p.getBottom(), y);
}
} // namespace

const std::vector<int>& ResponseCurve::freqPoints()
{
    static const std::vector<int> points { 25,   30,   40,   50,   60,   70,   80,    90,   100,  200,
                                           300,  400,  500,  600,  700,  800,  900,   1000, 2000, 3000,
                                           4000, 5000, 6000, 7000, 8000, 9000, 10000, 20000 };
    return points;
}

juce::Rectangle<float> ResponseCurve::plotArea (juce::Rectangle<float> b)
{
    const float w = std::max (0.0f, std::max (0.0f, b.getWidth() - 2.0f) - 38.0f);
    const float h = std::max (0.0f, std::max (0.0f, b.getHeight() - 2.0f) - 18.0f);
    return { b.getX() + 39.0f, b.getY() + 1.0f, w, h };
}

float ResponseCurve::xOfFrequency (juce::Rectangle<float> p, double hz)
{
    return p.getX() + p.getWidth() * (float) (std::log (hz / 25.0) / std::log (800.0));
}

double ResponseCurve::frequencyOfX (juce::Rectangle<float> p, float x)
{
    return 25.0 * std::pow (800.0, (double) ((x - p.getX()) / p.getWidth()));
}

double ResponseCurve::levelOf (const parvelin::BiquadCoeffs& c, double hz, double rate)
{
    return parvelin::levelDb (&c, 1, hz, rate);
}

std::optional<ResponseCurve::Readout> ResponseCurve::readoutAt (float x) const
{
    const auto p = plotArea (getLocalBounds().toFloat());

    if (p.getWidth() <= 0.0f || x < p.getX() || x > p.getRight())
        return std::nullopt;

    Readout r;
    r.hz = frequencyOfX (p, x);
    r.db = impulse.has_value() ? impulse->levelDb (r.hz) : 0.0;
    double nearest = 0.0;

    for (size_t k = 0; k < bands.size(); ++k)
    {
        r.db += levelOf (bands[k].coeffs, r.hz, sampleRate);
        const double distance = std::abs (std::log (r.hz / std::max (bands[k].fc, 1.0e-9)));

        if (r.band < 0 || distance < nearest)
        {
            r.band = (int) k;
            nearest = distance;
        }
    }

    return r;
}

juce::String ResponseCurve::readoutText (const Readout& r)
{
    // Three figures of frequency, as the grid reads; a level that rounds to zero reads 0.0, not -0.0.
    const double digits = std::pow (10.0, std::floor (std::log10 (std::max (r.hz, 1.0))) - 2.0);
    const double hz = std::round (r.hz / digits) * digits;
    const double db = std::round (r.db * 10.0) / 10.0;
    const auto freq = hz >= 1000.0 ? juce::String (hz / 1000.0, hz >= 10000.0 ? 1 : 2) + " kHz"
                                   : juce::String (hz, hz >= 100.0 ? 0 : 1) + " Hz";
    return freq + "  " + (db > 0.0 ? "+" : "") + juce::String (db == 0.0 ? 0.0 : db, 1) + " dB";
}

void ResponseCurve::setPointer (std::optional<float> x)
{
    const auto readout = x.has_value() ? readoutAt (*x) : std::nullopt;
    pointerAt = readout.has_value() ? x : std::nullopt;
    repaint();

    const int band = readout.has_value() ? readout->band : -1;

    if (band != hoveredBand)
    {
        hoveredBand = band;

        if (onHoverBand)
            onHoverBand (band);
    }
}

void ResponseCurve::mouseMove (const juce::MouseEvent& e)
{
    setPointer (e.position.x);
}

void ResponseCurve::mouseExit (const juce::MouseEvent&)
{
    setPointer (std::nullopt);
}

float ResponseCurve::yOfLevel (juce::Rectangle<float> p, double db)
{
    return p.getY() + p.getHeight() / 2.0f + (float) (db / -24.0) * (p.getHeight() / 2.0f);
}

void ResponseCurve::paint (juce::Graphics& g)
{
    const auto b = getLocalBounds().toFloat();
    g.setColour (Helmora::surface);
    g.fillRoundedRectangle (b, 12.0f);
    g.setColour (Helmora::hairline);
    g.drawRoundedRectangle (b.reduced (0.5f), 12.0f, 1.0f);

    const auto p = plotArea (b);
    drawGrid (g, p, b);

    juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (p.getSmallestIntegerContainer());

    const int n = std::max (2, (int) p.getWidth());
    const double ratio = std::pow (800.0, 1.0 / (n - 1));
    std::vector<juce::Path> bandPaths (bands.size());
    juce::Path total;
    double f = 25.0;

    for (int i = 0; i < n; ++i, f *= ratio)
    {
        const double w = 2.0 * pi * f / sampleRate;
        const double c1 = std::cos (w), s1 = std::sin (w);
        const double c2 = 2.0 * c1 * c1 - 1.0, s2 = 2.0 * s1 * c1;
        const float x = p.getX() + (float) i;
        double sum = impulse.has_value() ? impulse->levelDb (f) : 0.0;

        for (size_t k = 0; k < bands.size(); ++k)
        {
            const auto& c = bands[k].coeffs;
            const double dr = 1.0 + c.a1 * c1 + c.a2 * c2, di = c.a1 * s1 + c.a2 * s2;
            const double den = dr * dr + di * di;
            double level = 0.0;

            if (den >= 1.0e-24)
            {
                const double nr = c.b0 + c.b1 * c1 + c.b2 * c2, ni = c.b1 * s1 + c.b2 * s2;
                level = 10.0 * std::log10 (std::max ((nr * nr + ni * ni) / den, 1.0e-24));
            }

            sum += level;

            if (i == 0)
                bandPaths[k].startNewSubPath (x, clampedY (p, level));
            else
                bandPaths[k].lineTo (x, clampedY (p, level));
        }

        if (i == 0)
            total.startNewSubPath (x, clampedY (p, sum));
        else
            total.lineTo (x, clampedY (p, sum));
    }

    const juce::PathStrokeType thin (1.0f, juce::PathStrokeType::curved, juce::PathStrokeType::butt);
    const juce::PathStrokeType shadow (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::butt);

    const auto readout = pointerAt.has_value() ? readoutAt (*pointerAt) : std::nullopt;
    const int hovered = readout.has_value() ? readout->band : -1;

    for (size_t k = 0; k < bands.size(); ++k)
    {
        const bool lit = (int) k == hovered;
        g.setColour (juce::Colours::black.withAlpha (engaged ? 0.55f : 0.30f));
        g.strokePath (bandPaths[k], lit ? juce::PathStrokeType (3.0f) : shadow);
        g.setColour (bands[k].colour.withAlpha (lit ? 1.0f : (engaged ? 0.75f : 0.35f)));
        g.strokePath (bandPaths[k], lit ? juce::PathStrokeType (2.0f) : thin);
    }

    const auto totalColour = engaged ? Helmora::accent : Helmora::accentDim;
    const float zeroY = yOfLevel (p, 0.0);

    auto fill = total;
    fill.lineTo (p.getRight(), zeroY);
    fill.lineTo (p.getX(), zeroY);
    fill.closeSubPath();
    g.setColour (totalColour.withAlpha (0.08f));
    g.fillPath (fill);

    g.setColour (juce::Colours::black.withAlpha (0.65f));
    g.strokePath (total, juce::PathStrokeType (4.0f, juce::PathStrokeType::curved, juce::PathStrokeType::butt));
    g.setColour (totalColour);
    g.strokePath (total, shadow);

    if (readout.has_value())
        drawReadout (g, p, *pointerAt, *readout);
}

void ResponseCurve::drawReadout (juce::Graphics& g, juce::Rectangle<float> p, float pointerX, const Readout& r) const
{
    g.setColour (Helmora::hairlineStrong);
    g.fillRect (pointerX - 0.5f, p.getY(), 1.0f, p.getHeight());

    const float y = clampedY (p, r.db);
    g.setColour (engaged ? Helmora::accent : Helmora::accentDim);
    g.fillEllipse (pointerX - 3.0f, y - 3.0f, 6.0f, 6.0f);

    // The read-out sits at the top of the plot, beside the line, on whichever side has room.
    const auto text = readoutText (r);
    const auto font = Helmora::uiMedium (12.0f);
#if JUCE_MAJOR_VERSION >= 8
    const float width = juce::GlyphArrangement::getStringWidth (font, text) + 16.0f;
#else
    const float width = font.getStringWidthFloat (text) + 16.0f;
#endif
    const float x = pointerX + 8.0f + width <= p.getRight() ? pointerX + 8.0f : pointerX - 8.0f - width;
    const juce::Rectangle<float> box (x, p.getY() + 6.0f, width, 20.0f);

    g.setColour (Helmora::menuBackground.withAlpha (0.92f));
    g.fillRoundedRectangle (box, 6.0f);
    g.setColour (Helmora::hairlineStrong);
    g.drawRoundedRectangle (box.reduced (0.5f), 6.0f, 1.0f);
    g.setFont (font);
    g.setColour (Helmora::text);
    g.drawText (text, box, juce::Justification::centred, false);
}

void ResponseCurve::drawGrid (juce::Graphics& g, juce::Rectangle<float> p, juce::Rectangle<float> a) const
{
    g.setFont (Helmora::ui (11.0f));
    const auto labels = a.withTrimmedLeft (4.0f).withTrimmedRight (4.0f);

    for (const int f : freqPoints())
    {
        const float x = xOfFrequency (p, f);
        g.setColour (Helmora::hairline);
        g.fillRect (x - 0.5f, p.getY(), 1.0f, p.getHeight());

        const auto firstDigit = juce::String (f)[0];

        if (firstDigit != '1' && firstDigit != '2' && firstDigit != '5')
            continue;

        const auto text = f < 1000 ? juce::String (f) + "Hz" : juce::String (f / 1000) + "kHz";
        const float boxX =
            juce::jlimit (labels.getX(), labels.getX() + std::max (0.0f, labels.getWidth() - 48.0f), x - 24.0f);
        const float boxY = juce::jlimit (labels.getY(), labels.getY() + std::max (0.0f, labels.getHeight() - 14.0f),
                                         p.getBottom() + 2.0f);
        g.setColour (Helmora::textTertiary);
        g.drawText (text,
                    juce::Rectangle<float> (boxX, boxY, std::min (48.0f, labels.getWidth()),
                                            std::min (14.0f, labels.getHeight())),
                    juce::Justification::centred, false);
    }

    for (const int level : { -18, -12, -6, 0, 6, 12, 18 })
    {
        const float y = yOfLevel (p, level);
        g.setColour (level == 0 ? Helmora::zeroDbLine : Helmora::hairline);
        g.fillRect (p.getX(), y - 0.5f, p.getWidth(), 1.0f);

        g.setColour (Helmora::textTertiary);
        g.drawText (juce::String (level) + "dB", juce::Rectangle<float> (a.getX() + 4.0f, y - 7.0f, 32.0f, 14.0f),
                    juce::Justification::centredRight, false);
    }
}
