#pragma once

#include "../plugin/PluginProcessor.h"
#include "ResponseCurve.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

/** The plug-in's window. */
class ParvelinEditor : public juce::AudioProcessorEditor
{
public:
    //==============================================================================
    /** The band list: one row per enabled EQ band, then per enabled phase band, then the delay, gain and polarity
        of a correction file. All text is formatted before it gets here; the list only paints. */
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
        };

        std::vector<Row> rows;

        void paint (juce::Graphics&) override;

        /** "1.00 kHz" from 1000 Hz up, "63.0 Hz" below (NaN included). */
        static juce::String formatHz (double hz);

        static constexpr int rowHeight = 24;
    };

    //==============================================================================
    /** One tab per active channel, with its label, a loaded dot and an output level bar. */
    class ChannelTabs : public juce::Component
    {
    public:
        ~ChannelTabs() override = default;

        std::function<void (int)> onSelect;
        juce::StringArray labels;
        std::vector<bool> loaded;
        std::vector<float> levels;
        int selected = 0;

        void mouseDown (const juce::MouseEvent&) override;
        void paint (juce::Graphics&) override;

        /** Width of each of n tabs in a row this wide: 112 px, or less when they do not fit with 4-px gaps. */
        static float tabWidth (int numTabs, float rowWidth);

        /** The tab under a point of the component, or -1 for a gap, the space right of the last tab, or outside. */
        int tabAt (float x, float y) const;
    };

    //==============================================================================
    /** Input and output peak meters of the selected channel, with a clip cap on the output. */
    class MeterPair : public juce::Component
    {
    public:
        ~MeterPair() override = default;

        std::function<void()> onClick;
        float inDb = -120.0f;
        float outDb = -120.0f;
        bool clip = false;

        void mouseDown (const juce::MouseEvent&) override;
        void paint (juce::Graphics&) override;

        /** One bar: a trough, a fill from -60 to 0 dBFS growing upward, and the red cap when clipped. */
        static void drawBar (juce::Graphics& g, juce::Rectangle<float> r, float db, bool clip);
    };

    //==============================================================================
    /** The bands that are enabled, in their order. */
    static std::vector<parvelin::FilterSpec> listedBands (std::vector<parvelin::FilterSpec> bands);

    /** The list rows for a channel: its EQ bands as scaled by "amount", and the slot's phase bands, delay, gain and
        polarity when it came from a correction file. */
    static std::vector<FilterList::Row> listRowsFor (const std::vector<parvelin::FilterSpec>& scaledEq,
                                                     const ParvelinProcessor::ChannelSlot& slot);
};
