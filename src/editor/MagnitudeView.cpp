#include "dsp/Measurement.h"
#include "editor/PlotAxes.h"
#include "editor/PlotView.h"
#include "look/Fonts.h"
#include "look/Palette.h"

#include <cmath>

namespace
{
constexpr double pi = 3.141592653589793238462643383279502884;

/** The EQ bands from 25 Hz to 20 kHz: a thin curve per band, a thick accent curve for their sum and a faint fill
    between the sum and 0 dB, over ± rangeDb or a range that fits them; with a measurement, the measurement and the
    predicted result over them. */
class MagnitudeView final : public PlotView
{
public:
    juce::String word() const override { return "MAG"; }
    std::string name() const override { return "magnitude"; }

    // The bands are drawn from their coefficients: the whole correction only predicts a measurement's result.
    bool needsChain (const PlotData& d) const override { return ! d.measuredHz.empty(); }
    bool offersRanges() const override { return true; }
    bool offersSmoothing (const PlotData& d) const override { return ! d.measuredHz.empty(); }

    double overlayValue (const PlotData&, const PlotData::Overlay& o, double hz) const override
    {
        if (! o.measuredHz.empty() && o.predictedDb.size() == o.measuredHz.size())
            return parvelin::Measurement::levelAt (o.measuredHz, o.predictedDb, hz) - o.measuredReference;

        const double played = o.chain.levelDbAt (hz);

        if (o.measuredHz.empty())
            return played;

        return parvelin::Measurement::levelAt (o.measuredHz, o.measuredDb, hz) - o.measuredReference + played;
    }

    ValueAxis valueAxis (const PlotData& d) const override
    {
        const double range = d.shownRangeDb();
        return { -range, range, true };
    }

    std::optional<PlotReadout> readoutAt (const PlotData& d, juce::Rectangle<float> p, float x) const override
    {
        PlotReadout r;
        r.view = this;
        r.hz = PlotAxes::frequencyOfX (p, x);
        r.db = d.impulse.has_value() ? d.impulse->levelDb (r.hz) : 0.0;
        double nearest = 0.0;

        for (size_t k = 0; k < d.bands.size(); ++k)
        {
            r.db += PlotAxes::levelOf (d.bands[k].coeffs, r.hz, d.sampleRate);
            const double distance = std::abs (std::log (r.hz / std::max (d.bands[k].fc, 1.0e-9)));

            if (r.band < 0 || distance < nearest)
            {
                r.band = (int) k;
                nearest = distance;
            }
        }

        r.value = r.db;

        if (! d.measuredHz.empty())
        {
            r.measuredDb = d.measuredAt (r.hz);
            r.predictedDb = d.predictedAt (r.hz);

            if (d.target.has_value())
                r.targetDb = d.target->levelAt (r.hz);
        }

        return r;
    }

    juce::String readoutText (const PlotReadout& r) const override
    {
        auto text = PlotAxes::frequencyText (r.hz) + "  " + PlotAxes::signedText (r.db, 1) + " dB";

        if (r.measuredDb.has_value() && r.predictedDb.has_value())
            text << "  measured " << juce::String (*r.measuredDb, 1) << "  predicted "
                 << juce::String (*r.predictedDb, 1);

        if (r.targetDb.has_value())
            text << "  target " << juce::String (*r.targetDb, 1);

        return text;
    }

    void paint (juce::Graphics& g, const PlotData& d, juce::Rectangle<float> p, juce::Rectangle<float> b,
                const std::optional<PlotReadout>& readout, float pointerX) const override
    {
        const double range = d.shownRangeDb();
        PlotAxes::drawFrequencyGrid (g, p, b);
        PlotAxes::drawLevelGrid (g, p, b, range);
        g.reduceClipRegion (p.getSmallestIntegerContainer());
        drawOverlays (g, d, p);

        std::vector<float> above, below;
        const int n = std::max (2, (int) p.getWidth());
        const double ratio = std::pow (800.0, 1.0 / (n - 1));
        std::vector<juce::Path> bandPaths (d.bands.size());
        juce::Path total;
        double f = 25.0;

        for (int i = 0; i < n; ++i, f *= ratio)
        {
            // The bands' levels straight from their coefficients, with the angle's powers shared among them.
            const double w = 2.0 * pi * f / d.sampleRate;
            const double c1 = std::cos (w), s1 = std::sin (w);
            const double c2 = 2.0 * c1 * c1 - 1.0, s2 = 2.0 * s1 * c1;
            const float x = p.getX() + (float) i;
            double sum = d.impulse.has_value() ? d.impulse->levelDb (f) : 0.0;

            for (size_t k = 0; k < d.bands.size(); ++k)
            {
                const auto& c = d.bands[k].coeffs;
                const double dr = 1.0 + c.a1 * c1 + c.a2 * c2, di = c.a1 * s1 + c.a2 * s2;
                const double den = dr * dr + di * di;
                double level = 0.0;

                if (den >= 1.0e-24)
                {
                    const double nr = c.b0 + c.b1 * c1 + c.b2 * c2, ni = c.b1 * s1 + c.b2 * s2;
                    level = 10.0 * std::log10 (std::max ((nr * nr + ni * ni) / den, 1.0e-24));
                }

                sum += level;

                if (i == 0)
                    bandPaths[k].startNewSubPath (x, PlotAxes::clampedY (p, level, range));
                else
                    bandPaths[k].lineTo (x, PlotAxes::clampedY (p, level, range));
            }

            if (i == 0)
                total.startNewSubPath (x, PlotAxes::clampedY (p, sum, range));
            else
                total.lineTo (x, PlotAxes::clampedY (p, sum, range));

            if (sum > range)
                above.push_back (x);
            else if (sum < -range)
                below.push_back (x);
        }

        const juce::PathStrokeType thin (1.0f, juce::PathStrokeType::curved, juce::PathStrokeType::butt);
        const juce::PathStrokeType shadow (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::butt);
        const int hovered = readout.has_value() ? readout->band : -1;

        for (size_t k = 0; k < d.bands.size(); ++k)
        {
            const bool lit = (int) k == hovered;
            g.setColour (juce::Colours::black.withAlpha (d.engaged ? 0.55f : 0.30f));
            g.strokePath (bandPaths[k], lit ? juce::PathStrokeType (3.0f) : shadow);
            g.setColour (d.bands[k].colour.withAlpha (lit ? 1.0f : (d.engaged ? 0.75f : 0.35f)));
            g.strokePath (bandPaths[k], lit ? juce::PathStrokeType (2.0f) : thin);
        }

        const auto totalColour = d.curveColour (overlaysChannels());
        const float zeroY = PlotAxes::yOfLevel (p, 0.0, range);

        auto fill = total;
        fill.lineTo (p.getRight(), zeroY);
        fill.lineTo (p.getX(), zeroY);
        fill.closeSubPath();
        g.setColour (totalColour.withAlpha (0.08f));
        g.fillPath (fill);
        PlotAxes::strokeWithShadow (g, total, totalColour, 2.0f);

        // Beyond the range the curve runs along the edge: marked there, so it never reads as a level.
        g.setColour (totalColour);
        PlotAxes::drawEdgeMarks (g, p, above, true);
        PlotAxes::drawEdgeMarks (g, p, below, false);

        if (! d.measuredHz.empty())
            paintMeasurement (g, d, p, range);

        if (readout.has_value())
            drawReadout (g, d, p, pointerX, *readout, PlotAxes::clampedY (p, readout->db, range));
    }

private:
    /** The measurement thin and quiet, the predicted result bright over it, the target dashed; where one runs past
        the range, marks on the edge as the correction has. */
    static void paintMeasurement (juce::Graphics& g, const PlotData& d, juce::Rectangle<float> p, double range)
    {
        const int n = std::max (2, (int) p.getWidth());
        const double ratio = std::pow (800.0, 1.0 / (n - 1));
        const double reference = d.measuredReference();
        juce::Path measuredPath, predictedPath, targetPath;
        std::vector<float> above, below;
        double hz = 25.0;

        const auto to = [&] (juce::Path& path, int i, float x, double level)
        {
            const float y = PlotAxes::clampedY (p, level, range);

            if (i == 0)
                path.startNewSubPath (x, y);
            else
                path.lineTo (x, y);
        };

        for (int i = 0; i < n; ++i, hz *= ratio)
        {
            const float x = p.getX() + (float) i;
            const double measured = d.measuredAt (hz) - reference;
            const double predicted = d.predictedAt (hz) - reference;
            to (measuredPath, i, x, measured);
            to (predictedPath, i, x, predicted);

            if (d.target.has_value())
                to (targetPath, i, x, d.target->levelAt (hz) - reference);

            if (std::max (measured, predicted) > range)
                above.push_back (x);
            else if (std::min (measured, predicted) < -range)
                below.push_back (x);
        }

        g.setColour (Helmora::textSecondary);
        g.strokePath (measuredPath,
                      juce::PathStrokeType (1.0f, juce::PathStrokeType::curved, juce::PathStrokeType::butt));

        if (d.target.has_value())
        {
            juce::Path dashed;
            const float dashes[] = { 5.0f, 4.0f };
            juce::PathStrokeType (1.5f).createDashedStroke (dashed, targetPath, dashes, 2);
            g.setColour (Helmora::targetCurve);
            g.fillPath (dashed);
        }

        const auto predictedColour = Helmora::text.withAlpha (d.engaged ? 1.0f : 0.5f);
        PlotAxes::strokeWithShadow (g, predictedPath, predictedColour, 2.0f);
        g.setColour (predictedColour.withAlpha (0.7f));
        PlotAxes::drawEdgeMarks (g, p, above, true);
        PlotAxes::drawEdgeMarks (g, p, below, false);
    }
};
} // namespace

const PlotView& magnitudeView()
{
    static const MagnitudeView view;
    return view;
}
