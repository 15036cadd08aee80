#pragma once

#include "editor/PlotView.h"

/** A view of the correction's impulse response against time, from 0 to as far as it is heard: what it plots of the
    response (the response itself, its running sum) is the view's own. */
class TimeView : public PlotView
{
public:
    /** What the view plots, sample by sample, from the chain's impulse response. */
    virtual std::vector<double> samplesOf (const std::vector<double>& impulse) const = 0;

    /** What the curve rests at past the last sample computed. */
    virtual double restingValue (const std::vector<double>& samples) const = 0;

    bool needsImpulse() const override { return true; }
    bool overlaysChannels() const override { return false; }

    ValueAxis valueAxis (const PlotData&) const override;
    std::optional<PlotReadout> readoutAt (const PlotData&, juce::Rectangle<float> plot, float x) const override;

    /** "1.50 ms  -1.000". */
    juce::String readoutText (const PlotReadout&) const override;

    void paint (juce::Graphics&, const PlotData&, juce::Rectangle<float> plot, juce::Rectangle<float> area,
                const std::optional<PlotReadout>& pointer, float pointerX) const override;

    /** The axis a view's samples are drawn on. */
    static ValueAxis axisOf (const std::vector<double>& samples);

    /** The span the view fits in ms: as far as the response is heard, rounded up. */
    static double shownMs (const PlotData&);

    /** The window of time shown, in ms: the one the user zoomed and panned to (PlotData::timeWindow), else the fit
        (from 0 as far as the response is heard). */
    static std::pair<double, double> windowMs (const PlotData&);

    bool zoomsInTime() const override { return true; }
    std::pair<double, double> timeShownMs (const PlotData& d) const override { return windowMs (d); }
    double timeFitMs (const PlotData& d) const override { return shownMs (d); }
};
