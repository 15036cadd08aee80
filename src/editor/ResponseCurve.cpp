/*
 * Draws an audio correction as level, phase, group delay, impulse or step response, with clickable
 * words to switch between them and a read-out that follows the pointer. The frequency views share
 * one logarithmic axis from 25 Hz to 20 kHz, a factor of 800, and drawing, hit testing and
 * read-outs all take their geometry from plotArea. Mouse movement goes through setPointer, which
 * keeps the position if readoutAt finds something to read there; paint then picks a painter by
 * view and draws the switch over it. Ranges, segments and time samples are recomputed on demand
 * from the current state, so nothing cached has to be refreshed after a change.
 */
#include "editor/ResponseCurve.h"

#include "dsp/Measurement.h"
#include "look/Fonts.h"
#include "look/Palette.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double pi = 3.141592653589793238462643383279502884;

/** Level to y, clamped into the plot: below the range sits on the bottom edge, above it on the top edge. */
float clampedY (juce::Rectangle<float> p, double db, double range = 24.0)
{
    // At or beyond either end the result is the edge itself: with range 24, a level of 30 dB is
    // cut to 24 and lands on the top edge. The scale must be the same one the grid uses, so
    // callers pass the shown range.
    const float y = db < -range ? p.getBottom() : ResponseCurve::yOfLevel (p, std::min (db, range), range);
    return juce::jlimit (p.getY(), p.getBottom(), y);
}

/** A value to y on a linear axis from low (bottom) to high (top), kept inside the plot. */
float yOnAxis (juce::Rectangle<float> p, double v, double low, double high)
{
    // An empty or reversed span would divide by zero or flip the axis; it puts the value at
    // mid-height instead.
    const double t = high > low ? (v - low) / (high - low) : 0.5;
    return juce::jlimit (p.getY(), p.getBottom(), p.getBottom() - (float) t * p.getHeight());
}

/** The grid step for a span: 1, 2 or 5 times a power of ten, giving about four to ten lines. */
double niceStep (double span)
{
    // Aims at six intervals, then takes the first of 1, 2, 5 and 10 times the power of ten that is
    // no smaller. A span of 20 gives 3.33 raw, power 1 and a step of 5. The floor on the span
    // keeps the logarithm finite when the span is zero.
    const double raw = std::max (span, 1.0e-9) / 6.0;
    const double power = std::pow (10.0, std::floor (std::log10 (raw)));

    for (const double m : { 1.0, 2.0, 5.0, 10.0 })
        if (m * power >= raw)
            return m * power;

    // Reached when rounding in the logarithm leaves even the largest candidate below the raw step.
    return 10.0 * power;
}

/** The level grid's step for a range. */
double levelStep (double range)
{
    return range <= 3.0 ? 1.0 : range <= 6.0 ? 2.0 : range <= 12.0 ? 3.0 : range <= 24.0 ? 6.0 : 12.0;
}

/** A value with the sign a positive one needs: "+6.0". */
juce::String signedText (double v, int decimals)
{
    // Rounds before choosing the sign, so that the sign agrees with the digits shown. With one
    // decimal, 0.04 becomes 0.0 and gets no plus, and -0.04 becomes a negative zero, which is
    // replaced by a plain 0.0 to lose its minus.
    const double rounded = std::round (v * std::pow (10.0, decimals)) / std::pow (10.0, decimals);
    return (rounded > 0.0 ? "+" : "") + juce::String (rounded == 0.0 ? 0.0 : rounded, decimals);
}

juce::String frequencyText (double hzIn)
{
    // The place value of the third significant figure: 1234 Hz gives 10, rounds to 1230 and reads
    // "1.23 kHz". The unit is chosen after rounding, so 999.6 Hz becomes 1000 and reads "1.00 kHz"
    // rather than "1000 Hz".
    const double digits = std::pow (10.0, std::floor (std::log10 (std::max (hzIn, 1.0))) - 2.0);
    const double hz = std::round (hzIn / digits) * digits;
    return hz >= 1000.0 ? juce::String (hz / 1000.0, hz >= 10000.0 ? 1 : 2) + " kHz"
                        : juce::String (hz, hz >= 100.0 ? 0 : 1) + " Hz";
}

/** Marks along the edge where a curve runs beyond the range: small wedges pointing out, every few pixels. */
void drawEdgeMarks (juce::Graphics& g, juce::Rectangle<float> p, const std::vector<float>& xs, bool top)
{
    // Starts far to the left so that the first position gets a mark. The positions must come in
    // ascending order, because a mark is skipped when it lies less than 9 pixels to the right of
    // the last one drawn.
    float last = -1.0e9f;
    juce::Path marks;

    for (const float x : xs)
    {
        if (x - last < 9.0f)
            continue;

        last = x;
        const float y = top ? p.getY() + 1.0f : p.getBottom() - 1.0f;
        // The base lies 5 pixels inside the plot from the tip, which means downwards at the top
        // edge and upwards at the bottom.
        const float d = top ? 5.0f : -5.0f;
        marks.addTriangle (x - 3.5f, y + d, x + 3.5f, y + d, x, y);
    }

    g.fillPath (marks);
}
} // namespace

// Frequencies of the vertical grid lines, built once and handed out by reference. They start and
// end at the limits of the axis; drawGrid decides which of them get a label.
const std::vector<int>& ResponseCurve::freqPoints()
{
    static const std::vector<int> points { 25,   30,   40,   50,   60,   70,   80,    90,   100,  200,
                                           300,  400,  500,  600,  700,  800,  900,   1000, 2000, 3000,
                                           4000, 5000, 6000, 7000, 8000, 9000, 10000, 20000 };
    return points;
}

juce::Rectangle<float> ResponseCurve::plotArea (juce::Rectangle<float> b)
{
    // Leaves a one pixel border, 38 pixels on the left for the level labels and 18 below for the
    // frequency labels: a 400 by 200 component has a plot of 360 by 180. The outer limits keep the
    // size at zero in a component too small for the margins, so callers must be ready for an empty
    // plot.
    const float w = std::max (0.0f, std::max (0.0f, b.getWidth() - 2.0f) - 38.0f);
    const float h = std::max (0.0f, std::max (0.0f, b.getHeight() - 2.0f) - 18.0f);
    return { b.getX() + 39.0f, b.getY() + 1.0f, w, h };
}

/** The average level over the band where a room's response is least its own: 200 Hz to 2 kHz, on a log axis. */
double ResponseCurve::referenceOf (const std::vector<double>& hzs, const std::vector<double>& dbs)
{
    double sum = 0.0;
    const int n = 64;

    // Both ends are included, since the last step has the exponent 1 and lands on 2 kHz. The mean
    // is taken over the dB values themselves, not over power.
    for (int i = 0; i < n; ++i)
        sum += parvelin::Measurement::levelAt (hzs, dbs, 200.0 * std::pow (10.0, (double) i / (n - 1)));

    return sum / n;
}

double ResponseCurve::measuredAt (double hz) const
{
    return parvelin::Measurement::levelAt (measuredHz, measuredDb, hz);
}

double ResponseCurve::measuredReference() const
{
    return referenceOf (measuredHz, measuredDb);
}

juce::Colour ResponseCurve::channelColour (int channel)
{
    return Helmora::bandColour (channel, true);
}

// Phase in degrees, above -180 and up to 180, with the delay compensated.
double ResponseCurve::phaseOf (const parvelin::CorrectionChain& c, double hz)
{
    // The bulk of the delay turns the phase many times over and is read on the delay view: it is taken out here.
    const double delay = c.delaySamples + (c.response != nullptr ? c.response->bulkDelay : 0.0);
    // A delay of T seconds turns the phase by -2 pi f T, so multiplying by the opposite rotation
    // cancels it. With 480 samples at 48 kHz, 100 Hz is turned by exactly one cycle.
    const auto h = c.at (hz) * std::polar (1.0, 2.0 * pi * hz * delay / c.sampleRate);
    double d = std::arg (h) * 180.0 / pi;
    // Folds -180 onto 180, so that the same angle does not appear at both edges of the plot.
    return d <= -180.0 ? d + 360.0 : d;
}

// The value another channel's curve has in the current view: degrees, milliseconds or dB. For the
// magnitude it is the correction alone, or, with a measurement, the measured level relative to
// that channel's own reference plus the correction. This keeps channels measured at different
// loudness comparable around 0 dB.
double ResponseCurve::overlayValue (const Overlay& o, double hz) const
{
    switch (view)
    {
        case View::phase: return phaseOf (o.chain, hz);
        case View::groupDelay: return o.chain.groupDelayAt (hz) * 1000.0;
        case View::magnitude:
        case View::impulse:
        case View::step: break;
    }

    // The floor stops a zero response from giving minus infinity; it reads as -240 dB.
    const double played = 20.0 * std::log10 (std::max (std::abs (o.chain.at (hz)), 1.0e-12));

    if (o.measuredHz.empty())
        return played;

    return parvelin::Measurement::levelAt (o.measuredHz, o.measuredDb, hz) - o.measuredReference + played;
}

/** The correction as it plays, in dB at a frequency, for the predicted curve: the chain's when there is one. */
static double playedDb (const std::optional<parvelin::CorrectionChain>& chain, double hz)
{
    // Without a chain the correction counts as 0 dB, which makes the predicted curve coincide with
    // the measured one.
    return chain.has_value() ? 20.0 * std::log10 (std::max (std::abs (chain->at (hz)), 1.0e-12)) : 0.0;
}

// The half-height of the magnitude plot in dB. A positive rangeDb is used as it stands; otherwise
// the range is fitted to the bands, their sum, the measurement and the prediction. Other channels'
// overlays do not take part in the fit, so their curves may be held at an edge. The fit walks the
// whole axis, so take the result once before a loop over pixels.
double ResponseCurve::shownRangeDb() const
{
    if (rangeDb > 0)
        return rangeDb;

    // What the sum and every band reach, checked at the pixels' frequencies (a coarser walk of the same axis).
    double highest = 0.0;
    const int n = 200;
    const double reference = measuredHz.empty() ? 0.0 : measuredReference();

    for (int i = 0; i < n; ++i)
    {
        // Runs from 25 Hz at the first step to 20 kHz at the last, evenly spaced on the
        // logarithmic axis.
        const double hz = 25.0 * std::pow (800.0, (double) i / (n - 1));
        double sum = impulse.has_value() ? impulse->levelDb (hz) : 0.0;

        for (const auto& b : bands)
        {
            const double level = levelOf (b.coeffs, hz, sampleRate);
            sum += level;
            highest = std::max (highest, std::abs (level));
        }

        highest = std::max (highest, std::abs (sum));

        if (! measuredHz.empty())
        {
            const double measured = measuredAt (hz) - reference;
            highest = std::max ({ highest, std::abs (measured), std::abs (measured + playedDb (chain, hz)) });
        }
    }

    // Keeps a tenth of the range free above the highest curve: a peak of 5.5 dB exceeds 5.4, so it
    // moves on from 6 to 12. Whatever fits none of these gets 48 dB, and levels beyond that are
    // held at the edge.
    for (const double range : { 3.0, 6.0, 12.0, 24.0 })
        if (highest <= range * 0.9)
            return range;

    return 48.0;
}

// The logarithm makes equal frequency ratios equally wide: 25 Hz is at the left edge, 20 kHz at
// the right, and about 707 Hz in the middle. The frequency must be above zero. Nothing is clamped
// here.
float ResponseCurve::xOfFrequency (juce::Rectangle<float> p, double hz)
{
    return p.getX() + p.getWidth() * (float) (std::log (hz / 25.0) / std::log (800.0));
}

// Inverse of xOfFrequency; the two must keep the same constants or the read-out drifts from the
// curve. The plot must have a width, which callers check first.
double ResponseCurve::frequencyOfX (juce::Rectangle<float> p, float x)
{
    return 25.0 * std::pow (800.0, (double) ((x - p.getX()) / p.getWidth()));
}

double ResponseCurve::levelOf (const parvelin::BiquadCoeffs& c, double hz, double rate)
{
    return parvelin::levelDb (&c, 1, hz, rate);
}

// Reads the current view at a horizontal position. There is no result outside the plot, nor in the
// phase, delay and time views when the chain is absent, because they take their values or the
// sample rate from it. Only the magnitude view fills in the level, the nearest band and the
// measured and predicted levels; the others leave those fields as the Readout starts them.
std::optional<ResponseCurve::Readout> ResponseCurve::readoutAt (float x) const
{
    const auto p = plotArea (getLocalBounds().toFloat());

    if (p.getWidth() <= 0.0f || x < p.getX() || x > p.getRight())
        return std::nullopt;

    Readout r;
    r.view = view;
    r.hz = frequencyOfX (p, x);

    if (view == View::phase || view == View::groupDelay)
    {
        if (! chain.has_value())
            return std::nullopt;

        r.value = view == View::phase ? shownPhaseDegrees (r.hz) : chain->groupDelayAt (r.hz) * 1000.0;
        return r;
    }

    if (view == View::impulse || view == View::step)
    {
        const auto samples = timeSamples();

        if (samples.empty() || chain == std::nullopt)
            return std::nullopt;

        r.ms = (double) ((x - p.getX()) / p.getWidth()) * shownMs();
        // Picks the nearest sample: 2 ms at 48 kHz is sample 96. The time axis can extend past the
        // data, so the index is held within the samples.
        const auto i =
            (size_t) juce::jlimit (0, (int) samples.size() - 1, (int) std::round (r.ms * 0.001 * chain->sampleRate));
        r.value = samples[i];
        return r;
    }

    r.db = impulse.has_value() ? impulse->levelDb (r.hz) : 0.0;
    double nearest = 0.0;

    for (size_t k = 0; k < bands.size(); ++k)
    {
        r.db += levelOf (bands[k].coeffs, r.hz, sampleRate);
        // The distance is a logarithm of the ratio, so it matches the distance seen on the axis:
        // from 250 Hz, bands at 125 and 500 Hz are equally near. The lower limit on the centre
        // frequency prevents a division by zero.
        const double distance = std::abs (std::log (r.hz / std::max (bands[k].fc, 1.0e-9)));

        // The first band is taken whatever its distance, which relies on r.band starting out
        // negative. On a tie the earlier band stays.
        if (r.band < 0 || distance < nearest)
        {
            r.band = (int) k;
            nearest = distance;
        }
    }

    r.value = r.db;

    if (! measuredHz.empty())
    {
        // These two are absolute levels, unlike the drawn curves, which have the reference
        // subtracted. With a reference of 75 dB, a measured 78 dB reads 78.0 but is drawn at +3.
        r.measuredDb = measuredAt (r.hz);
        r.predictedDb = *r.measuredDb + playedDb (chain, r.hz);
    }

    return r;
}

// Goes by the view stored in the read-out, not by the component's current one, so that the format
// fits the values that were taken.
juce::String ResponseCurve::readoutText (const Readout& r)
{
    // Three figures of frequency, as the grid reads; a value that rounds to zero reads 0.0, not -0.0.
    switch (r.view)
    {
        case View::phase:
            return frequencyText (r.hz) + "  " + signedText (r.value, 0) + juce::String::fromUTF8 ("\xc2\xb0");
        case View::groupDelay:
            return frequencyText (r.hz) + "  " + juce::String (std::abs (r.value) < 0.005 ? 0.0 : r.value, 2) + " ms";
        case View::impulse:
        case View::step: return juce::String (r.ms, r.ms < 10.0 ? 2 : 1) + " ms  " + signedText (r.value, 3);
        case View::magnitude: break;
    }

    auto text = frequencyText (r.hz) + "  " + signedText (r.db, 1) + " dB";

    if (r.measuredDb.has_value() && r.predictedDb.has_value())
        text << "  measured " << juce::String (*r.measuredDb, 1) << "  predicted " << juce::String (*r.predictedDb, 1);

    return text;
}

// Moves or clears the pointer, redraws, and reports the hovered band. A position that yields no
// read-out is dropped, so pointerAt set here stands for something that could be read at that
// moment. The listener hears of a band only when it changes, with -1 for none.
void ResponseCurve::setPointer (std::optional<float> x)
{
    const auto readout = x.has_value() ? readoutAt (*x) : std::nullopt;
    pointerAt = readout.has_value() ? x : std::nullopt;
    repaint();

    const int band = readout.has_value() ? readout->band : -1;

    if (band != hoveredBand)
    {
        // Stored before the call, so that a listener that leads back here finds the new state and
        // is not called again for the same band.
        hoveredBand = band;

        if (onHoverBand)
            onHoverBand (band);
    }
}

void ResponseCurve::mouseMove (const juce::MouseEvent& e)
{
    setPointer (e.position.x);
}

void ResponseCurve::mouseExit (const juce::MouseEvent&)
{
    setPointer (std::nullopt);
}

// 0 dB is at mid-height and plus or minus the range at the top and bottom edges: in a plot 200
// pixels high with a range of 12, +6 dB lies 50 pixels below the top. Levels beyond the range fall
// outside the plot; clampedY is the version that holds them in.
float ResponseCurve::yOfLevel (juce::Rectangle<float> p, double db, double range)
{
    return p.getY() + p.getHeight() / 2.0f + (float) (db / -range) * (p.getHeight() / 2.0f);
}

// The switch words take the click before the curves do, since they lie over the plot. Clicking a
// word that is already chosen changes nothing but still ends the handling, so it cannot select a
// curve behind it.
void ResponseCurve::mouseDown (const juce::MouseEvent& e)
{
    for (const auto& s : switchSegments())
    {
        if (! s.box.contains (e.position))
            continue;

        // A segment stands for one setting and leaves its other fields empty, so at most one
        // branch applies. In each branch the new state is stored before its listener is told.
        if (s.view.has_value() && *s.view != view)
        {
            view = *s.view;
            if (onViewChosen)
                onViewChosen (view);
        }
        else if (s.range.has_value() && *s.range != rangeDb)
        {
            rangeDb = *s.range;
            if (onRangeChosen)
                onRangeChosen (rangeDb);
        }
        else if (s.smoothing.has_value() && *s.smoothing != smoothing)
        {
            smoothing = *s.smoothing;
            if (onSmoothingChosen)
                onSmoothingChosen (smoothing);
        }
        else if (s.overlay)
        {
            overlayAll = ! overlayAll;
            if (onOverlayChosen)
                onOverlayChosen (overlayAll);
        }

        // The same position may have no read-out in the new view, or no hovered band, so the
        // pointer is evaluated again after the change.
        setPointer (pointerAt);
        repaint();
        return;
    }

    // A click on another channel's curve selects that channel.
    if (const int channel = overlayAt (e.position); channel >= 0 && onChannelPicked)
        onChannelPicked (channel);
}

// Maps a value of the current view to y for hit testing. It must use the same axes as
// drawOverlays, or clicks would miss the curves as drawn.
float ResponseCurve::yOfValue (juce::Rectangle<float> p, double value) const
{
    if (view == View::phase)
        return yOnAxis (p, value, -180.0, 180.0);

    if (view == View::groupDelay)
    {
        double low = 0.0, high = 1.0, step = 1.0;
        groupDelayRange (low, high, step);
        return yOnAxis (p, value, low, high);
    }

    return clampedY (p, value, shownRangeDb());
}

// The channel of the overlay nearest to a position, or -1. Only the vertical distance at that x
// counts, and it must be under 6 pixels; on a tie the earlier overlay wins. The time views draw no
// overlays, so there is nothing to hit in them.
int ResponseCurve::overlayAt (juce::Point<float> position) const
{
    const auto p = plotArea (getLocalBounds().toFloat());

    if (! overlayAll || ! p.contains (position) || view == View::impulse || view == View::step)
        return -1;

    const double hz = frequencyOfX (p, position.x);
    int nearest = -1;
    float distance = 6.0f;

    for (const auto& o : overlays)
    {
        const float d = std::abs (yOfValue (p, overlayValue (o, hz)) - position.y);

        if (d < distance)
        {
            distance = d;
            nearest = o.channel;
        }
    }

    return nearest;
}

void ResponseCurve::drawOverlays (juce::Graphics& g, juce::Rectangle<float> p) const
{
    if (! overlayAll || overlays.empty())
        return;

    // One point for every two pixels of width, and at least two, because the ratio and the x
    // positions divide by n - 1.
    const int n = std::max (2, (int) p.getWidth() / 2);
    const double ratio = std::pow (800.0, 1.0 / (n - 1));
    double low = 0.0, high = 1.0, step = 1.0;

    if (view == View::groupDelay)
        groupDelayRange (low, high, step);

    // The axis limits are worked out once before the loop: finding them walks the whole frequency
    // axis, which would be costly per point.
    const double range = shownRangeDb();

    for (const auto& o : overlays)
    {
        juce::Path path;
        double hz = 25.0, previous = 0.0;

        for (int i = 0; i < n; ++i, hz *= ratio)
        {
            const float x = p.getX() + p.getWidth() * (float) i / (float) (n - 1);
            const double v = overlayValue (o, hz);
            const float y = view == View::phase        ? yOnAxis (p, v, -180.0, 180.0)
                            : view == View::groupDelay ? yOnAxis (p, v, low, high)
                                                       : clampedY (p, v, range);

            // From 179 to -179 degrees the values differ by 358, so the curve is broken there and
            // begins again at the other edge.
            if (i == 0 || (view == View::phase && std::abs (v - previous) > 180.0))
                path.startNewSubPath (x, y);
            else
                path.lineTo (x, y);

            previous = v;
        }

        g.setColour (o.colour.withAlpha (engaged ? 0.6f : 0.3f));
        g.strokePath (path, juce::PathStrokeType (1.5f, juce::PathStrokeType::curved, juce::PathStrokeType::butt));
    }
}

// The layout is built anew on each call and serves both drawSwitch and mouseDown, so the boxes
// that are drawn are the ones that can be clicked.
std::vector<ResponseCurve::Segment> ResponseCurve::switchSegments() const
{
    // Two rows of small words in the plot's lower right corner, above the frequency labels: the views, and under
    // them the magnitude's ranges.
    const auto p = plotArea (getLocalBounds().toFloat());
    const auto font = Helmora::uiMedium (10.0f);
    std::vector<Segment> segments;

    // Places a row from right to left while keeping the list's order for reading: the last item
    // ends 6 pixels from the plot's right edge. The items are taken by value because their boxes
    // are filled in here before they are added to the result.
    const auto row = [&] (std::vector<Segment> items, float bottom)
    {
        float x = p.getRight() - 6.0f;

        for (auto it = items.rbegin(); it != items.rend(); ++it)
        {
#if JUCE_MAJOR_VERSION >= 8
            const float w = juce::GlyphArrangement::getStringWidth (font, it->text) + 10.0f;
#else
            const float w = font.getStringWidthFloat (it->text) + 10.0f;
#endif
            x -= w;
            it->box = { x, bottom - 16.0f, w, 16.0f };
        }

        segments.insert (segments.end(), items.begin(), items.end());
    };

    // The fields are set by position: text, box, view, range, smoothing, overlay. Changing their
    // order in Segment means changing these lists as well. In the magnitude view this row sits 18
    // pixels higher, to leave room for the row of ranges below it.
    row ({ { "MAG", {}, View::magnitude, {}, {}, false },
           { "PHASE", {}, View::phase, {}, {}, false },
           { "DELAY", {}, View::groupDelay, {}, {}, false },
           { "IMPULSE", {}, View::impulse, {}, {}, false },
           { "STEP", {}, View::step, {}, {}, false },
           { "ALL", {}, {}, {}, {}, true } },
         p.getBottom() - (view == View::magnitude ? 24.0f : 6.0f));

    if (view == View::magnitude)
    {
        std::vector<Segment> items;

        // Zero is the setting that makes shownRangeDb fit the range to the curves.
        for (const int r : ranges)
            items.push_back ({ r == 0 ? juce::String ("FIT") : juce::String::fromUTF8 ("\xc2\xb1") + juce::String (r),
                               {},
                               {},
                               r,
                               {} });

        row (items, p.getBottom() - 6.0f);
    }

    // With a measurement, its smoothing along the top.
    if (view == View::magnitude && ! measuredHz.empty())
    {
        std::vector<Segment> items;

        // Zero is the unsmoothed setting, a negative number the VAR one, and a positive number is
        // shown as a fraction, so 6 reads "1/6".
        for (const int s : smoothings)
            items.push_back ({ s == 0  ? juce::String ("RAW")
                               : s < 0 ? juce::String ("VAR")
                                       : "1/" + juce::String (s),
                               {},
                               {},
                               {},
                               s,
                               false });

        row (items, p.getY() + 22.0f);
    }

    return segments;
}

void ResponseCurve::drawSwitch (juce::Graphics& g) const
{
    // Must be the font switchSegments measures with, or the words no longer fit their boxes.
    g.setFont (Helmora::uiMedium (10.0f));

    for (const auto& s : switchSegments())
    {
        // An empty field matches nothing, so a segment lights up through the one setting it
        // carries.
        const bool on = (s.view.has_value() && *s.view == view) || (s.range.has_value() && *s.range == rangeDb)
                        || (s.smoothing.has_value() && *s.smoothing == smoothing) || (s.overlay && overlayAll);
        g.setColour (on ? Helmora::hairlineStrong : Helmora::menuBackground.withAlpha (0.85f));
        g.fillRoundedRectangle (s.box.reduced (1.0f), 4.0f);
        g.setColour (on ? (engaged ? Helmora::accent : Helmora::accentDim) : Helmora::textSecondary);
        g.drawText (s.text, s.box, juce::Justification::centred, false);
    }
}

double ResponseCurve::shownPhaseDegrees (double hz) const
{
    return chain.has_value() ? phaseOf (*chain, hz) : 0.0;
}

// Finds limits and grid step in ms for the delay axis, from 160 frequencies across it. The other
// channels widen the limits while they are shown, so that their curves fit too. Without a chain
// the limits start from 0 to 1 ms and the overlays are not looked at.
void ResponseCurve::groupDelayRange (double& low, double& high, double& step) const
{
    low = 0.0;
    high = 1.0;

    if (chain.has_value())
    {
        low = high = chain->groupDelayAt (25.0) * 1000.0;

        for (int i = 1; i < 160; ++i)
        {
            const double hz = 25.0 * std::pow (800.0, i / 159.0);
            const double ms = chain->groupDelayAt (hz) * 1000.0;
            low = std::min (low, ms);
            high = std::max (high, ms);

            if (overlayAll)
                for (const auto& o : overlays)
                {
                    const double other = o.chain.groupDelayAt (hz) * 1000.0;
                    low = std::min (low, other);
                    high = std::max (high, other);
                }
        }
    }

    // At least a millisecond shown, 0 ms in view when the delays are short.
    low = std::min (low, 0.0);
    high = std::max (high, low + 1.0);
    // Both limits become multiples of the step, so the grid starts and ends on a line. The added
    // 0.25 keeps at least a quarter step free at the top: for 0 to 8 ms the step is 2, and 4.25
    // steps round up to 5, giving 10 ms.
    step = niceStep (high - low);
    low = std::floor (low / step) * step;
    high = std::ceil (high / step + 0.25) * step;
}

// The samples for the time views. The step response is the running sum of the impulse response: 1,
// -0.5, 0.25 becomes 1, 0.5, 0.75.
std::vector<double> ResponseCurve::timeSamples() const
{
    if (view != View::step)
        return impulseSamples;

    std::vector<double> sum (impulseSamples.size());
    double running = 0.0;

    for (size_t i = 0; i < sum.size(); ++i)
        sum[i] = running += impulseSamples[i];

    return sum;
}

// The length of the time axis in ms. It is measured on the impulse samples in the step view too,
// so both views share one axis.
double ResponseCurve::shownMs() const
{
    // As far as the response is heard: past its last sample within 60 dB of its peak, rounded up.
    if (impulseSamples.empty() || ! chain.has_value())
        return 10.0;

    double peak = 0.0;
    for (const double v : impulseSamples)
        peak = std::max (peak, std::abs (v));

    size_t last = 0;
    // A thousandth of the peak is 60 dB below it. Silent samples leave the index at 0, and the
    // minimum length below takes over.
    for (size_t i = 0; i < impulseSamples.size(); ++i)
        if (std::abs (impulseSamples[i]) > peak * 1.0e-3)
            last = i;

    // Adds 15 percent of room and rounds up to a whole step. If sample 479 at 48 kHz is the last
    // one heard, 10 ms becomes 11.5, the step is 2 and the axis ends at 12 ms. It is not shorter
    // than 2 ms.
    const double ms = (double) (last + 1) * 1000.0 / chain->sampleRate * 1.15;
    const double step = niceStep (std::max (ms, 2.0));
    return std::ceil (std::max (ms, 2.0) / step) * step;
}

void ResponseCurve::paint (juce::Graphics& g)
{
    const auto b = getLocalBounds().toFloat();
    g.setColour (Helmora::surface);
    g.fillRoundedRectangle (b, 12.0f);
    g.setColour (Helmora::hairline);
    g.drawRoundedRectangle (b.reduced (0.5f), 12.0f, 1.0f);

    const auto p = plotArea (b);

    {
        // The painters narrow the clip region to the plot or parts of it. Restoring it here keeps
        // that from affecting the switch, which is drawn last to stay on top.
        juce::Graphics::ScopedSaveState saved (g);

        if (view == View::magnitude)
            paintMagnitude (g, p, b);
        else if (view == View::phase || view == View::groupDelay)
            paintFrequencyView (g, p, b);
        else
            paintTimeView (g, p, b);
    }

    drawSwitch (g);
}

void ResponseCurve::paintMagnitude (juce::Graphics& g, juce::Rectangle<float> p, juce::Rectangle<float> b)
{
    // The grid comes before the clip, because its labels lie outside the plot; the curves that
    // follow are cut at the plot's edge.
    drawGrid (g, p, b);
    g.reduceClipRegion (p.getSmallestIntegerContainer());
    drawOverlays (g, p);

    const double range = shownRangeDb();
    std::vector<float> above, below;
    const int n = std::max (2, (int) p.getWidth());
    const double ratio = std::pow (800.0, 1.0 / (n - 1));
    // The paths are filled together in one pass over the frequencies but stroked band by band
    // afterwards, so each band needs its own.
    std::vector<juce::Path> bandPaths (bands.size());
    juce::Path total;
    double f = 25.0;

    for (int i = 0; i < n; ++i, f *= ratio)
    {
        // Evaluates the biquads on the unit circle here rather than through levelOf, so that the
        // bands share one set of sines and cosines per pixel. The values for twice the angle come
        // from the double-angle identities.
        const double w = 2.0 * pi * f / sampleRate;
        const double c1 = std::cos (w), s1 = std::sin (w);
        const double c2 = 2.0 * c1 * c1 - 1.0, s2 = 2.0 * s1 * c1;
        const float x = p.getX() + (float) i;
        double sum = impulse.has_value() ? impulse->levelDb (f) : 0.0;

        for (size_t k = 0; k < bands.size(); ++k)
        {
            const auto& c = bands[k].coeffs;
            // The leading denominator coefficient is taken as 1. The imaginary parts here and in
            // the numerator carry the opposite sign to the usual formula, which makes no
            // difference to a magnitude.
            const double dr = 1.0 + c.a1 * c1 + c.a2 * c2, di = c.a1 * s1 + c.a2 * s2;
            const double den = dr * dr + di * di;
            double level = 0.0;

            // A denominator this close to zero cannot be divided by; the band then counts as 0 dB
            // at that frequency.
            if (den >= 1.0e-24)
            {
                const double nr = c.b0 + c.b1 * c1 + c.b2 * c2, ni = c.b1 * s1 + c.b2 * s2;
                // Both parts are squared magnitudes, hence 10 and not 20 times the logarithm. The
                // floor corresponds to -240 dB.
                level = 10.0 * std::log10 (std::max ((nr * nr + ni * ni) / den, 1.0e-24));
            }

            sum += level;

            if (i == 0)
                bandPaths[k].startNewSubPath (x, clampedY (p, level, range));
            else
                bandPaths[k].lineTo (x, clampedY (p, level, range));
        }

        if (i == 0)
            total.startNewSubPath (x, clampedY (p, sum, range));
        else
            total.lineTo (x, clampedY (p, sum, range));

        // Gathered from left to right, in the order drawEdgeMarks needs.
        if (sum > range)
            above.push_back (x);
        else if (sum < -range)
            below.push_back (x);
    }

    const juce::PathStrokeType thin (1.0f, juce::PathStrokeType::curved, juce::PathStrokeType::butt);
    const juce::PathStrokeType shadow (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::butt);

    // Read afresh while painting, so that the highlighted band and the values belong to the data
    // being drawn, even if it changed after the pointer last moved.
    const auto readout = pointerAt.has_value() ? readoutAt (*pointerAt) : std::nullopt;
    const int hovered = readout.has_value() ? readout->band : -1;

    for (size_t k = 0; k < bands.size(); ++k)
    {
        const bool lit = (int) k == hovered;
        g.setColour (juce::Colours::black.withAlpha (engaged ? 0.55f : 0.30f));
        g.strokePath (bandPaths[k], lit ? juce::PathStrokeType (3.0f) : shadow);
        g.setColour (bands[k].colour.withAlpha (lit ? 1.0f : (engaged ? 0.75f : 0.35f)));
        g.strokePath (bandPaths[k], lit ? juce::PathStrokeType (2.0f) : thin);
    }

    const auto totalColour = engaged ? Helmora::accent : Helmora::accentDim;
    const float zeroY = yOfLevel (p, 0.0, range);

    // Closes a copy of the curve along the 0 dB line, so that boosts are filled down to it and
    // cuts up to it. The original stays open for its stroke.
    auto fill = total;
    fill.lineTo (p.getRight(), zeroY);
    fill.lineTo (p.getX(), zeroY);
    fill.closeSubPath();
    g.setColour (totalColour.withAlpha (0.08f));
    g.fillPath (fill);

    g.setColour (juce::Colours::black.withAlpha (0.65f));
    g.strokePath (total, juce::PathStrokeType (4.0f, juce::PathStrokeType::curved, juce::PathStrokeType::butt));
    g.setColour (totalColour);
    g.strokePath (total, shadow);

    // Beyond the range the curve runs along the edge: marked there, so it never reads as a level.
    g.setColour (totalColour);
    drawEdgeMarks (g, p, above, true);
    drawEdgeMarks (g, p, below, false);

    if (! measuredHz.empty())
    {
        // The measurement thin and quiet, the predicted result bright over it.
        const double reference = measuredReference();
        juce::Path measuredPath, predictedPath;
        double hz = 25.0;

        for (int i = 0; i < n; ++i, hz *= ratio)
        {
            const float x = p.getX() + (float) i;
            // Drawn relative to the reference, so the average from 200 Hz to 2 kHz sits at 0 dB;
            // the caption gives the level that 0 dB stands for.
            const double measured = measuredAt (hz) - reference;
            const double predicted = measured + playedDb (chain, hz);

            if (i == 0)
            {
                measuredPath.startNewSubPath (x, clampedY (p, measured, range));
                predictedPath.startNewSubPath (x, clampedY (p, predicted, range));
            }
            else
            {
                measuredPath.lineTo (x, clampedY (p, measured, range));
                predictedPath.lineTo (x, clampedY (p, predicted, range));
            }
        }

        g.setColour (Helmora::textSecondary);
        g.strokePath (measuredPath, thin);
        g.setColour (juce::Colours::black.withAlpha (0.65f));
        g.strokePath (predictedPath,
                      juce::PathStrokeType (4.0f, juce::PathStrokeType::curved, juce::PathStrokeType::butt));
        g.setColour (Helmora::text.withAlpha (engaged ? 1.0f : 0.5f));
        g.strokePath (predictedPath, shadow);

        g.setFont (Helmora::ui (10.0f));
        g.setColour (Helmora::textTertiary);
        g.drawText ("measured (grey), predicted (white); 0 dB = " + juce::String (reference, 1) + " dB",
                    p.withTrimmedLeft (8.0f).withHeight (16.0f).translated (0.0f, 4.0f),
                    juce::Justification::centredLeft, false);
    }

    // Drawn last, over the curves. A read-out exists only if pointerAt has a value, so it can be
    // dereferenced here.
    if (readout.has_value())
        drawReadout (g, p, *pointerAt, *readout);
}

void ResponseCurve::paintFrequencyView (juce::Graphics& g, juce::Rectangle<float> p, juce::Rectangle<float> b)
{
    // The frequency grid as the magnitude has it; the levels' grid is the view's own.
    double low = -180.0, high = 180.0, step = 90.0;
    const bool phase = view == View::phase;

    if (! phase)
        groupDelayRange (low, high, step);

    {
        // Lets drawGrid paint only the strip below the plot: its frequency labels show, while its
        // dB lines and labels are cut away. The vertical lines are lost with them and are drawn
        // again below.
        juce::Graphics::ScopedSaveState noLevels (g);
        g.reduceClipRegion (b.withTrimmedTop (p.getBottom() - b.getY()).getSmallestIntegerContainer());
        drawGrid (g, p, b);
    }

    g.setFont (Helmora::ui (11.0f));

    for (const int f : freqPoints())
    {
        const float x = xOfFrequency (p, f);
        g.setColour (Helmora::hairline);
        g.fillRect (x - 0.5f, p.getY(), 1.0f, p.getHeight());
    }

    // The small tolerance keeps the top line from being dropped when repeated addition ends
    // slightly above the limit. The test for the zero line allows for the same rounding.
    for (double v = low; v <= high + step * 0.001; v += step)
    {
        const float y = yOnAxis (p, v, low, high);
        g.setColour (std::abs (v) < step * 0.001 ? Helmora::zeroDbLine : Helmora::hairline);
        g.fillRect (p.getX(), y - 0.5f, p.getWidth(), 1.0f);
        g.setColour (Helmora::textTertiary);
        const auto text = phase ? juce::String ((int) std::round (v)) + juce::String::fromUTF8 ("\xc2\xb0")
                                : juce::String (v, step < 1.0 ? 1 : 0) + "ms";
        // The box is held inside the component at the top and above the plot's bottom edge, where
        // the frequency labels begin.
        g.drawText (text,
                    juce::Rectangle<float> (b.getX() + 2.0f, juce::jlimit (b.getY(), p.getBottom() - 14.0f, y - 7.0f),
                                            34.0f, 14.0f),
                    juce::Justification::centredRight, false);
    }

    g.reduceClipRegion (p.getSmallestIntegerContainer());
    drawOverlays (g, p);

    // With no chain there is no curve of its own to draw; the grid and the overlays remain.
    if (! chain.has_value())
        return;

    const int n = std::max (2, (int) p.getWidth());
    const double ratio = std::pow (800.0, 1.0 / (n - 1));
    juce::Path curvePath;
    double f = 25.0;
    double previous = 0.0;

    for (int i = 0; i < n; ++i, f *= ratio)
    {
        const float x = p.getX() + (float) i;
        const double v = phase ? shownPhaseDegrees (f) : chain->groupDelayAt (f) * 1000.0;
        const float y = yOnAxis (p, v, low, high);

        // A wrap of the phase from one edge to the other is a jump, not a line across the plot.
        if (i == 0 || (phase && std::abs (v - previous) > 180.0))
            curvePath.startNewSubPath (x, y);
        else
            curvePath.lineTo (x, y);

        previous = v;
    }

    if (phase)
    {
        // Say what was taken out, so that the phase is not read as the whole story.
        const double delay = chain->delaySamples + (chain->response != nullptr ? chain->response->bulkDelay : 0.0);

        // This must be the same delay that phaseOf compensates. For 480 samples at 48 kHz the note
        // reads "10.00 ms of delay taken out".
        if (delay != 0.0)
        {
            g.setFont (Helmora::ui (10.0f));
            g.setColour (Helmora::textTertiary);
            g.drawText (juce::String (delay * 1000.0 / chain->sampleRate, 2) + " ms of delay taken out",
                        p.withTrimmedLeft (8.0f).withHeight (16.0f).translated (0.0f, 4.0f),
                        juce::Justification::centredLeft, false);
        }
    }

    const auto colour = engaged ? Helmora::accent : Helmora::accentDim;
    g.setColour (juce::Colours::black.withAlpha (0.65f));
    g.strokePath (curvePath, juce::PathStrokeType (4.0f, juce::PathStrokeType::curved, juce::PathStrokeType::butt));
    g.setColour (colour);
    g.strokePath (curvePath, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::butt));

    if (const auto readout = pointerAt.has_value() ? readoutAt (*pointerAt) : std::nullopt)
        drawReadout (g, p, *pointerAt, *readout);
}

void ResponseCurve::paintTimeView (juce::Graphics& g, juce::Rectangle<float> p, juce::Rectangle<float> b)
{
    const auto samples = timeSamples();
    const double span = shownMs();
    // Starts just above zero so that empty or silent samples still give an axis with some height.
    double peak = 1.0e-9;

    for (const double v : samples)
        peak = std::max (peak, std::abs (v));

    const double limit = peak * 1.4; // room above and below for the switch and the read-out
    g.setFont (Helmora::ui (11.0f));

    // Time along the bottom, in ms; the value's grid at its peak and half of it.
    const double step = niceStep (span);

    for (double t = 0.0; t <= span + step * 0.001; t += step)
    {
        const float x = p.getX() + p.getWidth() * (float) (t / span);
        g.setColour (Helmora::hairline);
        g.fillRect (x - 0.5f, p.getY(), 1.0f, p.getHeight());
        g.setColour (Helmora::textTertiary);
        const float boxX = juce::jlimit (b.getX() + 4.0f, b.getRight() - 52.0f, x - 24.0f);
        g.drawText (juce::String (t, step < 1.0 ? 1 : 0) + "ms",
                    juce::Rectangle<float> (boxX, p.getBottom() + 2.0f, 48.0f, 14.0f), juce::Justification::centred,
                    false);
    }

    for (const double v : { -1.0, -0.5, 0.0, 0.5, 1.0 })
    {
        const float y = yOnAxis (p, v * peak, -limit, limit);
        g.setColour (v == 0.0 ? Helmora::zeroDbLine : Helmora::hairline);
        g.fillRect (p.getX(), y - 0.5f, p.getWidth(), 1.0f);
        g.setColour (Helmora::textTertiary);
        g.drawText (juce::String (v * peak, peak >= 10.0 ? 0 : 2),
                    juce::Rectangle<float> (b.getX() + 2.0f, y - 7.0f, 34.0f, 14.0f), juce::Justification::centredRight,
                    false);
    }

    g.reduceClipRegion (p.getSmallestIntegerContainer());

    // The grid is already drawn by now, so an empty view still shows its axes.
    if (samples.empty() || ! chain.has_value())
        return;

    // Each pixel column shows the span of the samples under it, so that no spike is lost between columns.
    const int n = std::max (2, (int) p.getWidth());
    // A span of 12 ms at 48 kHz over 360 columns makes 1.6 samples per column.
    const double samplesPerPixel = span * 0.001 * chain->sampleRate / n;
    juce::Path trace;

    for (int i = 0; i < n; ++i)
    {
        const auto first = (size_t) (i * samplesPerPixel);
        // With 1.6 samples per column, column 1 covers samples 1 and 2. Below one sample per
        // column the range would come out empty, so it is widened to one and neighbouring columns
        // repeat a sample.
        const auto last = std::max (first + 1, (size_t) ((i + 1) * samplesPerPixel));
        const float x = p.getX() + (float) i;

        // Past the data an impulse response is drawn at 0, while a step response stays at the sum
        // it has reached. Column 0 cannot come here, as the samples are not empty, so the path has
        // been started before this line is added.
        if (first >= samples.size())
        {
            trace.lineTo (x, yOnAxis (p, view == View::step ? samples.back() : 0.0, -limit, limit));
            continue;
        }

        double lo = samples[first], hi = samples[first];

        for (size_t k = first; k < std::min (last, samples.size()); ++k)
        {
            lo = std::min (lo, samples[k]);
            hi = std::max (hi, samples[k]);
        }

        if (i == 0)
            trace.startNewSubPath (x, yOnAxis (p, lo, -limit, limit));
        else
            trace.lineTo (x, yOnAxis (p, lo, -limit, limit));

        // The stroke from lowest to highest value shows the column's whole extent; a column with a
        // single value needs no second point.
        if (hi != lo)
            trace.lineTo (x, yOnAxis (p, hi, -limit, limit));
    }

    g.setColour (engaged ? Helmora::accent : Helmora::accentDim);
    g.strokePath (trace, juce::PathStrokeType (1.5f, juce::PathStrokeType::curved, juce::PathStrokeType::butt));

    if (const auto readout = pointerAt.has_value() ? readoutAt (*pointerAt) : std::nullopt)
        drawReadout (g, p, *pointerAt, *readout);
}

// Draws the line at the pointer and the text box. The magnitude view also gets a dot on the summed
// curve, placed with the same range and clamping as the curve so that it sits on it.
void ResponseCurve::drawReadout (juce::Graphics& g, juce::Rectangle<float> p, float pointerX, const Readout& r) const
{
    g.setColour (Helmora::hairlineStrong);
    g.fillRect (pointerX - 0.5f, p.getY(), 1.0f, p.getHeight());

    if (r.view == View::magnitude)
    {
        const float y = clampedY (p, r.db, shownRangeDb());
        g.setColour (engaged ? Helmora::accent : Helmora::accentDim);
        g.fillEllipse (pointerX - 3.0f, y - 3.0f, 6.0f, 6.0f);
    }

    // The read-out sits at the top of the plot, beside the line, on whichever side has room.
    const auto text = readoutText (r);
    const auto font = Helmora::uiMedium (12.0f);
#if JUCE_MAJOR_VERSION >= 8
    const float width = juce::GlyphArrangement::getStringWidth (font, text) + 16.0f;
#else
    const float width = font.getStringWidthFloat (text) + 16.0f;
#endif
    // With a box 120 wide and the plot ending at 399, a pointer at 300 would need 428, so the box
    // goes to the left and starts at 172.
    const float x = pointerX + 8.0f + width <= p.getRight() ? pointerX + 8.0f : pointerX - 8.0f - width;
    const juce::Rectangle<float> box (x, p.getY() + 6.0f, width, 20.0f);

    g.setColour (Helmora::menuBackground.withAlpha (0.92f));
    g.fillRoundedRectangle (box, 6.0f);
    g.setColour (Helmora::hairlineStrong);
    g.drawRoundedRectangle (box.reduced (0.5f), 6.0f, 1.0f);
    g.setFont (font);
    g.setColour (Helmora::text);
    g.drawText (text, box, juce::Justification::centred, false);
}

void ResponseCurve::drawGrid (juce::Graphics& g, juce::Rectangle<float> p, juce::Rectangle<float> a) const
{
    g.setFont (Helmora::ui (11.0f));
    const auto labels = a.withTrimmedLeft (4.0f).withTrimmedRight (4.0f);

    for (const int f : freqPoints())
    {
        const float x = xOfFrequency (p, f);
        g.setColour (Helmora::hairline);
        g.fillRect (x - 0.5f, p.getY(), 1.0f, p.getHeight());

        // Labels go to frequencies beginning with 1, 2 or 5, such as 50, 100, 200 and 500 Hz; the
        // lines between them are too close together for text.
        const auto firstDigit = juce::String (f)[0];

        if (firstDigit != '1' && firstDigit != '2' && firstDigit != '5')
            continue;

        const auto text = f < 1000 ? juce::String (f) + "Hz" : juce::String (f / 1000) + "kHz";
        // Moves the outermost labels inward so that they stay inside the component. The inner
        // limit keeps the upper bound from falling below the lower one when the component is
        // narrower than a label.
        const float boxX =
            juce::jlimit (labels.getX(), labels.getX() + std::max (0.0f, labels.getWidth() - 48.0f), x - 24.0f);
        const float boxY = juce::jlimit (labels.getY(), labels.getY() + std::max (0.0f, labels.getHeight() - 14.0f),
                                         p.getBottom() + 2.0f);
        g.setColour (Helmora::textTertiary);
        g.drawText (text,
                    juce::Rectangle<float> (boxX, boxY, std::min (48.0f, labels.getWidth()),
                                            std::min (14.0f, labels.getHeight())),
                    juce::Justification::centred, false);
    }

    const double range = shownRangeDb();
    const double step = levelStep (range);

    // Every step inside the range; the edges have no line and no label.
    for (int k = -(int) std::round (range / step) + 1; k < (int) std::round (range / step); ++k)
    {
        // For a range of 24 and a step of 6, k runs from -3 to 3 and the lines lie from -18 to 18
        // dB. They are inside the range by construction, so the unclamped yOfLevel is enough.
        const int level = (int) std::round (k * step);
        const float y = yOfLevel (p, level, range);
        g.setColour (level == 0 ? Helmora::zeroDbLine : Helmora::hairline);
        g.fillRect (p.getX(), y - 0.5f, p.getWidth(), 1.0f);

        g.setColour (Helmora::textTertiary);
        g.drawText (juce::String (level) + "dB", juce::Rectangle<float> (a.getX() + 4.0f, y - 7.0f, 32.0f, 14.0f),
                    juce::Justification::centredRight, false);
    }
}
