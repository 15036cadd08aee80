#include "editor/FrequencyView.h"

#include "editor/PlotAxes.h"
#include "look/Fonts.h"
#include "look/Palette.h"

#include <cmath>

std::optional<PlotReadout> FrequencyView::readoutAt (const PlotData& d, juce::Rectangle<float> p, float x) const
{
    if (! d.chain.has_value())
        return std::nullopt;

    PlotReadout r;
    r.view = this;
    r.hz = PlotAxes::frequencyOfX (p, x);
    r.value = valueOf (*d.chain, r.hz);
    return r;
}

void FrequencyView::paint (juce::Graphics& g, const PlotData& d, juce::Rectangle<float> p, juce::Rectangle<float> b,
                           const std::optional<PlotReadout>& readout, float pointerX) const
{
    double step = 1.0;
    const auto axis = axisWithStep (d, step);
    PlotAxes::drawFrequencyGrid (g, p, b);
    g.setFont (Helmora::ui (11.0f));

    for (double v = axis.low; v <= axis.high + step * 0.001; v += step)
    {
        const float y = axis.yOf (p, v);
        g.setColour (std::abs (v) < step * 0.001 ? Helmora::zeroDbLine : Helmora::hairline);
        g.fillRect (p.getX(), y - 0.5f, p.getWidth(), 1.0f);
        g.setColour (Helmora::textTertiary);
        g.drawText (axisLabel (v, step),
                    juce::Rectangle<float> (b.getX() + 2.0f, juce::jlimit (b.getY(), p.getBottom() - 14.0f, y - 7.0f),
                                            34.0f, 14.0f),
                    juce::Justification::centredRight, false);
    }

    g.reduceClipRegion (p.getSmallestIntegerContainer());
    drawOverlays (g, d, p);

    const int n = std::max (2, (int) p.getWidth());
    const double ratio = std::pow (800.0, 1.0 / (n - 1));

    if (measuredValue (d, 1000.0).has_value())
    {
        juce::Path measuredPath;
        double hz = 25.0, before = 0.0;

        for (int i = 0; i < n; ++i, hz *= ratio)
        {
            const double v = *measuredValue (d, hz);
            const float x = p.getX() + (float) i, y = axis.yOf (p, v);

            if (i == 0 || (wraps() && std::abs (v - before) > 180.0))
                measuredPath.startNewSubPath (x, y);
            else
                measuredPath.lineTo (x, y);

            before = v;
        }

        g.setColour (Helmora::textSecondary);
        g.strokePath (measuredPath,
                      juce::PathStrokeType (1.0f, juce::PathStrokeType::curved, juce::PathStrokeType::butt));
    }

    if (! d.chain.has_value())
        return;

    juce::Path curvePath;
    double f = 25.0;
    double previous = 0.0;

    for (int i = 0; i < n; ++i, f *= ratio)
    {
        const float x = p.getX() + (float) i;
        const double v = valueOf (*d.chain, f);
        const float y = axis.yOf (p, v);

        // A wrap of an angle from one edge to the other is a jump, not a line across the plot.
        if (i == 0 || (wraps() && std::abs (v - previous) > 180.0))
            curvePath.startNewSubPath (x, y);
        else
            curvePath.lineTo (x, y);

        previous = v;
    }

    if (const auto text = note (*d.chain); text.isNotEmpty())
    {
        g.setFont (Helmora::ui (10.0f));
        g.setColour (Helmora::textTertiary);
        g.drawText (text, p.withTrimmedLeft (8.0f).withHeight (16.0f).translated (0.0f, 4.0f),
                    juce::Justification::centredLeft, false);
    }

    PlotAxes::strokeWithShadow (g, curvePath, d.engaged ? Helmora::accent : Helmora::accentDim, 2.0f);

    if (readout.has_value())
        drawReadout (g, d, p, pointerX, *readout, std::nullopt);
}
