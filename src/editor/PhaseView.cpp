#include "dsp/Measurement.h"
#include "editor/FrequencyView.h"
#include "editor/PlotAxes.h"

#include <cmath>

namespace
{
constexpr double pi = 3.141592653589793238462643383279502884;

/** The whole correction's phase from -180° to 180°, with its whole-sample and bulk delay taken out. */
class PhaseView final : public FrequencyView
{
public:
    juce::String word() const override { return "PHASE"; }
    std::string name() const override { return "phase"; }

    static double delayOf (const parvelin::CorrectionChain& c)
    {
        return c.delaySamples + (c.response != nullptr ? c.response->bulkDelay : 0.0);
    }

    double valueOf (const parvelin::CorrectionChain& c, double hz) const override
    {
        // The bulk of the delay turns the phase many times over and is read on the delay view: it is taken out here.
        const auto h = c.at (hz) * std::polar (1.0, 2.0 * pi * hz * delayOf (c) / c.sampleRate);
        const double d = std::arg (h) * 180.0 / pi;
        return d <= -180.0 ? d + 360.0 : d;
    }

    ValueAxis axisWithStep (const PlotData&, double& step) const override
    {
        step = 90.0;
        return { -180.0, 180.0, false };
    }

    juce::String axisLabel (double v, double) const override
    {
        return juce::String ((int) std::round (v)) + juce::String::fromUTF8 ("\xc2\xb0");
    }

    // The measured phase as the file gives it: its delay is the room's, and stays.
    std::optional<double> measuredValue (const PlotData& d, double hz) const override
    {
        if (d.measuredPhaseDegrees.empty() || d.measuredPhaseDegrees.size() != d.measuredHz.size())
            return std::nullopt;

        const double v = parvelin::Measurement::phaseAt (d.measuredHz, d.measuredPhaseDegrees, hz);
        return v - 360.0 * std::round (v / 360.0);
    }

    // Say what was taken out, so that the phase is not read as the whole story.
    juce::String note (const parvelin::CorrectionChain& c) const override
    {
        const double delay = delayOf (c);
        return delay != 0.0 ? juce::String (delay * 1000.0 / c.sampleRate, 2) + " ms of delay taken out"
                            : juce::String();
    }

    juce::String readoutText (const PlotReadout& r) const override
    {
        return PlotAxes::frequencyText (r.hz) + "  " + PlotAxes::signedText (r.value, 0)
               + juce::String::fromUTF8 ("\xc2\xb0");
    }

protected:
    bool wraps() const override { return true; }
};
} // namespace

const PlotView& phaseView()
{
    static const PhaseView view;
    return view;
}
