#pragma once

#include "dsp/FilterModel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

/** The plot's geometry and the drawing its views share: a log frequency axis from 25 Hz to 20 kHz, the level
    axis, the grid, the marks at the edges, and the numbers as the read-outs write them. */
struct PlotAxes
{
    /** The 28 grid frequencies in Hz. */
    static const std::vector<int>& freqPoints();

    /** The plot inside the component's bounds: 39 px of margin at the left for levels; above it a strip for the
        read-out, the legend and a measurement's controls, below it the frequencies and a strip for the views'
        controls. Nothing is drawn over the curves but the pointer's line. */
    static juce::Rectangle<float> plotArea (juce::Rectangle<float> bounds);

    /** The strips above and below the plot, as wide as it. */
    static juce::Rectangle<float> topStrip (juce::Rectangle<float> bounds);
    static juce::Rectangle<float> bottomStrip (juce::Rectangle<float> bounds);

    static constexpr float stripHeight = 20.0f;

    static float xOfFrequency (juce::Rectangle<float> plot, double hz);
    static double frequencyOfX (juce::Rectangle<float> plot, float x);
    static float yOfLevel (juce::Rectangle<float> plot, double db, double rangeDb = 24.0);

    /** Level to y, clamped into the plot: below the range sits on the bottom edge, above it on the top edge. */
    static float clampedY (juce::Rectangle<float> plot, double db, double rangeDb = 24.0);

    /** A value to y on a linear axis from low (bottom) to high (top), kept inside the plot. */
    static float yOnAxis (juce::Rectangle<float> plot, double value, double low, double high);

    /** The level in dB of one band at a frequency. */
    static double levelOf (const parvelin::BiquadCoeffs& c, double hz, double sampleRate);

    /** The grid step for a span: 1, 2 or 5 times a power of ten, giving about four to ten lines. */
    static double niceStep (double span);

    /** A value with the sign a positive one needs: "+6.0"; one that rounds to zero reads 0.0, not -0.0. */
    static juce::String signedText (double value, int decimals);

    /** A frequency to three figures, as the grid reads: "1.00 kHz", "100 Hz". */
    static juce::String frequencyText (double hz);

    /** The frequency lines with their labels (1, 2 and 5 of each decade) in the margin under the plot. */
    static void drawFrequencyGrid (juce::Graphics&, juce::Rectangle<float> plot, juce::Rectangle<float> area);

    /** The level lines of ± range dB with their labels in the left margin; the edges have none. */
    static void drawLevelGrid (juce::Graphics&, juce::Rectangle<float> plot, juce::Rectangle<float> area, double range);

    /** Marks along the edge where a curve runs beyond the range: small wedges pointing out, every few pixels. */
    static void drawEdgeMarks (juce::Graphics&, juce::Rectangle<float> plot, const std::vector<float>& xs, bool top);

    /** A curve's path: a thick dark shadow under it, then the curve at the width given. */
    static void strokeWithShadow (juce::Graphics&, const juce::Path&, juce::Colour, float width);
};
