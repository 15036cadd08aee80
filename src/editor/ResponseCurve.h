#pragma once

#include "dsp/FilterModel.h"

#include <juce_gui_basics/juce_gui_basics.h>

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
    };

    std::vector<Band> bands;
    double sampleRate = 48000.0;
    bool engaged = true;

    void paint (juce::Graphics&) override;

    /** Grid lines inside the plot, labels in the margins of the area (the whole component). */
    void drawGrid (juce::Graphics&, juce::Rectangle<float> plot, juce::Rectangle<float> area) const;

    /** The 28 grid frequencies in Hz. */
    static const std::vector<int>& freqPoints();

    /** The plot inside the component's bounds: 39 px of margin at the left for levels, 19 at the bottom for
        frequencies, 1 elsewhere. */
    static juce::Rectangle<float> plotArea (juce::Rectangle<float> bounds);

    static float xOfFrequency (juce::Rectangle<float> plot, double hz);
    static float yOfLevel (juce::Rectangle<float> plot, double db);
};
