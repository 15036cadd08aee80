#pragma once

#include "editor/ParvelinEditor.h"

#include <memory>

/** Reaches the editor's children and private steps, as its own code does. */
struct ParvelinEditorTestAccess
{
    explicit ParvelinEditorTestAccess (ParvelinProcessor& p) : processor (p), editor (new ParvelinEditor (p))
    {
        ParvelinEditor::lastChosenFolder() = juce::File(); // as a new process has it
    }

    /** Lets the processor's change messages reach the editor, as the message loop would. */
    void settle() { processor.dispatchPendingMessages(); }

    juce::String status (bool& alert) const { return editor->statusText (alert); }
    juce::String shownStatus (bool& alert) const { return editor->shownStatus (alert); }
    juce::String fileText() const { return editor->fileLabel.getText(); }
    juce::Colour fileColour() const { return editor->fileLabel.findColour (juce::Label::textColourId); }
    bool clearEnabled() const { return editor->clearButton.isEnabled(); }
    bool comboShown() const { return editor->calComboShown && editor->calCombo.isVisible(); }
    int selected() const { return editor->selectedChannel; }
    const std::vector<ParvelinEditor::FilterList::Row>& rows() const { return editor->filterList.rows; }
    const ResponseCurve& curve() const { return editor->curve; }
    ResponseCurve& curve() { return editor->curve; }
    const ParvelinEditor::FilterList& list() const { return editor->filterList; }
    juce::String statusTooltip() const { return editor->statusTip.getTooltip(); }
    const juce::Component* statusHoverArea() const { return &editor->statusTip; }
    juce::Component& statusLine() { return editor->statusTip; }
    ParvelinEditor::ChannelTabs& tabs() { return editor->tabs; }
    ParvelinEditor::MeterPair& meters() { return editor->meters; }
    juce::ComboBox& combo() { return editor->calCombo; }
    juce::Viewport& listViewport() { return editor->listViewport; }
    juce::TextButton& clearButton() { return editor->clearButton; }
    juce::TextButton& trimButton() { return editor->trimButton; }
    juce::TextButton& undoButton() { return editor->undoButton; }
    juce::TextButton& setButton (int set) { return set == 0 ? editor->setAButton : editor->setBButton; }
    juce::TextButton& redoButton() { return editor->redoButton; }
    bool key (const juce::KeyPress& k)
    {
        const bool taken = editor->keyPressed (k);
        settle();
        return taken;
    }
    juce::String headroom (bool& clips) const { return editor->headroomText (clips); }
    void refresh() { editor->refresh(); }
    juce::Slider& outputKnob() { return editor->outputKnob; }
    juce::Slider& amountKnob() { return editor->amountKnob; }
    juce::TooltipWindow& tooltips() { return editor->tooltips; }

    juce::StringArray comboItems() const
    {
        /* Headings and separators are left out by both JUCE calls, so the list holds only the
           entries a user can pick. */
        juce::StringArray items;
        for (int i = 0; i < editor->calCombo.getNumItems(); ++i)
            items.add (editor->calCombo.getItemText (i));
        return items;
    }

    void drop (const juce::StringArray& paths, int x, int y)
    {
        editor->filesDropped (paths, x, y);
        settle();
    }
    bool wantsDrag (const juce::StringArray& paths) { return editor->isInterestedInFileDrag (paths); }
    void chooseCombo (int id)
    {
        editor->calCombo.setSelectedId (id, juce::sendNotificationSync);
        settle();
    }
    void tick() { editor->timerCallback(); }
    void menuChosen (int result, const juce::Array<juce::File>& files)
    {
        editor->loadMenuChosen (result, files);
        settle();
    }
    void filesChosen (const juce::Array<juce::File>& files)
    {
        editor->rewFilesChosen (files);
        settle();
    }
    juce::File chooserFolder() const { return editor->chooserFolder(); }
    static void chose (const juce::File& file) { ParvelinEditor::rememberFolder (file); }
    juce::PopupMenu tabMenu (int channel) { return editor->tabMenu (channel); }
    juce::PopupMenu loadMenu (const juce::Array<juce::File>& files) const { return editor->buildLoadMenu (files); }
    static juce::Array<juce::File> namedCorrections() { return ParvelinEditor::namedCorrections(); }
    float outLevel (int ch) const { return editor->outLevelDb[ch]; }

    /* Looks up a part of the layout by its name in the editor, whether it is a rectangle kept for
       painting or the bounds of a child component. */
    juce::Rectangle<int> area (const char* name) const
    {
        const auto& e = *editor;
        /* Built anew at each call, so it shows the layout as it stands now, also after a resize. A
           new part of the editor needs a row here before tests can ask for it. */
        const std::pair<const char*, juce::Rectangle<int>> all[] = {
            { "headerCard", e.headerCard },
            { "brandArea", e.brandArea },
            { "statusArea", e.statusArea },
            { "loadButton", e.loadButton.getBounds() },
            { "clearButton", e.clearButton.getBounds() },
            { "undoButton", e.undoButton.getBounds() },
            { "setAButton", e.setAButton.getBounds() },
            { "setBButton", e.setBButton.getBounds() },
            { "redoButton", e.redoButton.getBounds() },
            { "engageButton", e.engageButton.getBounds() },
            { "fileLabel", e.fileLabel.getBounds() },
            { "tabRowArea", e.tabRowArea },
            { "tabs", e.tabs.getBounds() },
            { "calLabelArea", e.calLabelArea },
            { "calCombo", e.calCombo.getBounds() },
            { "curve", e.curve.getBounds() },
            { "listCard", e.listCard },
            { "listHeaderArea", e.listHeaderArea },
            { "listViewport", e.listViewport.getBounds() },
            { "controlsCard", e.controlsCard },
            { "meters", e.meters.getBounds() },
            { "amountKnob", e.amountKnob.getBounds() },
            { "outputKnob", e.outputKnob.getBounds() },
            { "logoArea", e.logoArea },
            { "headroomArea", e.headroomArea },
            { "trimButton", e.trimButton.getBounds() },
        };

        /* Wrapped in a String to compare the characters; two plain char pointers would be compared
           by address. */
        for (const auto& [n, r] : all)
            if (juce::String (n) == name)
                return r;

        /* An unknown name gives an empty rectangle and no error, so a misspelt one shows up as a
           part of zero size at 0, 0. */
        return {};
    }

    ParvelinProcessor& processor;
    std::unique_ptr<ParvelinEditor> editor;
};
