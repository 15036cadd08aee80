#include "editor/TimeView.h"

namespace
{
/** The whole correction's step response: the running sum of its impulse response. */
class StepView final : public TimeView
{
public:
    juce::String word() const override { return "STEP"; }
    std::string name() const override { return "step"; }

    std::vector<double> samplesOf (const std::vector<double>& impulse) const override
    {
        std::vector<double> sum (impulse.size());
        double running = 0.0;

        for (size_t i = 0; i < sum.size(); ++i)
            sum[i] = running += impulse[i];

        return sum;
    }

    double restingValue (const std::vector<double>& samples) const override
    {
        return samples.empty() ? 0.0 : samples.back();
    }
};
} // namespace

const PlotView& stepView()
{
    static const StepView view;
    return view;
}
