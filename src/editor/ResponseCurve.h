#pragma once

#include "editor/PlotView.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

/** The selected channel's correction in one of the plot's views (`PlotView::all`): first its EQ bands' magnitude,
    then the whole correction as it plays (its phase, group delay, impulse and step response). Rows of small words
    in fixed places outside the curves choose the view, the magnitude's range and a measurement's smoothing and
    target; above the plot, the read-out takes the legend's place while the pointer is over it. A plain view: the
    editor writes its data and repaints it. */
class ResponseCurve : public juce::Component, public PlotData
{
public:
    using Readout = PlotReadout;

    const PlotView* view = PlotView::all().front();

    /** The ranges the switch offers, "Fit" (0) first. */
    static constexpr std::array<int, 5> ranges { 0, 6, 12, 24, 48 };

    /** The smoothings the switch offers. */
    static constexpr std::array<int, 7> smoothings { 0, 48, 24, 12, 6, 3, -1 };

    /** The colour each channel's curve takes in the overlay. */
    static juce::Colour channelColour (int channel);

    /** The overlaid channel whose curve passes within a few pixels of a point, or -1. */
    int overlayAt (juce::Point<float> position) const;

    /** Told when the switch turns the overlay on or off, and when a click on an overlaid curve picks its channel. */
    std::function<void (bool)> onOverlayChosen;
    std::function<void (int)> onChannelPicked;

    /** Told when the switch picks another view, range or smoothing, or turns the room's table on or off. */
    std::function<void (const PlotView&)> onViewChosen;
    std::function<void (int)> onRangeChosen;
    std::function<void (int)> onSmoothingChosen;
    std::function<void (bool)> onRoomChosen;

    /** Told when the target's word or the deviation's range is clicked, with where it lies: they open menus. */
    std::function<void (juce::Rectangle<int>)> onTargetMenu, onFitRangeMenu;

    /** Told which band is nearest the pointer (-1 when the pointer leaves the plot or there are no bands). */
    std::function<void (int)> onHoverBand;

    /** The read-out at x (component coordinates); none outside the plot. */
    std::optional<Readout> readoutAt (float x) const;

    /** The read-out's words, as its view writes them: "1.00 kHz  +6.0 dB", "1.00 kHz  -45°", "12.3 ms  +0.512". */
    static juce::String readoutText (const Readout&);

    /** Follows the pointer to x, or lets it go with none; the mouse handlers come here. */
    void setPointer (std::optional<float> x);

    /** Where the pointer is over the plot, if it is; the read-out follows the bands as they change. */
    std::optional<float> pointerPosition() const { return pointerAt; }

    void paint (juce::Graphics&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;

    /** In the time views: the wheel zooms about the pointer, a drag pans, a double-click fits the response again. */
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;

    /** Zooms the time views by a factor (below 1 zooms in) about a point of the plot, at x. */
    void zoomTime (double factor, float x);

    /** The switch's segments and where they lie, for the mouse and the tests. */
    struct Segment
    {
        juce::String text;
        juce::Rectangle<float> box;
        const PlotView* view = nullptr;
        std::optional<int> range;
        std::optional<int> smoothing;
        bool overlay = false;
        bool room = false;
        bool targetMenu = false; ///< opens the target's menu
        bool rangeMenu = false;  ///< the deviation's figure: opens its range's menu
    };

    std::vector<Segment> switchSegments() const;

    /** Whether a segment is lit: its view, range or smoothing is the chosen one, ALL is on where it overlays, or
        the room's table is shown. */
    bool isOn (const Segment&) const;

    /** Acts as a click on a segment does (the keyboard's way too). */
    void press (const Segment&);

    /** The groups of words the keyboard reaches, one Tab stop each: the views, ALL and ROOM, the deviation's range,
        the magnitude's ranges, the smoothings, the target. Within one the arrows move (and choose, where one of
        them is always chosen); Enter or Space presses the word. */
    enum WordGroupKind
    {
        viewWords,
        overlayWords,
        fitRangeWord,
        rangeWords,
        smoothingWords,
        targetWord,
        wordGroupCount
    };

    static WordGroupKind groupOf (const Segment&);

    /** A group's keyboard stop: a transparent child over the word the keys act on, so that the window's focus ring
        is drawn around that word. */
    class WordGroup : public juce::Component
    {
    public:
        WordGroup (ResponseCurve&, WordGroupKind);
        bool keyPressed (const juce::KeyPress&) override;
        const WordGroupKind kind;
        int current = 0;

    private:
        ResponseCurve& owner;
    };

    /** Places each group's stop over its current word, hiding the groups the view does not offer; the editor calls
        it whenever what the plot offers may have changed. */
    void layoutWords();

    WordGroup& wordGroup (WordGroupKind kind) { return *groups[(size_t) kind]; }

    ResponseCurve();
    void resized() override;

private:
    void drawSwitch (juce::Graphics&) const;
    void drawRoom (juce::Graphics&, juce::Rectangle<float> plot) const;
    void drawLegendAndReadout (juce::Graphics&, const std::optional<Readout>&) const;

    /** The top strip left of its controls: where the legend and the read-out go. */
    juce::Rectangle<float> legendSpace() const;

    std::optional<float> pointerAt;
    int hoveredBand = -1;
    std::optional<std::pair<double, double>> dragFrom; // the time window a drag started from
    std::array<std::unique_ptr<WordGroup>, wordGroupCount> groups;

    /** The segments of one group, among all of them. */
    static std::vector<Segment> segmentsOf (WordGroupKind, const std::vector<Segment>& all);
};
