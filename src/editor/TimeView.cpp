#include "editor/TimeView.h"

#include "editor/PlotAxes.h"
#include "look/Fonts.h"
#include "look/Palette.h"

#include <cmath>

namespace
{
double peakOf (const std::vector<double>& samples)
{
    double peak = 1.0e-9;

    for (const double v : samples)
        peak = std::max (peak, std::abs (v));

    return peak;
}
} // namespace

double TimeView::shownMs (const PlotData& d)
{
    // As far as the response is heard: past its last sample within 60 dB of its peak, rounded up.
    if (d.impulseSamples.empty() || ! d.chain.has_value())
        return 10.0;

    double peak = 0.0;
    for (const double v : d.impulseSamples)
        peak = std::max (peak, std::abs (v));

    size_t last = 0;
    for (size_t i = 0; i < d.impulseSamples.size(); ++i)
        if (std::abs (d.impulseSamples[i]) > peak * 1.0e-3)
            last = i;

    const double ms = (double) (last + 1) * 1000.0 / d.chain->sampleRate * 1.15;
    const double step = PlotAxes::niceStep (std::max (ms, 2.0));
    return std::ceil (std::max (ms, 2.0) / step) * step;
}

std::pair<double, double> TimeView::windowMs (const PlotData& d)
{
    if (d.timeWindow.has_value() && d.timeWindow->second > d.timeWindow->first)
        return *d.timeWindow;

    return { 0.0, shownMs (d) };
}

PlotView::ValueAxis TimeView::valueAxis (const PlotData& d) const
{
    return axisOf (samplesOf (d.impulseSamples));
}

PlotView::ValueAxis TimeView::axisOf (const std::vector<double>& samples)
{
    // A little room above and below the peak, to a whole step of the value's grid.
    const double peak = peakOf (samples) * 1.1;
    const double step = PlotAxes::niceStep (2.0 * peak);
    const double limit = std::ceil (peak / step) * step;
    return { -limit, limit, false };
}

std::optional<PlotReadout> TimeView::readoutAt (const PlotData& d, juce::Rectangle<float> p, float x) const
{
    const auto samples = samplesOf (d.impulseSamples);

    if (samples.empty() || ! d.chain.has_value())
        return std::nullopt;

    PlotReadout r;
    r.view = this;
    r.hz = PlotAxes::frequencyOfX (p, x);
    const auto [from, to] = windowMs (d);
    r.ms = from + (double) ((x - p.getX()) / p.getWidth()) * (to - from);
    const auto i =
        (size_t) juce::jlimit (0, (int) samples.size() - 1, (int) std::round (r.ms * 0.001 * d.chain->sampleRate));
    r.value = samples[i];
    return r;
}

juce::String TimeView::readoutText (const PlotReadout& r) const
{
    return juce::String (r.ms, r.ms < 10.0 ? 2 : 1) + " ms  " + PlotAxes::signedText (r.value, 3);
}

void TimeView::paint (juce::Graphics& g, const PlotData& d, juce::Rectangle<float> p, juce::Rectangle<float> b,
                      const std::optional<PlotReadout>& readout, float pointerX) const
{
    const auto samples = samplesOf (d.impulseSamples);
    const auto [from, to] = windowMs (d);
    const double span = to - from;
    const auto axis = axisOf (samples);
    g.setFont (Helmora::ui (11.0f));

    // Time along the bottom, in ms, and the value's grid, each in steps of 1, 2 or 5.
    const double step = PlotAxes::niceStep (span);

    for (double t = std::ceil (from / step - 1.0e-9) * step; t <= to + step * 0.001; t += step)
    {
        const float x = p.getX() + p.getWidth() * (float) ((t - from) / span);
        g.setColour (Helmora::hairline);
        g.fillRect (x - 0.5f, p.getY(), 1.0f, p.getHeight());
        g.setColour (Helmora::textTertiary);
        const float boxX = juce::jlimit (b.getX() + 4.0f, b.getRight() - 52.0f, x - 24.0f);
        g.drawText (juce::String (std::abs (t) < step * 1.0e-6 ? 0.0 : t, step < 0.1   ? 2
                                                                          : step < 1.0 ? 1
                                                                                       : 0)
                        + "ms",
                    juce::Rectangle<float> (boxX, p.getBottom() + 2.0f, 48.0f, 14.0f), juce::Justification::centred,
                    false);
    }

    const double valueStep = PlotAxes::niceStep (axis.high - axis.low);
    const int decimals = juce::jlimit (0, 4, (int) std::ceil (-std::log10 (valueStep) - 1.0e-9));

    for (double v = axis.low; v <= axis.high + valueStep * 0.001; v += valueStep)
    {
        const bool zero = std::abs (v) < valueStep * 0.001;
        const float y = axis.yOf (p, zero ? 0.0 : v);
        g.setColour (zero ? Helmora::zeroDbLine : Helmora::hairline);
        g.fillRect (p.getX(), y - 0.5f, p.getWidth(), 1.0f);
        g.setColour (Helmora::textTertiary);
        g.drawText (zero ? juce::String ("0") : PlotAxes::signedText (v, decimals),
                    juce::Rectangle<float> (b.getX() + 2.0f, y - 7.0f, 34.0f, 14.0f), juce::Justification::centredRight,
                    false);
    }

    g.reduceClipRegion (p.getSmallestIntegerContainer());

    if (samples.empty() || ! d.chain.has_value())
        return;

    // Each pixel column shows the span of the samples under it, so that no spike is lost between columns.
    const int n = std::max (2, (int) p.getWidth());
    const double samplesPerPixel = span * 0.001 * d.chain->sampleRate / n;
    const double firstSample = from * 0.001 * d.chain->sampleRate;
    juce::Path trace;

    for (int i = 0; i < n; ++i)
    {
        const auto first = (size_t) std::max (0.0, firstSample + i * samplesPerPixel);
        const auto last = std::max (first + 1, (size_t) std::max (0.0, firstSample + (i + 1) * samplesPerPixel));
        const float x = p.getX() + (float) i;

        if (first >= samples.size())
        {
            trace.lineTo (x, axis.yOf (p, restingValue (samples)));
            continue;
        }

        double lo = samples[first], hi = samples[first];

        for (size_t k = first; k < std::min (last, samples.size()); ++k)
        {
            lo = std::min (lo, samples[k]);
            hi = std::max (hi, samples[k]);
        }

        if (i == 0)
            trace.startNewSubPath (x, axis.yOf (p, lo));
        else
            trace.lineTo (x, axis.yOf (p, lo));

        if (hi != lo)
            trace.lineTo (x, axis.yOf (p, hi));
    }

    g.setColour (d.engaged ? Helmora::accent : Helmora::accentDim);
    g.strokePath (trace, juce::PathStrokeType (1.5f, juce::PathStrokeType::curved, juce::PathStrokeType::butt));

    if (readout.has_value())
        drawReadout (g, d, p, pointerX, *readout, std::nullopt);
}
