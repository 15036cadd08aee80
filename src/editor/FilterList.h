#pragma once

#include "plugin/ChannelSlot.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace parvelin
{
/** The band list: one row per enabled EQ band, then per enabled phase band, then the delay of a correction file,
    the response, and the gain and polarity of a correction file. All text is formatted before it gets here; the
    list only paints. */
class FilterList : public juce::Component
{
public:
    struct Row
    {
        juce::String number;
        juce::String typeText;
        juce::String freqText;
        juce::String gainText;
        juce::String qText;
        bool separator = false;
        int band = -1;          ///< the EQ band's place on the curve, which gives its colour chip; -1 for other rows
        juce::String wide = {}; ///< a row of its own kind: text across the number columns, after the type
    };

    std::vector<Row> rows;
    bool engaged = true;      ///< chips take the curve's colours, grey when disengaged
    int highlightedBand = -1; ///< the band nearest the pointer on the curve

    void paint (juce::Graphics&) override;

    /** "1.00 kHz" from 1000 Hz up, "63.0 Hz" below (NaN included). */
    static juce::String formatHz (double hz);

    /** A response's row: the taps as they play at this rate (and the file's, when it was resampled), where its
        peak lies and its file. */
    static juce::String impulseText (const parvelin::ImpulseSource&, double playingRate);

    /** "+6.0 dB", "-3.5 dB", "0.0 dB". */
    static juce::String formatDb (double db);

    static constexpr int rowHeight = 24;
};

} // namespace parvelin
