#pragma once

#include "dsp/Convolver.h"
#include "dsp/CorrectionResponse.h"
#include "dsp/FilterModel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <optional>
#include <vector>

/** The selected channel's correction. The first view, the magnitude, shows its EQ bands from 25 Hz to 20 kHz on a
    log axis: a thin curve per band, a thick accent curve for their sum and a faint fill between the sum and 0 dB,
    over ±24 dB or a range that fits them. The others show the whole correction as it plays (delay, bands, all-pass,
    response, trim and polarity): its phase, its group delay, its impulse and its step response. A compact switch in
    the plot's corner chooses the view and the range. A plain view: the editor writes its fields and repaints it. */
class ResponseCurve : public juce::Component
{
public:
    enum class View
    {
        magnitude,
        phase,
        groupDelay,
        impulse,
        step
    };

    View view = View::magnitude;

    /** The magnitude's range: ± this many dB, or 0 to fit what is drawn (a step of 3, 6, 12, 24 or 48 dB). */
    int rangeDb = 24;

    /** The ranges the switch offers, "Fit" (0) first. */
    static constexpr std::array<int, 5> ranges { 0, 6, 12, 24, 48 };

    /** The whole correction as it plays, for every view but the magnitude. */
    std::optional<parvelin::CorrectionChain> chain;

    /** The start of the chain's impulse response, which the editor computes away from the message thread, for the
        impulse and step views; empty until it has. */
    std::vector<double> impulseSamples;

    /** The selected channel's measurement as the magnitude view shows it, its levels smoothed: drawn with the
        correction and the predicted result (measurement plus correction as it plays, from chain), all three on the
        correction's axis with the measurement's average from 200 Hz to 2 kHz at 0 dB. Empty for none. */
    std::vector<double> measuredHz, measuredDb;

    /** The smoothing the switch shows for a measurement, in bands per octave (48 ... 3), 0 for none and -1 for the
        variable one; the editor smooths. */
    int smoothing = 12;

    /** The smoothings the switch offers. */
    static constexpr std::array<int, 7> smoothings { 0, 48, 24, 12, 6, 3, -1 };

    /** The measured level in dB at a frequency (read between its points), and the level that puts its average at
        0 dB on the plot. */
    double measuredAt (double hz) const;
    double measuredReference() const;

    /** The level that puts measured levels' average from 200 Hz to 2 kHz at 0 dB. */
    static double referenceOf (const std::vector<double>& hz, const std::vector<double>& db);

    /** Every other active channel, drawn under the selected one in its own colour while the switch's "ALL" is on:
        its correction as it plays, or, when it has a measurement, its predicted result (its measurement's levels
        given as for the selected one). */
    struct Overlay
    {
        int channel = 0;
        juce::Colour colour;
        parvelin::CorrectionChain chain;
        std::vector<double> measuredHz, measuredDb;
        double measuredReference = 0.0; ///< the level its measurement shows at 0 dB
    };

    bool overlayAll = false;
    std::vector<Overlay> overlays;

    /** The colour each channel's curve takes in the overlay. */
    static juce::Colour channelColour (int channel);

    /** The overlaid channel whose curve passes within a few pixels of a point, or -1. */
    int overlayAt (juce::Point<float> position) const;

    /** Told when the switch turns the overlay on or off, and when a click on an overlaid curve picks its channel. */
    std::function<void (bool)> onOverlayChosen;
    std::function<void (int)> onChannelPicked;

    /** Told when the switch picks another view, range or smoothing. */
    std::function<void (View)> onViewChosen;
    std::function<void (int)> onRangeChosen;
    std::function<void (int)> onSmoothingChosen;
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

    /** Told which band is nearest the pointer (-1 when the pointer leaves the plot or there are no bands). */
    std::function<void (int)> onHoverBand;

    /** What the plot reads at a point: its frequency, the level of all bands together there, and the nearest band. */
    struct Readout
    {
        double hz = 0.0;
        double db = 0.0;
        int band = -1;
        View view = View::magnitude;
        double value = 0.0; ///< what the view plots there: dB, degrees, ms or the response's value
        double ms = 0.0;    ///< for the time views: where the pointer is, in ms
        std::optional<double> measuredDb, predictedDb; ///< with a measurement: its level and the predicted, as measured
    };

    /** The read-out at x (component coordinates); none outside the plot. */
    std::optional<Readout> readoutAt (float x) const;

    /** "1.00 kHz  +6.0 dB": the frequency to three figures and the level to a tenth of a dB; the other views read
        "1.00 kHz  -45°", "1.00 kHz  12.3 ms" and "12.3 ms  +0.512". */
    static juce::String readoutText (const Readout&);

    /** Follows the pointer to x, or lets it go with none; the mouse handlers come here. */
    void setPointer (std::optional<float> x);

    /** Where the pointer is over the plot, if it is; the read-out follows the bands as they change. */
    std::optional<float> pointerPosition() const { return pointerAt; }

    void paint (juce::Graphics&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;

    /** The level in dB of one band at a frequency. */
    static double levelOf (const parvelin::BiquadCoeffs& c, double hz, double sampleRate);

    /** Grid lines inside the plot, labels in the margins of the area (the whole component). */
    void drawGrid (juce::Graphics&, juce::Rectangle<float> plot, juce::Rectangle<float> area) const;

    /** The 28 grid frequencies in Hz. */
    static const std::vector<int>& freqPoints();

    /** The plot inside the component's bounds: 39 px of margin at the left for levels, 19 at the bottom for
        frequencies, 1 elsewhere. */
    static juce::Rectangle<float> plotArea (juce::Rectangle<float> bounds);

    static float xOfFrequency (juce::Rectangle<float> plot, double hz);
    static double frequencyOfX (juce::Rectangle<float> plot, float x);
    static float yOfLevel (juce::Rectangle<float> plot, double db, double rangeDb = 24.0);

    /** The range the magnitude is drawn over now: rangeDb, or what fits the bands when that is 0. */
    double shownRangeDb() const;

    /** The switch's segments and where they lie, for the mouse and the tests. */
    struct Segment
    {
        juce::String text;
        juce::Rectangle<float> box;
        std::optional<View> view;
        std::optional<int> range;
        std::optional<int> smoothing;
        bool overlay = false;
    };

    std::vector<Segment> switchSegments() const;

private:
    void drawReadout (juce::Graphics&, juce::Rectangle<float> plot, float x, const Readout&) const;
    void paintMagnitude (juce::Graphics&, juce::Rectangle<float> plot, juce::Rectangle<float> area);
    void paintFrequencyView (juce::Graphics&, juce::Rectangle<float> plot, juce::Rectangle<float> area);
    void paintTimeView (juce::Graphics&, juce::Rectangle<float> plot, juce::Rectangle<float> area);
    void drawSwitch (juce::Graphics&) const;

    /** The samples the time views draw (the impulse or its running sum), and the span they show. */
    std::vector<double> timeSamples() const;
    double shownMs() const;

    /** The group delay view's range in ms, and its grid step. */
    void groupDelayRange (double& low, double& high, double& step) const;

    /** The phase the phase view shows at a frequency: the chain's, with its whole-sample and bulk delay taken out. */
    double shownPhaseDegrees (double hz) const;
    static double phaseOf (const parvelin::CorrectionChain&, double hz);

    /** What an overlaid channel's curve reads at a frequency in the current view (dB, degrees or ms). */
    double overlayValue (const Overlay&, double hz) const;

    /** The y of a view's value in the plot: the magnitude's range, or the phase's or group delay's axis. */
    float yOfValue (juce::Rectangle<float> plot, double value) const;

    void drawOverlays (juce::Graphics&, juce::Rectangle<float> plot) const;

    std::optional<float> pointerAt;
    int hoveredBand = -1;
};
