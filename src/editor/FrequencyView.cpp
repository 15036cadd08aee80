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

    if (measuredValue (d, 1000.0).has_value())
    {
        const auto measuredPath =
            pathAlongFrequency (p, n, (float) (n - 1), axis, [&] (double hz) { return *measuredValue (d, hz); });
        g.setColour (Helmora::textSecondary);
        g.strokePath (measuredPath,
                      juce::PathStrokeType (1.0f, juce::PathStrokeType::curved, juce::PathStrokeType::butt));
    }

    if (! d.chain.has_value())
        return;

    const auto curvePath =
        pathAlongFrequency (p, n, (float) (n - 1), axis, [&] (double hz) { return valueOf (*d.chain, hz); });

    PlotAxes::strokeWithShadow (g, curvePath, d.curveColour (overlaysChannels()), 2.0f);

    if (readout.has_value())
        drawReadout (g, d, p, pointerX, *readout, std::nullopt);
}
