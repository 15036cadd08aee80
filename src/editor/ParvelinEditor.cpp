#include "editor/ParvelinEditor.h"

#include "dsp/TargetCurve.h"
#include "editor/PlotAxes.h"

#include "look/Fonts.h"
#include "look/Logo.h"
#include "look/Palette.h"

namespace
{
constexpr int holdTicksBeforeFalling = 45; // 1.5 s at the meters' 30 Hz

const juce::String separator = juce::String::fromUTF8 (" \xc2\xb7 "); // " · "

juce::Font wordmarkFont()
{
    auto f = Helmora::brand (22.0f);
    return f.withExtraKerningFactor (3.0f / f.getHeight());
}

using Helmora::textWidth;

// The status line squeezes its letters this far, at most, before it leaves anything out.
constexpr float minimumStatusScale = 0.88f;

float levelDb (float peak)
{
    return peak > 0.000001f ? 20.0f * std::log10 (peak) : -120.0f;
}

} // namespace

ParvelinEditor::ParvelinEditor (ParvelinProcessor& p) : juce::AudioProcessorEditor (p), processorRef (p)
{
    setLookAndFeel (&lookAndFeel);
    useHouseLookForWindowsOfTheirOwn (true);

    // The wordmark is one white path: faded in its own colour, it needs no transparency layer, which would cost a
    // frame at 200 % more than the whole plot.
    logo = Helmora::logo();

    if (logo != nullptr)
        logo->replaceColour (juce::Colours::white, juce::Colours::white.withAlpha (0.3f));

    loadButton.onClick = [this] { showLoadMenu(); };
    addAndMakeVisible (loadButton);
    clearButton.onClick = [this] { processorRef.clearChannel (selectedChannel); };
    addAndMakeVisible (clearButton);
    for (auto* button : { &undoButton, &redoButton })
        addAndMakeVisible (button);

    for (auto* button : { &setAButton, &setBButton, &copySetButton })
        addAndMakeVisible (button);

    setAButton.setTooltip ("Play correction set A");
    setBButton.setTooltip ("Play correction set B");
    copySetButton.setTooltip ("Copy one correction set over the other");
    setAButton.onClick = [this] { processorRef.playSet (0); };
    setBButton.onClick = [this] { processorRef.playSet (1); };
    copySetButton.onClick = [this]
    {
        showMenu (copySetMenu(), juce::PopupMenu::Options().withTargetComponent (&copySetButton),
                  [] (ParvelinEditor& editor, int result)
                  {
                      if (result <= 0)
                          return;

                      auto& c = editor.processorRef.getCorrections();

                      if (result == levelMatch)
                          c.setLevelMatched (! c.isLevelMatched());
                      else
                          c.copySet (result == copyAToB ? 0 : 1);
                  });
    };

    undoButton.onClick = [this] { processorRef.undo(); };
    redoButton.onClick = [this] { processorRef.redo(); };
    setWantsKeyboardFocus (true);
    setFocusContainerType (FocusContainerType::keyboardFocusContainer);
    juce::Desktop::getInstance().addFocusChangeListener (this);

    // Names for screen readers, where a control shows no text of its own.
    outputKnob.setTitle ("Output");
    amountKnob.setTitle ("Amount");
    calCombo.setTitle ("Calibration channel");
    tabs.setTitle ("Channels");
    meters.setTitle ("Input and output meters");
    curve.setTitle ("Response");
    listViewport.setTitle ("Bands");
    fileLabel.setTitle ("Filter file");
    for (auto* knob : { &outputKnob, &amountKnob })
        knob->setWantsKeyboardFocus (true);
    amountKnob.step = 5.0;
    amountKnob.fineStep = 0.5;
    outputKnob.step = 0.5;

    tabs.onSelect = [this] (int i) { selectChannel (i); };
    tabs.onMenu = [this] (int channel)
    {
        showMenu (tabMenu (channel), juce::PopupMenu::Options().withTargetComponent (&tabs),
                  [channel] (ParvelinEditor& editor, int result)
                  {
                      auto& c = editor.processorRef.getCorrections();

                      if (result == bypassChannel)
                          c.setBypassed (channel, ! c.isBypassed (channel));
                      else if (result == soloChannel)
                          editor.toggleSolo (channel);
                  });
    };
    tabs.onSolo = [this] (int channel) { toggleSolo (channel); };
    addAndMakeVisible (tabs);

    fileLabel.setJustificationType (juce::Justification::centredLeft);
    fileLabel.getProperties().set (HelmoraLookAndFeel::fieldProperty, true);
    addAndMakeVisible (fileLabel);
    outputKnob.setTooltip ("Output: the level of the corrected signal");
    amountKnob.setTooltip ("Amount: how much of the EQ bands' gains plays (Alt+double-click: 100 %)");

    calCombo.setColour (juce::ComboBox::backgroundColourId, Helmora::surface2);
    calCombo.setColour (juce::ComboBox::outlineColourId, Helmora::hairline);
    calCombo.setColour (juce::ComboBox::textColourId, Helmora::text);
    calCombo.setColour (juce::ComboBox::arrowColourId, Helmora::textSecondary);
    calCombo.setTooltip ("Which calibration channel this plugin channel plays");
    calCombo.onChange = [this] { calibrationChosen(); };
    addChildComponent (calCombo);

    // Added first, so that their value boxes are made by the house look, not the framework's.
    for (auto* knob : { &outputKnob, &amountKnob })
    {
        addAndMakeVisible (knob);
        knob->setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        knob->setTextBoxStyle (juce::Slider::TextBoxBelow, false, 80, 24);
    }

    amountKnob.setDoubleClickReturnValue (true, 100.0, juce::ModifierKeys::altModifier);

    trimButton.setTooltip ("Lower Output so that the correction cannot clip a full-scale input");
    trimButton.onClick = [this]
    {
        processorRef.trimOutputToPeak();
        refreshHeadroom();
    };
    addAndMakeVisible (trimButton);
    addAndMakeVisible (engageButton);

    using APVTS = juce::AudioProcessorValueTreeState;
    outputAttachment = std::make_unique<APVTS::SliderAttachment> (processorRef.parameters, "output", outputKnob);
    amountAttachment = std::make_unique<APVTS::SliderAttachment> (processorRef.parameters, "amount", amountKnob);
    enabledAttachment = std::make_unique<APVTS::ButtonAttachment> (processorRef.parameters, "enabled", engageButton);

    // A click on the meters puts out the clip lights and starts the highest peaks afresh.
    meters.onClick = [this]
    {
        processorRef.clipBits.store (0);
        std::fill (std::begin (maxLevelDb), std::end (maxLevelDb), -120.0f);
        timerCallback();
    };
    addAndMakeVisible (meters);

    std::fill (std::begin (inLevelDb), std::end (inLevelDb), -120.0f);
    std::fill (std::begin (outLevelDb), std::end (outLevelDb), -120.0f);
    std::fill (std::begin (holdLevelDb), std::end (holdLevelDb), -120.0f);
    std::fill (std::begin (maxLevelDb), std::end (maxLevelDb), -120.0f);
    startTimerHz (30);

    // Host automation of "enabled" reaches the toggle through its attachment, and from there the curve.
    engageButton.onStateChange = [this]
    {
        const bool on = engageButton.getToggleState() && ! processorRef.getCorrections().isBypassed (selectedChannel);

        // The bands' hues follow at once, as the list's chips do.
        if (on != curve.engaged)
            refresh();
    };

    curve.onViewChosen = [this] (const PlotView&) { refresh(); };
    curve.onSmoothingChosen = [this] (int) { refresh(); };
    curve.onOverlayChosen = [this] (bool) { refresh(); };
    curve.onRoomChosen = [this] (bool) { refresh(); };
    curve.onTargetMenu = [this] (juce::Rectangle<int> near) { showTargetMenu (near); };
    curve.onFitRangeMenu = [this] (juce::Rectangle<int> near) { showFitRangeMenu (near); };
    curve.onChannelPicked = [this] (int channel) { selectChannel (channel); };
    curve.onRangeChosen = [this] (int range)
    {
        chosenRange = range;
        refresh();
    };

    // The band nearest the pointer on the curve is lit in the list too.
    curve.onHoverBand = [this] (int band)
    {
        filterList.highlightedBand = band;
        filterList.repaint();
    };

    addAndMakeVisible (curve);
    addAndMakeVisible (statusTip);
    statusTip.onClick = [this] { processorRef.getCorrections().dismissMessages(); };
    listViewport.setViewedComponent (&filterList, false);
    listViewport.setScrollBarsShown (true, false, false, false);
    listViewport.setScrollBarThickness (10);
    addAndMakeVisible (listViewport);

    processorRef.addChangeListener (this);
    // One layout, scaled: a window that constrains or resizes its content (the Standalone's, clamped to a display)
    // must never squeeze it, or the layout breaks and stays broken.
    fixedSize.setSizeLimits (720, 600, 720, 600);
    setConstrainer (&fixedSize);
    setSize (720, 600);
    refresh();
    refreshHeadroom(); // the window's first look, before any tick
}

void ParvelinEditor::chooseSize (int percent)
{
    // Stored first, because applySize reads the size back from the processor.
    processorRef.setEditorSize (percent);
    applySize();
}

juce::PopupMenu ParvelinEditor::sizeMenu()
{
    juce::PopupMenu menu;
    menu.addSectionHeader ("Window size");

    // The percentage itself serves as the item's id, so the result goes to chooseSize without a
    // lookup, and a dismissed menu still gives 0. The present size is ticked and one too large for
    // the display is greyed.
    for (const int percent : ParvelinProcessor::editorSizes)
        menu.addItem (percent, juce::String (percent) + " %", sizeFits (percent),
                      percent == processorRef.getEditorSize());

    // The menu opens as a window of its own: without the editor's look it would be drawn in the framework's.
    menu.setLookAndFeel (&lookAndFeel);
    return menu;
}

void ParvelinEditor::mouseDown (const juce::MouseEvent& e)
{
    // The highest peak's number resets with the meters, as users click it.
    if (! e.mods.isPopupMenu() && peakArea().contains (e.getPosition()) && meters.onClick)
    {
        meters.onClick();
        return;
    }

    if (! e.mods.isPopupMenu())
        return;

    showMenu (sizeMenu(), juce::PopupMenu::Options().withTargetComponent (this).withMousePosition(),
              [] (ParvelinEditor& editor, int result)
              {
                  if (result > 0)
                      editor.chooseSize (result);
              });
}

void ParvelinEditor::setScaleFactor (float newHostScale)
{
    // The host's scale is kept apart from the user's size and the base class gets their product: a
    // host scale of 2 with a size of 125 % would give 2.5. Neither overwrites the other, so either
    // can change alone.
    hostScale = newHostScale;
    appliedScale = 0.0f; // apply whatever the product is
    applySize();
}

bool ParvelinEditor::sizeFits (int percent) const
{
    // The display the window is on (or the main one), less its taskbars and docks; with none known, every size.
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const auto* display = isShowing() ? displays.getDisplayForRect (getScreenBounds()) : displays.getPrimaryDisplay();

    if (display == nullptr || display->userArea.isEmpty())
        return true;

    // The smallest size is always offered: a screen smaller than that gets it all the same.
    return percent == ParvelinProcessor::editorSizes.front()
           || sizeFitsArea (hostScale * (float) percent / 100.0f, display->userArea, frameSize());
}

bool ParvelinEditor::sizeFitsArea (float scale, juce::Rectangle<int> userArea, juce::BorderSize<int> frame)
{
    return 720.0f * scale + (float) frame.getLeftAndRight() <= (float) userArea.getWidth()
           && 600.0f * scale + (float) frame.getTopAndBottom() <= (float) userArea.getHeight();
}

juce::BorderSize<int> ParvelinEditor::frameSize() const
{
    // What the window around the editor adds: the native frame (a title bar, borders) and whatever the window
    // itself holds beside the editor (the Standalone's own title bar and options).
    auto* top = getTopLevelComponent();

    if (top == nullptr || ! top->isOnDesktop())
        return {};

    juce::BorderSize<int> frame;

    if (auto* peer = top->getPeer())
        if (const auto native = peer->getFrameSizeIfPresent())
            frame = *native;

    if (top != this)
    {
        const auto own = top->getLocalArea (this, getLocalBounds());
        frame = frame.addedTo (juce::BorderSize<int> { std::max (0, own.getY()), std::max (0, own.getX()),
                                                       std::max (0, top->getHeight() - own.getBottom()),
                                                       std::max (0, top->getWidth() - own.getRight()) });
    }

    return frame;
}

void ParvelinEditor::applySize()
{
    const auto scale = hostScale * (float) processorRef.getEditorSize() / 100.0f;

    if (scale != appliedScale)
    {
        appliedScale = scale;
        AudioProcessorEditor::setScaleFactor (scale);

        // Whatever squeezed it before, the layout is the whole window's again.
        setSize (720, 600);
        resized();

        // The Standalone's window is ours to move: one that grew past its display's edge comes back onto it, moved
        // rather than shrunk (its content would be squeezed). A host's window is the host's.
        if (auto* top = getTopLevelComponent();
            juce::JUCEApplicationBase::isStandaloneApp() && top != this && top->isOnDesktop())
            if (const auto* display =
                    juce::Desktop::getInstance().getDisplays().getDisplayForRect (top->getScreenBounds()))
            {
                const auto area = display->userArea;
                auto b = top->getBounds();
                b.setPosition (
                    juce::jlimit (area.getX(), std::max (area.getX(), area.getRight() - b.getWidth()), b.getX()),
                    juce::jlimit (area.getY(), std::max (area.getY(), area.getBottom() - b.getHeight()), b.getY()));
                top->setTopLeftPosition (b.getPosition());
            }
    }
}

namespace
{
/** The house look for what the framework opens as windows of their own while an editor is open: its file browser
    where the system offers no file dialog, and the Standalone's options menu. Shared by every open editor. */
HelmoraLookAndFeel& sharedLook()
{
    // Made at the first use and kept until the program or plugin is unloaded, so it does not go
    // with the editor that first asked for it.
    static HelmoraLookAndFeel look;
    return look;
}

// How many editors are open: the default look is shared by them all, so only the first may set it
// and only the last may take it away.
int openEditors = 0;
} // namespace

void ParvelinEditor::useHouseLookForWindowsOfTheirOwn (bool opening)
{
    // With two editors, the count goes 0 to 1 and sets the look, then 1 to 2 and leaves it.
    // Closing goes 2 to 1 and leaves it, then 1 to 0 and restores the framework's. This holds only
    // if each editor calls once with true and once with false.
    if (opening && openEditors++ == 0)
        juce::LookAndFeel::setDefaultLookAndFeel (&sharedLook());
    else if (! opening && --openEditors == 0)
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

ParvelinEditor::~ParvelinEditor()
{
    useHouseLookForWindowsOfTheirOwn (false);
    // Both broadcasters keep plain pointers to their listeners, and they outlive this window.
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    processorRef.removeChangeListener (this);
    // A component must let go of its look before the look is destroyed.
    setLookAndFeel (nullptr);
}

//==============================================================================
ParvelinProcessor::ChannelSlot ParvelinEditor::selectedSlot() const
{
    return shown.value->slots()[(size_t) juce::jlimit (0, parvelin::maxChannels - 1, selectedChannel)];
}

void ParvelinEditor::selectChannel (int channel)
{
    // Not checked here: refresh brings the channel into the range of the active ones.
    selectedChannel = channel;
    refresh();
}

void ParvelinEditor::pointAt (double hz)
{
    const auto plot = PlotAxes::plotArea (curve.getLocalBounds().toFloat());
    curve.setPointer (PlotAxes::xOfFrequency (plot, hz));
}

void ParvelinEditor::changeListenerCallback (juce::ChangeBroadcaster*)
{
    refresh();
}

std::vector<ParvelinEditor::FilterList::Row> ParvelinEditor::listRows() const
{
    const auto slot = selectedSlot();
    return listRowsFor (processorRef.scaledSpec (slot), slot, shown.sampleRate,
                        processorRef.getCorrections().isLoadingResponse (selectedChannel));
}

void ParvelinEditor::sizeFilterList()
{
    filterList.rows = listRows();
    // The width leaves 12 pixels for the 10-pixel scroll bar and a small gap. An empty list keeps
    // the height of one row, and neither side falls to zero.
    filterList.setSize (std::max (1, listViewport.getWidth() - 12),
                        std::max (1, (int) filterList.rows.size()) * FilterList::rowHeight);
    filterList.repaint();
}

void ParvelinEditor::refresh()
{
    // The corrections as they are now, taken once: a host thread may restore state while the window is brought up to
    // date, and everything below (and what paint shows until the next change) reads this one value.
    shown = processorRef.getCorrections().view();
    const auto& slots = shown.value->slots();
    const int n = processorRef.getNumActiveChannels();
    selectedChannel = juce::jlimit (0, n - 1, selectedChannel);
    applySize(); // a restored project may bring its own

    juce::StringArray labels;
    std::vector<bool> loaded;

    for (int i = 0; i < n; ++i)
    {
        labels.add (processorRef.getChannelLabel (i));
        loaded.push_back (slots[(size_t) i].isLoaded());
    }

    tabs.labels = labels;
    tabs.loaded = loaded;
    tabs.selected = selectedChannel;
    tabs.repaint();

    const auto& slot = slots[(size_t) selectedChannel];
    const bool noFile = slot.file == juce::File();
    juce::String label;

    if (slot.source == ParvelinProcessor::SourceKind::fit)
        label = "Fitted to target: " + juce::String ((int) slot.eq.size()) + " bands";
    else if (noFile && slot.impulse != nullptr && slot.impulse->file != juce::File())
        label = slot.impulse->file.getFileName();
    else if (noFile)
        label = "No filter file loaded";
    else if (! slot.isCorrectionFile())
        label = slot.file.getFileName();
    else
        label = "Ulvanneth: " + slot.name
                + (slot.source == ParvelinProcessor::SourceKind::ulvaNamed
                       ? juce::String::fromUTF8 (" \xe2\x80\x94 ") + slot.file.getFileNameWithoutExtension()
                       : juce::String());

    fileLabel.setText (label, juce::dontSendNotification);
    fileLabel.setTooltip (slot.file != juce::File() ? slot.file.getFullPathName()
                          : slot.impulse != nullptr && slot.impulse->file != juce::File()
                              ? slot.impulse->file.getFullPathName()
                              : juce::String());
    fileLabel.setColour (juce::Label::textColourId,
                         noFile && slot.impulse == nullptr ? Helmora::textTertiary : Helmora::text);

    refreshCalCombo();
    clearButton.setEnabled (! (noFile && slot.eq.empty() && ! slot.playsWhole() && slot.impulse == nullptr));

    sizeFilterList();

    // Another channel, or a correction loaded anew, opens at its first band; a retune ("amount") keeps the place.
    ListedCorrection nowListed { selectedChannel, slot.file,         slot.modTime,
                                 slot.eq.size(),  slot.phase.size(), slot.impulse };

    if (! (nowListed == listedCorrection))
    {
        listedCorrection = std::move (nowListed);
        listViewport.setViewPosition (0, 0);
    }

    // A channel bypassed on its own is drawn as the whole bus is when disengaged.
    const bool engaged = engageButton.getToggleState() && ! shown.value->playingSet().isBypassed (selectedChannel);

    // The rate of the last preparation (a host may prepare from its own thread).
    const double preparedRate = shown.sampleRate;
    const double rate = preparedRate > 0.0 ? preparedRate : 48000.0;

    // Each listed band's section as the engine plays it.
    curve.bands.clear();
    const auto played = parvelin::programOf (slot.correction(), rate, processorRef.amountFraction());

    for (int k = 0, listed = 0; k < played.eqCount; ++k)
        if (slot.eq[(size_t) k].enabled)
            curve.bands.push_back (
                { played.sections[(size_t) k], Helmora::bandColour (listed++, engaged), slot.eq[(size_t) k].fc });

    curve.sampleRate = rate;
    curve.impulse.reset();

    if (slot.impulse != nullptr)
        curve.impulse = slot.impulse->magnitude;

    // Until anything is loaded the range is the one the plot has always had; after, the user's (fit by default).
    bool anyLoaded = false;
    for (int i = 0; i < n; ++i)
        anyLoaded = anyLoaded || slots[(size_t) i].isLoaded();

    // The measurement smoothed once per file and choice, not on every refresh.
    const auto measured = shown.value->playingSet().measurements[(size_t) selectedChannel].source;
    if (measured == nullptr)
    {
        curve.measuredHz.clear();
        curve.measuredDb.clear();
        curve.measuredPhaseDegrees.clear();
        curve.predictedDb.clear();
        measuredShown = nullptr;
    }
    else if (measured != measuredShown || curve.smoothing != measuredSmoothing)
    {
        measuredShown = measured;
        measuredSmoothing = curve.smoothing;
        curve.measuredHz = measured->data.hz;
        curve.measuredDb = PlotData::smoothedAs (measured->data, curve.smoothing);
        curve.measuredPhaseDegrees = measured->data.phaseDegrees;
    }

    curve.rangeDb = anyLoaded || measured != nullptr || chosenRange != 0 ? chosenRange : 24;
    refreshViews();
    refreshOverlays (slots, n);
    refreshAim (n);

    // FIT keeps its range through small changes of the same channel's curves; another channel fits afresh.
    curve.fitRangeDb = curve.fitRangeFrom (selectedChannel == fittedChannel ? curve.fitRangeDb : 0.0);
    fittedChannel = selectedChannel;

    const auto& undoName = shown.undoName;
    const auto& redoName = shown.redoName;
    const int playingSet = shown.value->playing;
    setAButton.setToggleState (playingSet == 0, juce::dontSendNotification);
    setBButton.setToggleState (playingSet == 1, juce::dontSendNotification);
    undoButton.setEnabled (undoName.isNotEmpty());
    redoButton.setEnabled (redoName.isNotEmpty());
    undoButton.setTooltip (undoName.isNotEmpty() ? "Undo " + undoName : juce::String ("Nothing to undo"));
    redoButton.setTooltip (redoName.isNotEmpty() ? "Redo " + redoName : juce::String ("Nothing to redo"));

    tabs.soloed = processorRef.soloedChannel();
    tabs.bypassed.clear();
    for (int i = 0; i < n; ++i)
        tabs.bypassed.push_back (shown.value->playingSet().isBypassed (i));

    correctionPeakStale = true;
    curve.setPointer (curve.pointerPosition());
    curve.layoutWords();
    // The line may be cut where the header is narrow: on hover it reads whole, every message or the summary.
    const auto& messages = shown.value->messages;
    bool alert = false;
    statusTip.setTooltip (messages.isEmpty() ? statusText (alert) : messages.joinIntoString ("\n"));
    filterList.engaged = engaged;

    if (curve.engaged != engaged)
    {
        curve.engaged = engaged;
        curve.repaint();
    }

    repaint();
}

juce::String ParvelinEditor::headroomText (bool& clips) const
{
    const double peak = correctionPeak + (double) processorRef.parameters.getRawParameterValue ("output")->load();
    clips = peak > ParvelinProcessor::clipToleranceDb;
    const double rounded = std::round (peak * 10.0) / 10.0;
    return "peak (all) " + juce::String (clips || rounded > 0.0 ? "+" : "")
           + juce::String (rounded == 0.0 ? 0.0 : rounded, 1) + " dB";
}

juce::PopupMenu ParvelinEditor::copySetMenu()
{
    juce::PopupMenu menu;
    menu.addItem (copyAToB, juce::String::fromUTF8 ("Copy A \xe2\x86\x92 B"));
    menu.addItem (copyBToA, juce::String::fromUTF8 ("Copy B \xe2\x86\x92 A"));
    menu.addSeparator();
    menu.addItem (levelMatch, "Level-matched comparison (B trimmed to A's average level)", true,
                  processorRef.getCorrections().isLevelMatched());
    menu.setLookAndFeel (&lookAndFeel);
    return menu;
}

void ParvelinEditor::toggleSolo (int channel)
{
    processorRef.solo (processorRef.soloedChannel() == channel ? -1 : channel);
    refresh();
}

juce::PopupMenu ParvelinEditor::tabMenu (int channel)
{
    juce::PopupMenu menu;
    menu.addItem (bypassChannel, "Bypass " + processorRef.getChannelLabel (channel), true,
                  processorRef.getCorrections().isBypassed (channel));
    menu.addItem (soloChannel, "Solo " + processorRef.getChannelLabel (channel), true,
                  processorRef.soloedChannel() == channel);
    menu.setLookAndFeel (&lookAndFeel);
    return menu;
}

bool ParvelinEditor::keyPressed (const juce::KeyPress& key)
{
    // Escape is taken only while there are messages to dismiss; otherwise it goes on to whoever
    // else wants it.
    if (key == juce::KeyPress::escapeKey && ! processorRef.getCorrections().messages().isEmpty())
    {
        processorRef.getCorrections().dismissMessages();
        return true;
    }

    if (key.getKeyCode() != 'Z' && key.getKeyCode() != 'z')
        return false;

    const auto mods = key.getModifiers();

    // isCommandDown is Ctrl on Windows and Linux and Command on a Mac. A plain Z, or one with Alt,
    // is passed on rather than swallowed.
    if (! mods.isCommandDown() || mods.isAltDown())
        return false;

    if (mods.isShiftDown())
        processorRef.redo();
    else
        processorRef.undo();

    // The shortcut counts as handled even when there was nothing to undo or redo.
    return true;
}

void ParvelinEditor::showView (const PlotView& view, int rangeDb, bool allChannels)
{
    curve.view = &view;
    curve.overlayAll = allChannels;
    chosenRange = rangeDb;
    refresh();
}

bool ParvelinEditor::isComputingViews()
{
    collectImpulse();

    if (! curve.view->needsChain (curve))
        return false;

    bool pending = false;
    processorRef.correctionChain (selectedChannel, &pending);
    return pending
           || (impulseJob.valid() && impulseJob.wait_for (std::chrono::seconds (0)) != std::future_status::ready);
}

void ParvelinEditor::refreshViews()
{
    viewedOutputDb = processorRef.parameters.getRawParameterValue ("output")->load();

    if (! curve.view->needsChain (curve))
    {
        curve.chain.reset();
        return;
    }

    curve.chain = processorRef.correctionChain (selectedChannel);
    const auto& c = *curve.chain;

    // The prediction follows the correction: the product at the measurement's points, then smoothed.
    if (measuredShown != nullptr)
        curve.predictedDb = PlotData::predictedAs (measuredShown->data, c, curve.smoothing);
    else
        curve.predictedDb.clear();

    if (! curve.view->needsImpulse())
        return;

    impulseWanted = ImpulseInputs { c.sampleRate, c.gain, c.delaySamples, c.sections, c.response };
    collectImpulse();
}

void ParvelinEditor::refreshOverlays (const parvelin::ChannelSlots& slots, int activeChannels)
{
    curve.overlays.clear();
    tabs.dotColours.clear();
    curve.selectedChannel = selectedChannel;
    curve.selectedColour = ResponseCurve::channelColour (selectedChannel);

    // A channel has one colour wherever it shows: its tab's dot, its curve among the others', the room's table.
    for (int ch = 0; ch < activeChannels; ++ch)
        tabs.dotColours.push_back (ResponseCurve::channelColour (ch));

    if (! curve.overlayAll)
        return;

    for (int ch = 0; ch < activeChannels; ++ch)
    {
        const auto measured = shown.value->playingSet().measurements[(size_t) ch].source;

        if (ch == selectedChannel || (! slots[(size_t) ch].isLoaded() && measured == nullptr))
            continue;

        PlotData::Overlay o;
        o.channel = ch;
        o.colour = ResponseCurve::channelColour (ch);
        o.chain = processorRef.correctionChain (ch);

        if (measured != nullptr)
        {
            o.measuredHz = measured->data.hz;
            o.measuredDb = PlotData::smoothedAs (measured->data, curve.smoothing);
            o.predictedDb = PlotData::predictedAs (measured->data, o.chain, curve.smoothing);
            o.measuredReference = ResponseCurve::referenceOf (o.measuredHz, o.measuredDb);
        }

        curve.overlays.push_back (std::move (o));
    }
}

void ParvelinEditor::collectImpulse()
{
    // At most one job runs at a time. The zero wait only asks whether it is done, as waiting
    // longer would freeze the window, and a later tick asks again. Once get has taken the samples,
    // the future is no longer valid and a new job may start.
    if (impulseJob.valid())
    {
        if (impulseJob.wait_for (std::chrono::seconds (0)) != std::future_status::ready)
            return;

        auto samples = impulseJob.get();

        // The wish may have changed during the work. If it went from one set of values to a second
        // and then a third, the first result is dropped here, the second is never computed, and
        // the code below starts on the third.
        if (impulseComputing == impulseWanted)
        {
            curve.impulseSamples = std::move (samples);
            curve.repaint();
            return;
        }
    }

    // Nothing to do if no impulse was ever wanted, or if the last one computed is the one wanted.
    if (! impulseWanted.has_value() || impulseComputing == impulseWanted || ! curve.chain.has_value())
        return;

    // Up to where the response ends and the sections have long died away: half a second past both, at most four.
    const auto chain = *curve.chain;
    const double taps = chain.response != nullptr ? (double) chain.response->taps.size() : 0.0;
    // At 48 kHz, a delay of 480 samples and 4096 taps give 480 + 4096 + 24000 = 28576 samples,
    // well under the limit of 192000.
    const int n = (int) std::min (chain.sampleRate * 4.0, chain.delaySamples + taps + chain.sampleRate * 0.5);
    impulseComputing = impulseWanted;
    // The job works on its own copy of the chain and does not touch the editor. A future from
    // std::async waits in its destructor, so an editor closed in the middle of a job stays until
    // the job has ended.
    impulseJob = std::async (std::launch::async, [chain, n] { return chain.impulseResponse (n); });
}

void ParvelinEditor::refreshHeadroom()
{
    const float output = processorRef.parameters.getRawParameterValue ("output")->load();

    // Called on every tick, so the costly part, the correction's peak, runs only after refresh has
    // marked it stale. With a fresh peak and an unmoved Output there is nothing to draw either.
    if (correctionPeakStale)
    {
        correctionPeak = processorRef.correctionPeakDb();
        correctionPeakStale = false;
    }
    else if (output == shownOutputDb)
    {
        return;
    }

    shownOutputDb = output;
    bool clips = false;
    // Called for the flag alone, which turns Trim on or off. paint composes the text again when
    // the area below is redrawn.
    headroomText (clips);
    trimButton.setEnabled (clips);
    repaint (headroomArea);
}

juce::String ParvelinEditor::shownStatus (bool& isAlert) const
{
    juce::StringArray parts;

    for (auto rest = statusText (isAlert);;)
    {
        const int at = rest.indexOf (separator);
        parts.add (rest.substring (0, at < 0 ? rest.length() : at));

        if (at < 0)
            break;

        rest = rest.substring (at + separator.length());
    }
    const auto font = Helmora::ui (12.0f);
    const float room = (float) statusArea.getWidth() / minimumStatusScale;

    // Too long for its place: the middle parts go first, so that what the line begins with (the channel's
    // correction) and ends with (the set that plays, its trim) both stay whole; the tooltip has it all.
    while (parts.size() > 2 && textWidth (font, parts.joinIntoString (separator)) > room)
        parts.remove (parts.size() - 2);

    return parts.joinIntoString (separator);
}

juce::String ParvelinEditor::statusText (bool& isAlert) const
{
    isAlert = true;

    const auto& now = *shown.value;

    if (const auto& messages = now.messages; ! messages.isEmpty())
        return messages.size() == 1 ? messages[0]
                                    : messages[0] + separator + juce::String (messages.size() - 1)
                                          + (messages.size() == 2 ? " more message" : " more messages");

    const auto slot = selectedSlot();
    const int n = processorRef.getNumActiveChannels();
    isAlert = false;

    // A solo lasts until it is ended, and says so all the while: the room is not what plays.
    if (const int alone = processorRef.soloedChannel(); alone >= 0)
        return processorRef.getChannelLabel (alone) + " soloed: the other channels are muted" + separator
               + "Alt-click its tab to end it";

    // Which set plays, once there are two to tell apart.
    auto setName = now.playing == 1 || ! now.idleSet().isEmpty() ? separator + "set " + (now.playing == 0 ? "A" : "B")
                                                                 : juce::String();

    if (now.levelMatched && now.playing == 1)
    {
        const float trim = std::round (processorRef.setTrimDb() * 10.0f) / 10.0f;
        setName << " (matched " << (trim > 0.0f ? "+" : "") << juce::String (trim == 0.0f ? 0.0f : trim, 1) << " dB)";
    }

    if (slot.file == juce::File() && slot.eq.empty() && ! slot.playsWhole() && slot.impulse == nullptr)
        return (n >= 2 ? juce::String ("Drop an Ulvanneth .hcorr, or one REW file per channel")
                       : juce::String ("Load or drop a REW filter settings file (.txt)"))
               + setName;

    isAlert = true;

    if (slot.missing)
        return "File missing, using the saved correction";

    if (slot.impulseMissing)
        return "Impulse response file missing, using the saved response";

    if (! slot.warnings.isEmpty())
        return slot.warnings[0];

    isAlert = false;

    // A channel bypassed on its own says so before anything else it holds.
    if (shown.value->playingSet().isBypassed (selectedChannel))
        return processorRef.getChannelLabel (selectedChannel) + " bypassed" + separator
               + "right-click its tab to play it" + setName;

    if (slot.playsWhole())
    {
        const auto enabled = [] (const std::vector<parvelin::FilterSpec>& bands)
        { return (int) std::count_if (bands.begin(), bands.end(), [] (const auto& b) { return b.enabled; }); };

        auto text = juce::String (enabled (slot.eq)) + " EQ" + separator + juce::String (enabled (slot.phase))
                    + " phase" + separator + juce::String (slot.delayMs, 2) + " ms" + separator
                    + (slot.gainDb > 0.0 ? "+" : "") + juce::String (slot.gainDb, 1) + " dB";

        if (slot.polarity < 0)
            text << separator << "inverted";

        if (slot.impulse != nullptr)
            text << separator << "FIR";

        return text + setName;
    }

    const auto count = (int) slot.eq.size();
    auto text = juce::String (count) + (count == 1 ? " filter" : " filters");

    if (n >= 2)
        text << " on " << processorRef.getChannelLabel (selectedChannel) << separator
             << processorRef.getLoadedChannelCount() << " of " << n << " channels";

    return text + separator + (slot.impulse != nullptr ? "FIR" : "EQ only") + setName;
}

//==============================================================================
void ParvelinEditor::resized()
{
    auto area = getLocalBounds().reduced (16);
    headerCard = area.removeFromTop (124);

    auto inner = headerCard.reduced (12);
    auto firstRow = inner.removeFromTop (24);
    // The wordmark's own width (about 90 px), so that the status line has the rest; fixed, so that the layout is the
    // same whichever framework measures the font.
    brandArea = firstRow.removeFromLeft (104);
    redoButton.setBounds (firstRow.removeFromRight (46).withSizeKeepingCentre (46, 22));
    firstRow.removeFromRight (4);
    undoButton.setBounds (firstRow.removeFromRight (46).withSizeKeepingCentre (46, 22));
    firstRow.removeFromRight (10);
    copySetButton.setBounds (firstRow.removeFromRight (44).withSizeKeepingCentre (44, 22));
    firstRow.removeFromRight (4);
    setBButton.setBounds (firstRow.removeFromRight (24).withSizeKeepingCentre (24, 22));
    firstRow.removeFromRight (2);
    setAButton.setBounds (firstRow.removeFromRight (24).withSizeKeepingCentre (24, 22));
    firstRow.removeFromRight (10);
    statusArea = firstRow;
    statusTip.setBounds (statusArea);

    inner.removeFromTop (8);
    auto buttonRow = inner.removeFromTop (30);
    loadButton.setBounds (buttonRow.removeFromLeft (84));
    buttonRow.removeFromLeft (8);
    clearButton.setBounds (buttonRow.removeFromLeft (64));
    engageButton.setBounds (buttonRow.removeFromRight (116));
    fileLabel.setBounds (buttonRow.reduced (10, 0));

    inner.removeFromTop (8);
    tabRowArea = inner.removeFromTop (30);
    layoutTabRow();

    area.removeFromTop (12);
    curve.setBounds (area.removeFromTop (232));
    area.removeFromTop (12);

    listCard = area.removeFromLeft (432);
    listHeaderArea = { listCard.getX(), listCard.getY() + 4, listCard.getWidth(), 22 };
    const int visibleRows = std::max (1, (listCard.getHeight() - 34) / FilterList::rowHeight);
    listViewport.setBounds (listCard.getX() + 1, listCard.getY() + 28, listCard.getWidth() - 2,
                            visibleRows * FilterList::rowHeight);

    area.removeFromLeft (12);
    controlsCard = area;

    const int m = std::max (0, std::min (44, controlsCard.getWidth() - 24));
    meters.setBounds (controlsCard.getRight() - 12 - m, controlsCard.getY() + 18, m,
                      std::max (0, controlsCard.getHeight() - 50));

    const int off = (controlsCard.getWidth() - m - 192) / 2;
    amountKnob.setBounds (controlsCard.getX() + 12 + off, controlsCard.getY() + 26, 80, 104);
    outputKnob.setBounds (controlsCard.getX() + 100 + off, controlsCard.getY() + 26, 80, 104);

    logoArea = controlsCard.reduced (12).removeFromBottom (14);

    // Above the knobs, ending over the output knob: the peak the correction reaches there, and its trim.
    trimButton.setBounds (outputKnob.getRight() - 44, controlsCard.getY() + 6, 44, 18);
    headroomArea = { amountKnob.getX(), controlsCard.getY() + 6, trimButton.getX() - 6 - amountKnob.getX(), 18 };

    sizeFilterList();
}

void ParvelinEditor::layoutTabRow()
{
    // Emptied first, so that no label area is left over from a time when the combo was shown.
    calLabelArea = {};

    if (! calComboShown)
    {
        tabs.setBounds (tabRowArea);
        return;
    }

    const int n = processorRef.getNumActiveChannels();
    const int rowWidth = tabRowArea.getWidth();
    // Each tab gets 116 pixels, less the gap after the last, and 272 are held back for the
    // calibration part and a gap of 8. In a row of 664, two channels take 228 and eight are
    // squeezed from 924 into 392.
    const int w = juce::jlimit (0, rowWidth, std::min (n * 116 - 4, rowWidth - 272));

    auto rest = tabRowArea;
    tabs.setBounds (rest.removeFromLeft (w));
    auto calibrationArea = rest.removeFromRight (std::min (rest.getWidth(), 264));
    // 74 of the 264 pixels go to the painted "Calibration" caption and the rest to the combo. The
    // minimum keeps both within a row too narrow for them.
    calLabelArea = calibrationArea.removeFromLeft (std::min (calibrationArea.getWidth(), 74));
    calCombo.setBounds (calibrationArea.reduced (0, 2));
}

//==============================================================================
void ParvelinEditor::paint (juce::Graphics& g)
{
    g.fillAll (Helmora::background);

    for (const auto& card : { headerCard, listCard, controlsCard })
    {
        g.setColour (Helmora::surface);
        g.fillRoundedRectangle (card.toFloat(), 12.0f);
        g.setColour (Helmora::hairline);
        g.drawRoundedRectangle (card.toFloat().reduced (0.5f), 12.0f, 1.0f);
    }

    static const juce::Font wordmark = [] { return wordmarkFont(); }();
    static const juce::Font statusFont = Helmora::ui (12.0f);
    static const juce::Font headFont = Helmora::uiMedium (11.0f);
    static const juce::Font labelFont = Helmora::uiMedium (12.0f);

    g.setColour (Helmora::text);
    g.setFont (wordmark);
    g.drawText ("PARVELIN", brandArea, juce::Justification::centredLeft, false);

    bool alert = false;
    const auto status = shownStatus (alert);
    g.setColour (alert ? Helmora::alert : Helmora::textTertiary);
    g.setFont (statusFont);
    g.drawFittedText (status, statusArea, juce::Justification::centredRight, 1, minimumStatusScale);

    g.setFont (headFont);
    g.setColour (Helmora::textTertiary);
    const int vx = listViewport.getX();
    const int hy = listHeaderArea.getY(), hh = listHeaderArea.getHeight();
    g.drawText ("Type", vx + 40, hy, 86, hh, juce::Justification::centredLeft, false);
    g.drawText ("Freq", vx + 134, hy, 84, hh, juce::Justification::centredRight, false);
    g.drawText ("Gain", vx + 228, hy, 78, hh, juce::Justification::centredRight, false);
    g.drawText ("Q", vx + 316, hy, 76, hh, juce::Justification::centredRight, false);
    g.setColour (Helmora::hairline);
    g.fillRect (vx + 12, listHeaderArea.getBottom(), listHeaderArea.getWidth() - 24, 1);

    if (calComboShown)
    {
        g.setColour (Helmora::textTertiary);
        g.setFont (Helmora::uiMedium (12.0f));
        g.drawText ("Calibration", calLabelArea.withTrimmedRight (8), juce::Justification::centredRight, false);
    }

    g.setColour (Helmora::textSecondary);
    g.setFont (labelFont);

    for (const auto& [knob, caption] : { std::pair { &amountKnob, "Amount" }, std::pair { &outputKnob, "Output" } })
        g.drawText (caption, knob->getX(), knob->getBottom() + 6, knob->getWidth(), 16, juce::Justification::centred,
                    false);

    if (logo != nullptr)
        logo->drawWithin (g, logoArea.toFloat(), juce::RectanglePlacement::centred, 1.0f);

    bool clips = false;
    const auto headroom = headroomText (clips);
    g.setFont (Helmora::ui (11.0f));
    g.setColour (clips ? Helmora::accent : Helmora::textSecondary);
    g.drawText (headroom, headroomArea, juce::Justification::centredRight, false);

    // The output's highest peak since the meters were last clicked, above them; red once it clipped.
    static const juce::Font peakFont = Helmora::ui (10.0f);
    g.setFont (peakFont);
    g.setColour (meters.clip ? Helmora::alert : Helmora::textSecondary);
    g.drawText (MeterPair::peakText (meters.maxDb), peakArea(), juce::Justification::centred, false);
}

juce::String ParvelinEditor::tooltipAt (juce::Point<int> point) const
{
    // The number above the meters is painted by the editor and is no component, so its tooltip has
    // to be found by position.
    if (peakArea().contains (point))
        return juce::String (meters.clip ? "The output clipped. " : "")
               + "The highest output peak over all channels since the last reset: click to reset it";

    return "Right-click here for the window's size";
}

juce::Rectangle<int> ParvelinEditor::peakArea() const
{
    // A strip 12 pixels high that ends 2 above the meters. Painting, clicks, the tooltip and the
    // timer's repaint all ask here, so they agree on where the number is.
    return meters.getBounds().withHeight (12).translated (0, -14);
}

juce::Component* ParvelinEditor::focusedControl() const
{
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    // Focus on the editor itself, on nothing or in another window gives null, so no ring is drawn
    // round the whole window.
    return focused != nullptr && focused != this && isParentOf (focused) ? focused : nullptr;
}

namespace
{
/** A knob's value box: reached through its knob, as Tab would open it for typing. */
bool isValueBox (const juce::Component* c)
{
    // A slider's value box is a Label whose parent is the Slider. Both are tested, so that
    // fileLabel, a Label outside a knob, is not taken for one.
    return dynamic_cast<const juce::Label*> (c) != nullptr
           && dynamic_cast<const juce::Slider*> (c->getParentComponent()) != nullptr;
}

/** The framework's walk (top to bottom, then left to right), less the knobs' value boxes. */
struct ReadingOrder : juce::ComponentTraverser
{
    explicit ReadingOrder (juce::Component& windowToWalk) : window (windowToWalk) {}

    juce::Component* getDefaultComponent (juce::Component* parent) override
    {
        const auto all = getAllComponents (parent);
        return all.empty() ? nullptr : all.front();
    }

    juce::Component* getNextComponent (juce::Component* current) override { return neighbour (current, 1); }
    juce::Component* getPreviousComponent (juce::Component* current) override { return neighbour (current, -1); }

    std::vector<juce::Component*> getAllComponents (juce::Component* parent) override
    {
        auto all = walk.getAllComponents (parent);
        all.erase (std::remove_if (all.begin(), all.end(), isValueBox), all.end());
        return all;
    }

private:
    juce::Component* neighbour (juce::Component* current, int direction)
    {
        // Searches the whole window and not only the current control's parent, which is why the
        // window is passed to the constructor.
        const auto all = getAllComponents (&window);
        const auto it = std::find (all.begin(), all.end(), current);

        // The current control may be missing from the list, as a value box is. Going forward then
        // starts at the first control and going back at the last.
        if (it == all.end())
            return all.empty() ? nullptr : (direction > 0 ? all.front() : all.back());

        // There is no wrapping: with five controls, a step on from index 4 gives 5 and so null.
        const auto index = (int) (it - all.begin()) + direction;
        return index >= 0 && index < (int) all.size() ? all[(size_t) index] : nullptr;
    }

    juce::Component& window;
    juce::KeyboardFocusTraverser walk;
};
} // namespace

std::unique_ptr<juce::ComponentTraverser> ParvelinEditor::createKeyboardFocusTraverser()
{
    return std::make_unique<ReadingOrder> (*this);
}

bool parvelin::Knob::keyPressed (const juce::KeyPress& key)
{
    const auto code = key.getKeyCode();
    const auto mods = key.getModifiers();

    // Passed up to the editor, which handles Ctrl or Command with Z. Shift is not in the test,
    // because it picks the fine step below.
    if (mods.isCommandDown() || mods.isAltDown() || mods.isCtrlDown())
        return false;

    const bool up = code == juce::KeyPress::upKey || code == juce::KeyPress::rightKey;
    const bool down = code == juce::KeyPress::downKey || code == juce::KeyPress::leftKey;

    if (up || down)
    {
        const auto by = mods.isShiftDown() ? fineStep : step;
        // With Amount at 50, the up arrow gives 55 and Shift with the down arrow gives 49.5.
        // Slider::setValue keeps the result within the range, so a step past the end stops there,
        // and the notification carries it to the parameter.
        setValue (getValue() + (up ? by : -by), juce::sendNotificationSync);
        return true;
    }

    if (code == juce::KeyPress::homeKey || code == juce::KeyPress::endKey)
    {
        setValue (code == juce::KeyPress::homeKey ? getMinimum() : getMaximum(), juce::sendNotificationSync);
        return true;
    }

    if (code == juce::KeyPress::returnKey)
    {
        showTextBox();
        return true;
    }

    return juce::Slider::keyPressed (key);
}

juce::Rectangle<int> ParvelinEditor::ringArea (juce::Component& control) const
{
    // The tabs take the keys for the selected one: the ring is around it.
    if (&control == &tabs && tabs.selected >= 0 && tabs.selected < tabs.labels.size())
        return getLocalArea (&tabs, tabs.tabBounds (tabs.selected).toNearestInt()).expanded (3);

    return getLocalArea (&control, control.getLocalBounds()).expanded (3);
}

void ParvelinEditor::globalFocusChanged (juce::Component*)
{
    // Focus moves anywhere on the desktop: only a ring that comes, goes or moves is drawn again.
    auto* focused = focusedControl();

    // ringed empties itself if its control is deleted, so it can be tested and used here even
    // after that.
    if (focused == ringed.getComponent())
        return;

    if (ringed != nullptr)
        repaint (ringArea (*ringed));

    ringed = focused;

    if (focused != nullptr)
        repaint (ringArea (*focused));
}

void ParvelinEditor::paintOverChildren (juce::Graphics& g)
{
    // The focus ring, in the accent, around whichever control keys act on.
    if (auto* focused = focusedControl())
    {
        // The line's middle runs 1.5 pixels outside the control and it is 1.5 wide, so it stays
        // inside ringArea. A thicker or wider ring would leave traces when the focus moves on.
        const auto r = ringArea (*focused).toFloat().reduced (1.0f);
        g.setColour (Helmora::accent);
        g.drawRoundedRectangle (r.reduced (0.5f), 9.0f, 1.5f);
    }

    if (! dragHover)
        return;

    // Painted over the children, or the controls would cover it. The background at 86 % dims them
    // without hiding them.
    const auto r = getLocalBounds().toFloat().reduced (8.0f);
    g.setColour (Helmora::background.withAlpha (0.86f));
    g.fillRoundedRectangle (r, 12.0f);
    g.setColour (Helmora::accent);
    g.drawRoundedRectangle (r.reduced (0.5f), 12.0f, 1.5f);
    g.setColour (Helmora::text);
    g.setFont (Helmora::uiSemi (20.0f));
    g.drawText ("Drop to load", getLocalBounds(), juce::Justification::centred, false);
}

//==============================================================================
void ParvelinEditor::timerCallback()
{
    const int n = processorRef.getNumActiveChannels();
    std::vector<float> levels ((size_t) n);

    for (int i = 0; i < n; ++i)
    {
        const auto k = (size_t) std::min (i, parvelin::maxChannels - 1);
        inLevelDb[i] = std::max (inLevelDb[i] - 0.9f, levelDb (processorRef.inputPeak[k].exchange (0.0f)));
        const float out = levelDb (processorRef.outputPeak[k].exchange (0.0f));
        outLevelDb[i] = std::max (outLevelDb[i] - 0.9f, out);
        maxLevelDb[i] = std::max (maxLevelDb[i], out);

        // A peak holds for a second and a half, then falls as the bar does.
        if (out >= holdLevelDb[i])
        {
            holdLevelDb[i] = out;
            holdTicks[i] = 0;
        }
        else if (++holdTicks[i] > holdTicksBeforeFalling)
        {
            holdLevelDb[i] = std::max (-120.0f, holdLevelDb[i] - 0.9f);
        }

        levels[(size_t) i] = juce::jlimit (0.0f, 1.0f, (outLevelDb[i] + 60.0f) / 60.0f);
    }

    refreshHeadroom(); // "output" moves by the knob, by automation and by a restore alike

    // "output" is no compile: the views that show the correction as it plays follow it here.
    if ((curve.view->needsChain (curve) || curve.overlayAll)
        && processorRef.parameters.getRawParameterValue ("output")->load() != viewedOutputDb)
        refresh();

    collectImpulse();

    // A fit's end brings its own change; its start and the word that says so are the window's.
    if ((processorRef.fitsUnderWay() > 0) != curve.fitting)
        refresh();

    tabs.levels = std::move (levels);
    tabs.repaint();

    const int s = juce::jlimit (0, parvelin::maxChannels - 1, selectedChannel);
    const float a = inLevelDb[s], b = outLevelDb[s], hold = holdLevelDb[s], highest = maxLevelDb[s];
    const bool clipped = (processorRef.clipBits.load() >> s & 1u) != 0;

    if (std::abs (a - meters.inDb) < 0.1f && std::abs (b - meters.outDb) < 0.1f
        && std::abs (hold - meters.holdDb) < 0.1f && highest == meters.maxDb && clipped == meters.clip)
        return;

    if (highest != meters.maxDb || clipped != meters.clip)
        repaint (peakArea());

    meters.inDb = a;
    meters.outDb = b;
    meters.holdDb = hold;
    meters.maxDb = highest;
    meters.clip = clipped;
    meters.repaint();
}

bool ParvelinEditor::ListedCorrection::operator== (const ListedCorrection& o) const
{
    // Compares what identifies a correction, and of the bands only their number, so changed gains
    // do not move the list. The modification time catches the same file saved anew.
    return channel == o.channel && file == o.file && modTime == o.modTime && eqBands == o.eqBands
           && phaseBands == o.phaseBands && impulse == o.impulse;
}

bool ParvelinEditor::ImpulseInputs::operator== (const ImpulseInputs& o) const
{
    const auto same = [] (const parvelin::BiquadCoeffs& a, const parvelin::BiquadCoeffs& b)
    { return a.b0 == b.b0 && a.b1 == b.b1 && a.b2 == b.b2 && a.a1 == b.a1 && a.a2 == b.a2; };

    // Values are compared exactly, since equal inputs give equal samples and any difference calls
    // for a new job. The response is compared by its pointer and not tap by tap, and section lists
    // of different lengths count as unequal.
    return sampleRate == o.sampleRate && gain == o.gain && delaySamples == o.delaySamples && response == o.response
           && std::equal (sections.begin(), sections.end(), o.sections.begin(), o.sections.end(), same);
}
