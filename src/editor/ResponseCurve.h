#pragma once

#include "dsp/Convolver.h"
#include "dsp/FilterModel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>
#include <vector>

/** The magnitude response of one channel's EQ bands, 25 Hz to 20 kHz on a log axis, ±24 dB: a thin curve per band,
    a thick accent curve for their sum and a faint fill between the sum and 0 dB. A plain view: the editor writes
    its fields and repaints it. */
class ResponseCurve : public juce::Component
{
public:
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
    };

    /** The read-out at x (component coordinates); none outside the plot. */
    std::optional<Readout> readoutAt (float x) const;

    /** "1.00 kHz  +6.0 dB": the frequency to three figures and the level to a tenth of a dB. */
    static juce::String readoutText (const Readout&);

    /** Follows the pointer to x, or lets it go with none; the mouse handlers come here. */
    void setPointer (std::optional<float> x);

    /** Where the pointer is over the plot, if it is; the read-out follows the bands as they change. */
    std::optional<float> pointerPosition() const { return pointerAt; }

    void paint (juce::Graphics&) override;
    void mouseMove (const juce::MouseEvent&) override;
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
    static float yOfLevel (juce::Rectangle<float> plot, double db);

private:
    void drawReadout (juce::Graphics&, juce::Rectangle<float> plot, float x, const Readout&) const;

    std::optional<float> pointerAt;
    int hoveredBand = -1;
};
