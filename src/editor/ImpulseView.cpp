#include "editor/TimeView.h"

namespace
{
/** The whole correction's impulse response as it plays. */
class ImpulseView final : public TimeView
{
public:
    juce::String word() const override { return "IMPULSE"; }
    std::string name() const override { return "impulse"; }

    std::vector<double> samplesOf (const std::vector<double>& impulse) const override { return impulse; }
    double restingValue (const std::vector<double>&) const override { return 0.0; }
};
} // namespace

const PlotView& impulseView()
{
    static const ImpulseView view;
    return view;
}
