#pragma once

#include "look/HelmoraLookAndFeel.h"
#include "plugin/PluginProcessor.h"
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

    /** A knob that also takes keys: arrows step (Shift: finely), Home and End go to the ends, Enter types a value. */
    struct Knob : juce::Slider
    {
        double step = 1.0, fineStep = 0.1;
        bool keyPressed (const juce::KeyPress&) override;
    };

    /** What the window's own tooltip says at this point: of the peak read-out there, else how to size the window. */
    juce::String tooltipAt (juce::Point<int>) const;
    juce::String getTooltip() override { return tooltipAt (getMouseXYRelative()); }

    /** The status line, and whether it is an alert. */
    juce::String statusText (bool& isAlert) const;

    /** Places the tabs, and the calibration combo with its caption when it is shown. */
    void layoutTabRow();

    /** Shows and edits this channel, as a click on its tab does. */
    void selectChannel (int channel);

    /** Shows one of the curve's views and, for the magnitude, a range (0 fits it), with every channel overlaid or
        not, as the curve's switch does. */
    void showView (ResponseCurve::View view, int rangeDb, bool allChannels = false);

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

    /** Whether the window at this size fits the user area of its display (every size when none is known). */
    bool sizeFits (int percent) const;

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

    //==============================================================================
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
            int band = -1; ///< the EQ band's place on the curve, which gives its colour chip; -1 for other rows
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

        /** Each loaded tab's dot in the colour of its curve, while the curve overlays every channel. */
        std::vector<juce::Colour> dotColours;

        /** The channels bypassed on their own: their dots are dimmed. */
        std::vector<bool> bypassed;

        /** Told of a right-click (or a control-click) on a tab: its menu. */
        std::function<void (int)> onMenu;

        void mouseDown (const juce::MouseEvent&) override;
        void paint (juce::Graphics&) override;

        /** Width of each of n tabs in a row this wide: 112 px, or less when they do not fit with 4-px gaps. */
        static float tabWidth (int numTabs, float rowWidth);

        /** The tab under a point of the component, or -1 for a gap, the space right of the last tab, or outside. */
        int tabAt (float x, float y) const;
    };

    //==============================================================================
    /** Input and output peak meters of the selected channel on a dB scale, with the output's held peak and a clip
        cap that stays lit until the meters are clicked. The editor shows the highest peak above them. */
    class MeterPair : public juce::Component
    {
    public:
        ~MeterPair() override = default;

        std::function<void()> onClick;
        float inDb = -120.0f;
        float outDb = -120.0f;
        float holdDb = -120.0f; ///< the output's held peak, drawn as a line
        float maxDb = -120.0f;  ///< the output's highest peak since the last click, drawn as a number
        bool clip = false;

        void mouseDown (const juce::MouseEvent&) override;
        void paint (juce::Graphics&) override;

        /** The highest peak as shown above the meters: "-3.2", "+0.4", or a dash before any signal. */
        static juce::String peakText (float db);

        /** One bar: a trough, a fill from -60 to 0 dBFS growing upward, and the red cap when clipped. */
        static void drawBar (juce::Graphics& g, juce::Rectangle<float> r, float db, bool clip);

        /** The y of a level on a bar, from -60 dBFS at its foot to 0 dBFS at its top. */
        static float yOfDb (juce::Rectangle<float> bar, float db);
    };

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

    /** A tab's menu: its channel's bypass. */
    juce::PopupMenu tabMenu (int channel);
    void chooseRewFile();
    void chooseImpulseFile();
    void chooseMeasurementFile();

    /** Where the REW file chooser opens: the folder of the selected channel's file, else the home folder. */
    juce::File chooserFolder() const;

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

    ParvelinProcessor& processorRef; // the base class keeps a plain AudioProcessor& under the name "processor"
    HelmoraLookAndFeel lookAndFeel;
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
    int chosenRange = 0; // the user's range for the magnitude: 0 fits it (once anything is loaded)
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
        bypassChannel = 1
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
