#include "editor/PlotAxes.h"

#include "look/Fonts.h"
#include "look/Palette.h"

#include <algorithm>
#include <cmath>

const std::vector<int>& PlotAxes::freqPoints()
{
    static const std::vector<int> points { 25,   30,   40,   50,   60,   70,   80,    90,   100,  200,
                                           300,  400,  500,  600,  700,  800,  900,   1000, 2000, 3000,
                                           4000, 5000, 6000, 7000, 8000, 9000, 10000, 20000 };
    return points;
}

juce::Rectangle<float> PlotAxes::plotArea (juce::Rectangle<float> b)
{
    const float w = std::max (0.0f, std::max (0.0f, b.getWidth() - 2.0f) - 38.0f);
    const float h = std::max (0.0f, b.getHeight() - 2.0f - 18.0f - 2.0f * stripHeight - 4.0f);
    return { b.getX() + 39.0f, b.getY() + 3.0f + stripHeight, w, h };
}

juce::Rectangle<float> PlotAxes::topStrip (juce::Rectangle<float> b)
{
    const auto p = plotArea (b);
    return { p.getX(), b.getY() + 2.0f, p.getWidth() - 4.0f, stripHeight };
}

juce::Rectangle<float> PlotAxes::bottomStrip (juce::Rectangle<float> b)
{
    const auto p = plotArea (b);
    return { p.getX(), p.getBottom() + 18.0f, p.getWidth() - 4.0f, stripHeight };
}

float PlotAxes::xOfFrequency (juce::Rectangle<float> p, double hz)
{
    return p.getX() + p.getWidth() * (float) (std::log (hz / 25.0) / std::log (800.0));
}

double PlotAxes::frequencyOfX (juce::Rectangle<float> p, float x)
{
    return 25.0 * std::pow (800.0, (double) ((x - p.getX()) / p.getWidth()));
}

float PlotAxes::yOfLevel (juce::Rectangle<float> p, double db, double range)
{
    return p.getY() + p.getHeight() / 2.0f + (float) (db / -range) * (p.getHeight() / 2.0f);
}

float PlotAxes::clampedY (juce::Rectangle<float> p, double db, double range)
{
    const float y = db < -range ? p.getBottom() : yOfLevel (p, std::min (db, range), range);
    return juce::jlimit (p.getY(), p.getBottom(), y);
}

float PlotAxes::yOnAxis (juce::Rectangle<float> p, double v, double low, double high)
{
    const double t = high > low ? (v - low) / (high - low) : 0.5;
    return juce::jlimit (p.getY(), p.getBottom(), p.getBottom() - (float) t * p.getHeight());
}

double PlotAxes::levelOf (const parvelin::BiquadCoeffs& c, double hz, double rate)
{
    return parvelin::levelDb (&c, 1, hz, rate);
}

double PlotAxes::niceStep (double span)
{
    const double raw = std::max (span, 1.0e-9) / 6.0;
    const double power = std::pow (10.0, std::floor (std::log10 (raw)));

    for (const double m : { 1.0, 2.0, 5.0, 10.0 })
        if (m * power >= raw)
            return m * power;

    return 10.0 * power;
}

juce::String PlotAxes::signedText (double v, int decimals)
{
    const double rounded = std::round (v * std::pow (10.0, decimals)) / std::pow (10.0, decimals);
    return (rounded > 0.0 ? "+" : "") + juce::String (rounded == 0.0 ? 0.0 : rounded, decimals);
}

juce::String PlotAxes::frequencyText (double hzIn)
{
    const double digits = std::pow (10.0, std::floor (std::log10 (std::max (hzIn, 1.0))) - 2.0);
    const double hz = std::round (hzIn / digits) * digits;
    return hz >= 1000.0 ? juce::String (hz / 1000.0, hz >= 10000.0 ? 1 : 2) + " kHz"
                        : juce::String (hz, hz >= 100.0 ? 0 : 1) + " Hz";
}

void PlotAxes::drawFrequencyGrid (juce::Graphics& g, juce::Rectangle<float> p, juce::Rectangle<float> a)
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
}

void PlotAxes::drawLevelGrid (juce::Graphics& g, juce::Rectangle<float> p, juce::Rectangle<float> a, double range)
{
    const double step = range <= 3.0 ? 1.0 : range <= 6.0 ? 2.0 : range <= 12.0 ? 3.0 : range <= 24.0 ? 6.0 : 12.0;
    g.setFont (Helmora::ui (11.0f));

    for (int k = -(int) std::round (range / step) + 1; k < (int) std::round (range / step); ++k)
    {
        const int level = (int) std::round (k * step);
        const float y = yOfLevel (p, level, range);
        g.setColour (level == 0 ? Helmora::zeroDbLine : Helmora::hairline);
        g.fillRect (p.getX(), y - 0.5f, p.getWidth(), 1.0f);

        g.setColour (Helmora::textTertiary);
        g.drawText (juce::String (level) + "dB", juce::Rectangle<float> (a.getX() + 4.0f, y - 7.0f, 32.0f, 14.0f),
                    juce::Justification::centredRight, false);
    }
}

void PlotAxes::drawEdgeMarks (juce::Graphics& g, juce::Rectangle<float> p, const std::vector<float>& xs, bool top)
{
    float last = -1.0e9f;
    juce::Path marks;

    for (const float x : xs)
    {
        if (x - last < 9.0f)
            continue;

        last = x;
        const float y = top ? p.getY() + 1.0f : p.getBottom() - 1.0f;
        const float d = top ? 5.0f : -5.0f;
        marks.addTriangle (x - 3.5f, y + d, x + 3.5f, y + d, x, y);
    }

    g.fillPath (marks);
}

void PlotAxes::strokeWithShadow (juce::Graphics& g, const juce::Path& path, juce::Colour colour, float width)
{
    g.setColour (juce::Colours::black.withAlpha (0.65f));
    g.strokePath (path, juce::PathStrokeType (width + 2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::butt));
    g.setColour (colour);
    g.strokePath (path, juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::butt));
}
