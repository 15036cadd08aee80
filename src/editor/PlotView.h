#pragma once

#include "dsp/Convolver.h"
#include "dsp/CorrectionResponse.h"
#include "dsp/FilterModel.h"
#include "dsp/Measurement.h"
#include "dsp/TargetCurve.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class PlotView;

/** What the plot shows of the selected channel, written by the editor and read by every view. */
struct PlotData
{
    /** The magnitude's range: ± this many dB, or 0 to fit what is drawn (a step of 3, 6, 12, 24 or 48 dB). */
    int rangeDb = 24;

    /** The whole correction as it plays, for the views that need it (see `PlotView::needsChain`). */
    std::optional<parvelin::CorrectionChain> chain;

    /** The start of the chain's impulse response, which the editor computes away from the message thread, for the
        time views; empty until it has. */
    std::vector<double> impulseSamples;

    /** The selected channel's measurement as the magnitude view shows it, its levels smoothed: drawn with the
        correction and the predicted result (measurement plus correction as it plays, from chain), all three on the
        correction's axis with the measurement's average from 200 Hz to 2 kHz at 0 dB. Empty for none. */
    std::vector<double> measuredHz, measuredDb;

    /** The measurement's phase in degrees at its points, as the file gives it; empty without phase. */
    std::vector<double> measuredPhaseDegrees;

    /** The predicted result at the measurement's points: the measurement with the correction as it plays, smoothed
        after their product as a measurement after the correction would be. Empty: the smoothed measurement plus the
        correction (until the editor has it). */
    std::vector<double> predictedDb;

    /** What the selected channel aims at, with a measurement: the target levelled onto the prediction (its level as
        measured, the reference not taken off), its name, and how far the prediction lies from it. */
    struct Aimed
    {
        parvelin::TargetCurve curve;
        double offset = 0.0;
        juce::String name;
        parvelin::Deviation deviation;
        double levelAt (double hz) const { return curve.dbAt (hz) + offset; }
    };

    std::optional<Aimed> target;

    /** The range the deviation is figured over, as the editor keeps it. */
    double fitFromHz = 20.0, fitToHz = 500.0;

    /** Whether a fit is under way (the target's control says so). */
    bool fitting = false;

    /** The room at a glance, a row for each active channel: its deviation from its target (with a measurement),
        its delay, its level (the prediction's from 200 Hz to 2 kHz, with a measurement: whether the speakers play
        alike) and its latency (a response's peak). Shown in place of the curves while the switch's "ROOM" is on, and as
        every channel's deviation in the legend while "ALL" is. */
    struct RoomRow
    {
        int channel = 0;
        juce::String label;
        juce::Colour colour;
        std::optional<parvelin::Deviation> deviation;
        double delayMs = 0.0, levelDb = 0.0, latencyMs = 0.0;
        bool measured = false;
        bool bypassed = false;
    };

    std::vector<RoomRow> room;
    bool showRoom = false;

    /** The room's latencies differ by more than a millisecond: what to say about it (empty when they do not). */
    juce::String latencyWarning;

    /** The time views' window in ms, from and to, as the user zoomed and panned it; none fits the response. */
    std::optional<std::pair<double, double>> timeWindow;

    /** Where the legend and the read-out go: the top strip, left of its controls. Set by the plot before painting. */
    juce::Rectangle<float> legendArea;

    /** The smoothing the switch shows for a measurement, in bands per octave (48 ... 3), 0 for none and -1 for the
        variable one; the editor smooths. */
    int smoothing = 12;

    /** Every other active channel, drawn under the selected one in its own colour while the switch's "ALL" is on:
        its correction as it plays, or, when it has a measurement, its predicted result (its measurement's levels
        given as for the selected one). */
    struct Overlay
    {
        int channel = 0;
        juce::Colour colour;
        parvelin::CorrectionChain chain;
        std::vector<double> measuredHz, measuredDb, predictedDb;
        double measuredReference = 0.0; ///< the level its measurement shows at 0 dB
    };

    bool overlayAll = false;
    std::vector<Overlay> overlays;

    /** The selected channel and its colour: its own curve takes it while the other channels are overlaid, so that
        every channel reads in one colour on its tab, its curve and the table. */
    int selectedChannel = 0;
    juce::Colour selectedColour = juce::Colours::white;

    /** The colour of the view's own curve: the accent, the channel's colour among the others', dimmed when
        disengaged. */
    juce::Colour curveColour (bool overlaysChannels) const;

    struct Band
    {
        parvelin::BiquadCoeffs coeffs;
        juce::Colour colour;
        double fc = 0.0; ///< where the band sits, for finding the one nearest the pointer
    };

    std::vector<Band> bands;
    std::optional<parvelin::ImpulseMagnitude> impulse; ///< the channel's impulse response, in the sum only
    double sampleRate = 48000.0;
    bool engaged = true;

    /** The smoothing the switch shows: 1/N octave, variable (-1) or none (0). */
    static parvelin::Smoothing smoothingOf (int bandsPerOctave);

    /** A measurement smoothed as the switch says. */
    static std::vector<double> smoothedAs (const parvelin::Measurement&, int smoothing);

    /** A measurement after a correction as it plays, smoothed as the switch says (`parvelin::predictedAtPoints`, read
        as the views read it). */
    static std::vector<double> predictedAs (const parvelin::Measurement&, const parvelin::CorrectionChain&,
                                            int smoothing);

    /** The measured level in dB at a frequency (read between its points), and the level that puts its average at
        0 dB on the plot. */
    double measuredAt (double hz) const;
    double measuredReference() const;

    /** The level that puts measured levels' average from 200 Hz to 2 kHz at 0 dB. */
    static double referenceOf (const std::vector<double>& hz, const std::vector<double>& db);

    /** The range the magnitude is drawn over now: rangeDb, or what fits the bands when that is 0 (fitRangeDb, once
        the editor has chosen it). */
    double shownRangeDb() const;

    /** What FIT chooses, coming from the range it showed (0 for none): a larger range as soon as the curves come
        within 90 % of the edge, a smaller one only once they fill less than 75 % of it, so that a drag of "amount"
        near a step does not make the scale jump back and forth. */
    double fitRangeFrom (double previous) const;

    double fitRangeDb = 0.0;

    /** The correction as it plays at a frequency, in dB: the chain's, 0 without one. */
    double playedDb (double hz) const;

    /** The predicted result at a frequency, as measured (the reference not taken off). */
    double predictedAt (double hz) const;
};

/** What the plot reads at a point: its frequency, the level of all bands together there, and the nearest band. */
struct PlotReadout
{
    const PlotView* view = nullptr;
    double hz = 0.0;
    double db = 0.0;
    int band = -1;
    double value = 0.0; ///< what the view plots there: dB, degrees, ms or the response's value
    double ms = 0.0;    ///< for the time views: where the pointer is, in ms
    std::optional<double> measuredDb, predictedDb; ///< with a measurement: its level and the predicted, as measured
    std::optional<double> targetDb;                ///< with a target: its level there, levelled, as measured
};

/** One of the plot's views: what it plots, over which axes, and what it reads under the pointer. A view holds
    nothing: it draws what it is given. The views are listed in one place, `PlotView::all`, in the switch's order. */
class PlotView
{
public:
    virtual ~PlotView() = default;

    /** Every view, in the order the switch shows them; the first is the one a new window opens on. */
    static const std::vector<const PlotView*>& all();

    /** The view of a name (`name`), or none. */
    static const PlotView* named (const std::string& name);

    /** The word on the plot's switch ("MAG"), and the name the command line takes ("magnitude"). */
    virtual juce::String word() const = 0;
    virtual std::string name() const = 0;

    /** Whether the view needs the whole correction as it plays, and its impulse response, from the editor. */
    virtual bool needsChain (const PlotData&) const { return true; }
    virtual bool needsImpulse() const { return false; }

    /** Whether the switch offers the magnitude's ranges and a measurement's smoothings with this view. */
    virtual bool offersRanges() const { return false; }
    virtual bool offersSmoothing (const PlotData&) const { return false; }

    /** Whether the wheel zooms and a drag pans the view in time (PlotData::timeWindow), and the window it shows now
        and when fitted, in ms. */
    virtual bool zoomsInTime() const { return false; }
    virtual std::pair<double, double> timeShownMs (const PlotData&) const { return { 0.0, 0.0 }; }
    virtual double timeFitMs (const PlotData&) const { return 0.0; }

    /** A line the legend's place above the plot shows while the pointer is elsewhere (what the view leaves out, say);
        empty for none. */
    virtual juce::String legendNote (const PlotData&) const { return {}; }

    /** Whether "ALL" overlays the other channels here, and what an overlaid channel reads at a frequency. */
    virtual bool overlaysChannels() const { return true; }
    virtual double overlayValue (const PlotData&, const PlotData::Overlay&, double hz) const;

    /** How the view's values map to heights: a linear axis from low (bottom) to high (top), or the magnitude's
        levels over ± high dB, clamped to the edges. */
    struct ValueAxis
    {
        double low = 0.0, high = 1.0;
        bool level = false;

        float yOf (juce::Rectangle<float> plot, double value) const;
    };

    virtual ValueAxis valueAxis (const PlotData&) const = 0;

    /** Draws the view's grid, labels and curves into the plot (area is the whole component, for the labels), and
        the pointer's line when it is over the plot (the plot writes the read-out and the legend above it). */
    virtual void paint (juce::Graphics&, const PlotData&, juce::Rectangle<float> plot, juce::Rectangle<float> area,
                        const std::optional<PlotReadout>& pointer, float pointerX) const = 0;

    /** The read-out at x in the plot, or none where the view has nothing to read. */
    virtual std::optional<PlotReadout> readoutAt (const PlotData&, juce::Rectangle<float> plot, float x) const = 0;

    /** "1.00 kHz  +6.0 dB": the read-out's words. */
    virtual juce::String readoutText (const PlotReadout&) const = 0;

protected:
    /** A curve of n points from 25 Hz to 20 kHz, evenly on the log axis and across width pixels from the plot's left;
        a wrap of an angle from one edge to the other (wraps()) starts a new line rather than one across the plot. */
    juce::Path pathAlongFrequency (juce::Rectangle<float> plot, int n, float width, const ValueAxis&,
                                   const std::function<double (double)>& valueAt) const;

    /** The other channels' curves, under the view's own, while "ALL" is on. */
    void drawOverlays (juce::Graphics&, const PlotData&, juce::Rectangle<float> plot) const;

    /** Wraps an angle's jump from one edge to the other in the overlays: a new line rather than one across. */
    virtual bool wraps() const { return false; }

    /** The line under the pointer and the view's mark on it; the plot writes the read-out in its own place. */
    void drawReadout (juce::Graphics&, const PlotData&, juce::Rectangle<float> plot, float pointerX, const PlotReadout&,
                      std::optional<float> markY) const;
};
