#include "editor/FrequencyView.h"
#include "editor/PlotAxes.h"

#include <cmath>

namespace
{
/** The whole correction's group delay in ms, on an axis that holds it (and every overlaid channel's). */
class GroupDelayView final : public FrequencyView
{
public:
    juce::String word() const override { return "DELAY"; }
    std::string name() const override { return "delay"; }

    double valueOf (const parvelin::CorrectionChain& c, double hz) const override
    {
        return c.groupDelayAt (hz) * 1000.0;
    }

    ValueAxis axisWithStep (const PlotData& d, double& step) const override
    {
        double low = 0.0, high = 1.0;

        if (d.chain.has_value())
        {
            low = high = valueOf (*d.chain, 25.0);

            for (int i = 1; i < 160; ++i)
            {
                const double hz = 25.0 * std::pow (800.0, i / 159.0);
                const double ms = valueOf (*d.chain, hz);
                low = std::min (low, ms);
                high = std::max (high, ms);

                if (d.overlayAll)
                    for (const auto& o : d.overlays)
                    {
                        const double other = valueOf (o.chain, hz);
                        low = std::min (low, other);
                        high = std::max (high, other);
                    }
            }
        }

        // At least a millisecond shown, 0 ms in view when the delays are short.
        low = std::min (low, 0.0);
        high = std::max (high, low + 1.0);
        step = PlotAxes::niceStep (high - low);
        return { std::floor (low / step) * step, std::ceil (high / step + 0.25) * step, false };
    }

    juce::String axisLabel (double v, double step) const override
    {
        return juce::String (v, step < 1.0 ? 1 : 0) + "ms";
    }

    juce::String readoutText (const PlotReadout& r) const override
    {
        return PlotAxes::frequencyText (r.hz) + "  " + juce::String (std::abs (r.value) < 0.005 ? 0.0 : r.value, 2)
               + " ms";
    }
};
} // namespace

const PlotView& groupDelayView()
{
    static const GroupDelayView view;
    return view;
}
