#include "editor/PlotView.h"

#include "dsp/Measurement.h"
#include "editor/PlotAxes.h"
#include "look/Fonts.h"
#include "look/Palette.h"
#include "plugin/Aim.h"

#include <algorithm>
#include <cmath>

// Each view's one object, defined in its own file.
#define PARVELIN_PLOT_VIEWS(X) X (magnitudeView) X (phaseView) X (groupDelayView) X (impulseView) X (stepView)

#define PARVELIN_DECLARE_VIEW(view) const PlotView& view();
PARVELIN_PLOT_VIEWS (PARVELIN_DECLARE_VIEW)
#undef PARVELIN_DECLARE_VIEW

const std::vector<const PlotView*>& PlotView::all()
{
#define PARVELIN_LIST_VIEW(view) &view(),
    static const std::vector<const PlotView*> views { PARVELIN_PLOT_VIEWS (PARVELIN_LIST_VIEW) };
#undef PARVELIN_LIST_VIEW
    return views;
}

const PlotView* PlotView::named (const std::string& name)
{
    for (const auto* v : all())
        if (v->name() == name)
            return v;

    return nullptr;
}

double PlotView::overlayValue (const PlotData&, const PlotData::Overlay&, double) const
{
    return 0.0;
}

float PlotView::ValueAxis::yOf (juce::Rectangle<float> p, double value) const
{
    return level ? PlotAxes::clampedY (p, value, high) : PlotAxes::yOnAxis (p, value, low, high);
}

juce::Path PlotView::pathAlongFrequency (juce::Rectangle<float> p, int n, float width, const ValueAxis& axis,
                                         const std::function<double (double)>& valueAt) const
{
    const double ratio = std::pow (800.0, 1.0 / (n - 1));
    juce::Path path;
    double hz = 25.0, previous = 0.0;

    for (int i = 0; i < n; ++i, hz *= ratio)
    {
        const float x = p.getX() + width * (float) i / (float) (n - 1);
        const double v = valueAt (hz);
        const float y = axis.yOf (p, v);

        if (i == 0 || (wraps() && std::abs (v - previous) > 180.0))
            path.startNewSubPath (x, y);
        else
            path.lineTo (x, y);

        previous = v;
    }

    return path;
}

void PlotView::drawOverlays (juce::Graphics& g, const PlotData& d, juce::Rectangle<float> p) const
{
    if (! d.overlayAll || d.overlays.empty() || ! overlaysChannels())
        return;

    const auto axis = valueAxis (d);

    for (const auto& o : d.overlays)
    {
        const auto path = pathAlongFrequency (p, std::max (2, (int) p.getWidth() / 2), p.getWidth(), axis,
                                              [&] (double hz) { return overlayValue (d, o, hz); });
        g.setColour (o.colour.withAlpha (d.engaged ? 0.6f : 0.3f));

        // Channels 9 to 16 share the first eight's colours, dashed.
        if (o.channel >= 8)
        {
            juce::Path dashed;
            const float dashes[] = { 6.0f, 3.0f };
            juce::PathStrokeType (1.5f).createDashedStroke (dashed, path, dashes, 2);
            g.fillPath (dashed);
        }
        else
        {
            g.strokePath (path, juce::PathStrokeType (1.5f, juce::PathStrokeType::curved, juce::PathStrokeType::butt));
        }
    }
}

void PlotView::drawReadout (juce::Graphics& g, const PlotData& d, juce::Rectangle<float> p, float pointerX,
                            const PlotReadout&, std::optional<float> markY) const
{
    g.setColour (Helmora::hairlineStrong);
    g.fillRect (pointerX - 0.5f, p.getY(), 1.0f, p.getHeight());

    if (markY.has_value())
    {
        g.setColour (d.engaged ? Helmora::accent : Helmora::accentDim);
        g.fillEllipse (pointerX - 3.0f, *markY - 3.0f, 6.0f, 6.0f);
    }
}

/** The average level over the band where a room's response is least its own: 200 Hz to 2 kHz, on a log axis. */
double PlotData::referenceOf (const std::vector<double>& hzs, const std::vector<double>& dbs)
{
    double sum = 0.0;
    const int n = 64;

    for (int i = 0; i < n; ++i)
        sum += parvelin::Measurement::levelAt (hzs, dbs, 200.0 * std::pow (10.0, (double) i / (n - 1)));

    return sum / n;
}

juce::Colour PlotData::curveColour (bool overlaysChannels) const
{
    if (! (overlayAll && overlaysChannels))
        return engaged ? Helmora::accent : Helmora::accentDim;

    return engaged ? selectedColour : selectedColour.interpolatedWith (Helmora::background, 0.55f);
}

parvelin::Smoothing PlotData::smoothingOf (int bandsPerOctave)
{
    return { bandsPerOctave > 0 ? 1.0 / bandsPerOctave : 0.0, bandsPerOctave < 0 };
}

std::vector<double> PlotData::smoothedAs (const parvelin::Measurement& m, int smoothing)
{
    const auto s = smoothingOf (smoothing);
    return m.smoothedDb (s.octaves, s.variable);
}

std::vector<double> PlotData::predictedAs (const parvelin::Measurement& m, const parvelin::CorrectionChain& chain,
                                           int smoothing)
{
    return parvelin::predictedAtPoints (chain, m, smoothingOf (smoothing), false);
}

double PlotData::measuredAt (double hz) const
{
    return parvelin::Measurement::levelAt (measuredHz, measuredDb, hz);
}

double PlotData::measuredReference() const
{
    return referenceOf (measuredHz, measuredDb);
}

double PlotData::playedDb (double hz) const
{
    return chain.has_value() ? chain->levelDbAt (hz) : 0.0;
}

double PlotData::predictedAt (double hz) const
{
    return predictedDb.size() == measuredHz.size() ? parvelin::Measurement::levelAt (measuredHz, predictedDb, hz)
                                                   : measuredAt (hz) + playedDb (hz);
}

double PlotData::shownRangeDb() const
{
    if (rangeDb > 0)
        return rangeDb;

    return fitRangeDb > 0.0 ? fitRangeDb : fitRangeFrom (0.0);
}

double PlotData::fitRangeFrom (double previous) const
{
    // What the sum and every band reach, checked at the pixels' frequencies (a coarser walk of the same axis).
    double highest = 0.0;
    const int n = 200;
    const double reference = measuredHz.empty() ? 0.0 : measuredReference();

    for (int i = 0; i < n; ++i)
    {
        const double hz = 25.0 * std::pow (800.0, (double) i / (n - 1));
        double sum = impulse.has_value() ? impulse->levelDb (hz) : 0.0;

        for (const auto& b : bands)
        {
            const double level = PlotAxes::levelOf (b.coeffs, hz, sampleRate);
            sum += level;
            highest = std::max (highest, std::abs (level));
        }

        highest = std::max (highest, std::abs (sum));

        if (! measuredHz.empty())
        {
            const double measured = measuredAt (hz) - reference;
            highest = std::max ({ highest, std::abs (measured), std::abs (predictedAt (hz) - reference) });
        }
    }

    double fits = 48.0;

    for (const double range : { 3.0, 6.0, 12.0, 24.0 })
        if (highest <= range * 0.9)
        {
            fits = range;
            break;
        }

    if (previous > 0.0 && fits < previous && highest <= 0.9 * previous && highest > 0.75 * fits)
        return previous;

    return fits;
}
