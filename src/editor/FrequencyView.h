#pragma once

#include "editor/PlotView.h"

/** A view of the whole correction against frequency on a linear axis of its own (the phase, the group delay): the
    magnitude's frequency grid, the view's value grid, and one accent curve. */
class FrequencyView : public PlotView
{
public:
    /** The value plotted at a frequency, for the selected channel's chain or an overlaid one's. */
    virtual double valueOf (const parvelin::CorrectionChain&, double hz) const = 0;

    /** The value grid's label: "90°", "1.5ms". */
    virtual juce::String axisLabel (double value, double step) const = 0;

    /** What the view shows of the measurement at a frequency, drawn thin and grey under the correction; none where
        the view shows none of it. */
    virtual std::optional<double> measuredValue (const PlotData&, double) const { return std::nullopt; }

    /** A line of what the view leaves out, in the legend's place above the plot; empty for none. */
    virtual juce::String note (const parvelin::CorrectionChain&) const { return {}; }

    juce::String legendNote (const PlotData& d) const override
    {
        return d.chain.has_value() ? note (*d.chain) : juce::String();
    }

    /** The axis the view's grid is drawn on, with its step. */
    virtual ValueAxis axisWithStep (const PlotData&, double& step) const = 0;

    ValueAxis valueAxis (const PlotData& d) const override
    {
        double step = 1.0;
        return axisWithStep (d, step);
    }

    double overlayValue (const PlotData&, const PlotData::Overlay& o, double hz) const override
    {
        return valueOf (o.chain, hz);
    }

    std::optional<PlotReadout> readoutAt (const PlotData&, juce::Rectangle<float> plot, float x) const override;

    void paint (juce::Graphics&, const PlotData&, juce::Rectangle<float> plot, juce::Rectangle<float> area,
                const std::optional<PlotReadout>& pointer, float pointerX) const override;
};
