#pragma once

#include "look/HelmoraLookAndFeel.h"
#include "plugin/PluginProcessor.h"
#include "editor/ChannelTabs.h"
#include "editor/FilterList.h"
#include "editor/Knob.h"
#include "editor/MeterPair.h"
#include "editor/ResponseCurve.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <future>
#include <limits>
#include <vector>

/** The plug-in's window: a fixed 720 × 600 view of the processor with its header, status line, channel tabs,
    response curve, band list, knobs and meters, which takes dropped files. Message thread only. */
class ParvelinEditor : public juce::AudioProcessorEditor,
                       public juce::SettableTooltipClient,
                       public juce::FileDragAndDropTarget,
                       public juce::ChangeListener,
                       private juce::FocusChangeListener,
                       private juce::Timer
{
public:
    explicit ParvelinEditor (ParvelinProcessor&);
    ~ParvelinEditor() override;

    /** Re-reads the processor and updates every child. */
    void refresh();

    /** Tab and Shift+Tab walk the controls in reading order; a knob's value box is reached through its knob
        (Enter), never by Tab, which would open it. */
    std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override;

    using Knob = parvelin::Knob;

    /** What the window's own tooltip says at this point: of the peak read-out there, else how to size the window. */
    juce::String tooltipAt (juce::Point<int>) const;
    juce::String getTooltip() override { return tooltipAt (getMouseXYRelative()); }

    /** The status line, and whether it is an alert. */
    juce::String statusText (bool& isAlert) const;

    /** The status line as it is drawn in its place: whole, or without its middle parts where it is too long (its
        tooltip reads whole). */
    juce::String shownStatus (bool& isAlert) const;

    /** Places the tabs, and the calibration combo with its caption when it is shown. */
    void layoutTabRow();

    /** Shows and edits this channel, as a click on its tab does. */
    void selectChannel (int channel);

    /** Solos this channel, or ends its solo, as its tab's menu and an Alt-click on its tab do. */
    void toggleSolo (int channel);

    /** Shows one of the curve's views and, for the magnitude, a range (0 fits it), with every channel overlaid or
        not, as the curve's switch does. */
    void showView (const PlotView& view, int rangeDb, bool allChannels = false);

    /** Whether a view still waits for something computed away from the message thread (a response's spectrum, an
        impulse response); the messages it waits for bring it. */
    bool isComputingViews();

    /** Puts the pointer over the response curve at this frequency, as a user's mouse would. */
    void pointAt (double hz);

    /** Shows the window at this size, in percent of 720 × 600 (100, 125, 150 or 200; others are ignored), and keeps
        it with the project. A right-click on the window's background offers the sizes. Drawing stays vector, so the
        window is sharp at every size; a host's own scale comes on top. */
    void chooseSize (int percent);

    /** The size menu, its current size ticked; its items' ids are the sizes. Sizes that would not fit the user area of
        the display the window is on are shown disabled. */
    juce::PopupMenu sizeMenu();

    /** Whether the window at this size fits the user area of its display (every size when none is known), with
        the frame its window adds around it. */
    bool sizeFits (int percent) const;

    /** Whether the editor at this scale, in a frame of this size, fits a display's user area. */
    static bool sizeFitsArea (float scale, juce::Rectangle<int> userArea, juce::BorderSize<int> frame);

    /** What the window around the editor adds to it on screen: its native frame and the rest of its own area. */
    juce::BorderSize<int> frameSize() const;

    void setScaleFactor (float hostScale) override;
    void mouseDown (const juce::MouseEvent&) override;

    /** Ctrl+Z undoes and Ctrl+Shift+Z redoes (Cmd on macOS), while the window has the keyboard. */
    bool keyPressed (const juce::KeyPress&) override;

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;

    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void globalFocusChanged (juce::Component*) override;
    juce::Rectangle<int> ringArea (juce::Component&) const;
    juce::Component::SafePointer<juce::Component> ringed; // the control the ring is drawn around

    /** The control that has the keyboard focus, when it is one of this window's: the one the focus ring is drawn
        around. */
    juce::Component* focusedControl() const;

    using FilterList = parvelin::FilterList;

    using ChannelTabs = parvelin::ChannelTabs;

    using MeterPair = parvelin::MeterPair;

    //==============================================================================
    /** The bands that are enabled, in their order. */
    static std::vector<parvelin::FilterSpec> listedBands (std::vector<parvelin::FilterSpec> bands);

    /** The list rows for a channel, in the order they play: its EQ bands as scaled by "amount", and the slot's phase
        bands and delay when it came from a correction file, its response (as it plays at this rate, or that it is
        loading), then the gain and polarity of a correction file. */
    static std::vector<FilterList::Row> listRowsFor (const std::vector<parvelin::FilterSpec>& scaledEq,
                                                     const ParvelinProcessor::ChannelSlot& slot,
                                                     double playingRate = 0.0, bool loadingResponse = false);

    /** The rows of the selected channel. */
    std::vector<FilterList::Row> listRows() const;

private:
    void timerCallback() override;

    void showLoadMenu();

    /** The copy button's menu: "Copy A → B", "Copy B → A". */
    juce::PopupMenu copySetMenu();

    /** A tab's menu: its channel's bypass and solo. */
    juce::PopupMenu tabMenu (int channel);
    void chooseRewFile();
    void chooseImpulseFile();
    void chooseMeasurementFile();

    /** Where a file chooser opens: the folder of the last file chosen in any of them, else the folder of the
        selected channel's file, else the home folder. */
    juce::File chooserFolder() const;

    /** The folder the last file chosen lies in (every window shares it while the process runs). */
    static juce::File& lastChosenFolder();
    static void rememberFolder (const juce::File& chosen);

    void refreshCalCombo();
    void calibrationChosen();

    /** The load menu over this list of named corrections, and what its result does. */
    juce::PopupMenu buildLoadMenu (const juce::Array<juce::File>& namedCorrections);
    void loadMenuChosen (int result, const juce::Array<juce::File>& namedCorrections);
    void rewFilesChosen (const juce::Array<juce::File>& files);

    /** The ".hcorr" files of the companion application's "corrections" folder, in natural order. */
    static juce::Array<juce::File> namedCorrections();

    ParvelinProcessor::ChannelSlot selectedSlot() const;

    /** The headroom read-out ("peak +4.2 dB") for the current "output", and whether the trim has anything to do. */
    juce::String headroomText (bool& clips) const;

    /** Follows "output" and the corrections' peak into the read-out and the trim button. The peak of eight full
        channels takes a few milliseconds to find, so a burst of changes (an "amount" drag) finds it once a tick. */
    void refreshHeadroom();

    /** Where the output's highest peak is written, just above the meters. */
    juce::Rectangle<int> peakArea() const;
    void sizeFilterList();

    /** Scales the window by the project's size and the host's scale, when they changed. */
    void applySize();

    /** Gives the curve the selected channel's whole correction for the views that show it, and starts its impulse
        response's computation away from the message thread when a time view needs it and it changed. */
    void refreshViews();

    /** Gives the curve every other active channel's correction (or predicted result) while it overlays them all. */
    void refreshOverlays (const parvelin::ChannelSlots& slots, int activeChannels);

    /** Takes a finished impulse response into the curve. */
    void collectImpulse();

    /** Gives the curve what the selected channel aims at and how far it is from it, and the room's rows while they
        are shown. */
    void refreshAim (int activeChannels);

public:
    /** The target's menu (in the plot): every channel's target (flat, a tilt with a bass boost, a house curve), the
        selected channel's own, the fits and their limits, the export of the bands, the room's table. */
    juce::PopupMenu targetMenu();
    void targetMenuChosen (int result);

    /** The deviation's range menu; its items' ids count from 1. */
    juce::PopupMenu fitRangeMenu();

    /** Fits these channels to their targets in the background, as one undoable step of this name. */
    void fitToTarget (const std::vector<int>& channels, const juce::String& stepName);

    /** Shows the room's table in place of the curves, or the curves again. */
    void showRoom (bool on);

private:
    /** Shows a menu and hands its choice, 0 when dismissed, to chosen (editor, result), if the editor is still there
        when it is made. */
    template <typename Chosen>
    void showMenu (juce::PopupMenu menu, const juce::PopupMenu::Options& options, Chosen chosen)
    {
        menu.showMenuAsync (options,
                            [editor = juce::Component::SafePointer<ParvelinEditor> (this), chosen] (int result)
                            {
                                if (editor != nullptr)
                                    chosen (*editor, result);
                            });
    }

    void showTargetMenu (juce::Rectangle<int> near);
    void showFitRangeMenu (juce::Rectangle<int> near);
    void chooseTargetFile (int channel);
    void exportBandsAsRewFile();

    ParvelinProcessor& processorRef; // the base class keeps a plain AudioProcessor& under the name "processor"
    HelmoraLookAndFeel lookAndFeel;
    juce::ComponentBoundsConstrainer fixedSize;
    static void useHouseLookForWindowsOfTheirOwn (bool opening);
    juce::TextButton loadButton { "Load" };
    juce::TextButton clearButton { "Clear" };
    juce::TextButton undoButton { "Undo" }, redoButton { "Redo" };
    juce::TextButton setAButton { "A" }, setBButton { "B" }, copySetButton { "Copy" };
    juce::Label fileLabel;
    Knob outputKnob;
    Knob amountKnob;
    juce::ToggleButton engageButton { "Engage" };
    juce::TextButton trimButton { "Trim" };
    double correctionPeak = 0.0;                                   // of the active channels, without "output"
    bool correctionPeakStale = true;                               // found again on the next tick
    float shownOutputDb = std::numeric_limits<float>::quiet_NaN(); // what the read-out was last drawn for
    juce::ComboBox calCombo;
    bool calComboShown = false;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> outputAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> amountAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> enabledAttachment;
    ResponseCurve curve;
    int chosenRange = 0;    // the user's range for the magnitude: 0 fits it (once anything is loaded)
    int fittedChannel = -1; // the channel FIT last chose a range for
    float viewedOutputDb = std::numeric_limits<float>::quiet_NaN();
    // Which measurement, smoothed how, the curve holds (held, so that a new one is never taken for it).
    std::shared_ptr<const parvelin::MeasurementSource> measuredShown;
    int measuredSmoothing = 0;

    /** What decides a time view's impulse response: the rate, the delay, the sections, the response (held) and the
        gain. */
    struct ImpulseInputs
    {
        double sampleRate = 0.0, gain = 0.0;
        int delaySamples = 0;
        std::vector<parvelin::BiquadCoeffs> sections;
        std::shared_ptr<const parvelin::PlayingResponse> response;

        bool operator== (const ImpulseInputs&) const;
    };

    // The time views' impulse response, computed on a thread of its own: for which chain, and whether it is wanted
    // again once the one under way ends.
    std::future<std::vector<double>> impulseJob;
    std::optional<ImpulseInputs> impulseWanted, impulseComputing;
    /** The band list's view: it moves by whole rows, so that no row is ever shown cut in half. */
    struct RowViewport : juce::Viewport
    {
        void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
        void visibleAreaChanged (const juce::Rectangle<int>&) override;
    } listViewport;
    FilterList filterList;
    /** What the band list shows: another channel or correction opens at its first row; a retune keeps the place. */
    struct ListedCorrection
    {
        int channel = -1;
        juce::File file;
        juce::Time modTime;
        size_t eqBands = 0, phaseBands = 0;
        std::shared_ptr<const parvelin::ImpulseSource> impulse; // held, so that a new one is never taken for it

        bool operator== (const ListedCorrection&) const;
    } listedCorrection;

    enum CopySetItem
    {
        copyAToB = 1,
        copyBToA,
        levelMatch
    };

    enum TabItem
    {
        bypassChannel = 1,
        soloChannel
    };
    ChannelTabs tabs;
    MeterPair meters;
    std::unique_ptr<juce::FileChooser> chooser;
    float inLevelDb[parvelin::maxChannels];
    float outLevelDb[parvelin::maxChannels];
    float holdLevelDb[parvelin::maxChannels];
    int holdTicks[parvelin::maxChannels] {};
    float maxLevelDb[parvelin::maxChannels];
    std::unique_ptr<juce::Drawable> logo;
    juce::Rectangle<int> tabRowArea, calLabelArea, brandArea, headerCard, listCard, listHeaderArea, controlsCard,
        statusArea, logoArea, headroomArea;
    int selectedChannel = 0;

    // The corrections as the window last took them, once per change: what every display and the status line read.
    parvelin::Corrections::View shown { std::make_shared<const parvelin::CorrectionsValue>(), {}, {}, 0.0 };
    bool dragHover = false;
    float hostScale = 1.0f;
    float appliedScale = 1.0f;
    juce::TooltipWindow tooltips { this, 700 };

    /** Over the status line: shows every message whole on hover, where the line has room for the first. */
    // The status line's hover area; a click on it dismisses the messages it shows.
    struct StatusTip : juce::Component, juce::SettableTooltipClient
    {
        std::function<void()> onClick;
        void mouseDown (const juce::MouseEvent&) override
        {
            if (onClick)
                onClick();
        }
    } statusTip;

    friend struct ParvelinEditorTestAccess;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParvelinEditor)
};
