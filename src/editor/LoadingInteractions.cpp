#include "editor/ParvelinEditor.h"

namespace
{
constexpr int currentCalibrationId = 1;
constexpr int rewChooserId = 2;
constexpr int impulseChooserId = 3;
constexpr int measurementChooserId = 4;
constexpr int removeMeasurementId = 5;
constexpr int targetForAllId = 6;
constexpr int targetForChannelId = 7;
constexpr int firstNamedCorrectionId = 100;

bool isCorrectionFile (const juce::String& path)
{
    // Only the ending counts, in either case: "Room.HCORR" passes, and the contents are not looked
    // at.
    return path.endsWithIgnoreCase (".hcorr");
}
} // namespace

//==============================================================================
juce::Array<juce::File> ParvelinEditor::namedCorrections()
{
    auto files = ParvelinProcessor::namedCorrectionsFolder().findChildFiles (juce::File::findFiles, false, "*.hcorr");

    // Natural order puts "Room 2" before "Room 10", where plain text order would not. The place of
    // a file in this order also decides its menu id.
    std::sort (files.begin(), files.end(),
               [] (const juce::File& a, const juce::File& b)
               { return a.getFileNameWithoutExtension().compareNatural (b.getFileNameWithoutExtension(), false) < 0; });
    return files;
}

juce::PopupMenu ParvelinEditor::buildLoadMenu (const juce::Array<juce::File>& corrections)
{
    juce::PopupMenu menu;
    menu.addItem (currentCalibrationId, juce::String::fromUTF8 ("Ulvanneth \xe2\x80\x94 current calibration"),
                  ParvelinProcessor::currentCalibrationFile().existsAsFile());

    if (! corrections.isEmpty())
    {
        menu.addSeparator();

        for (int i = 0; i < corrections.size(); ++i)
            menu.addItem (firstNamedCorrectionId + i, corrections[i].getFileNameWithoutExtension());
    }

    menu.addSeparator();
    menu.addItem (rewChooserId, juce::String::fromUTF8 ("REW filter file\xe2\x80\xa6"));
    menu.addItem (impulseChooserId, juce::String::fromUTF8 ("Impulse response\xe2\x80\xa6"));
    menu.addSeparator();
    menu.addItem (measurementChooserId, juce::String::fromUTF8 ("Measurement\xe2\x80\xa6"));

    if (processorRef.getCorrections().measurement (selectedChannel).source != nullptr)
        menu.addItem (removeMeasurementId, "Remove measurement");

    menu.addSeparator();
    menu.addItem (targetForAllId, juce::String::fromUTF8 ("Target curve\xe2\x80\xa6"));
    menu.addItem (targetForChannelId, "Target curve for " + processorRef.getChannelLabel (selectedChannel)
                                          + juce::String::fromUTF8 (" only\xe2\x80\xa6"));

    // The menu opens as a window of its own: without the editor's look-and-feel it would be the framework's.
    menu.setLookAndFeel (&lookAndFeel);
    return menu;
}

void ParvelinEditor::showLoadMenu()
{
    const auto corrections = namedCorrections();
    showMenu (buildLoadMenu (corrections), juce::PopupMenu::Options().withTargetComponent (&loadButton),
              [corrections] (ParvelinEditor& editor, int result) { editor.loadMenuChosen (result, corrections); });
}

void ParvelinEditor::loadMenuChosen (int result, const juce::Array<juce::File>& corrections)
{
    if (result == rewChooserId)
        chooseRewFile();
    else if (result == impulseChooserId)
        chooseImpulseFile();
    else if (result == measurementChooserId)
        chooseMeasurementFile();
    else if (result == removeMeasurementId)
        processorRef.getCorrections().clearMeasurement (selectedChannel);
    else if (result == targetForAllId || result == targetForChannelId)
        chooseTargetFile (result == targetForAllId ? -1 : selectedChannel);
    else if (result == currentCalibrationId)
        processorRef.loadHcorr (ParvelinProcessor::currentCalibrationFile());
    else if (result >= firstNamedCorrectionId && result - firstNamedCorrectionId < corrections.size())
        processorRef.loadHcorr (corrections[result - firstNamedCorrectionId]);
}

juce::File& ParvelinEditor::lastChosenFolder()
{
    static juce::File folder; // the message thread's, for every window this process opens
    return folder;
}

void ParvelinEditor::rememberFolder (const juce::File& chosen)
{
    if (chosen != juce::File())
        lastChosenFolder() = chosen.isDirectory() ? chosen : chosen.getParentDirectory();
}

juce::File ParvelinEditor::chooserFolder() const
{
    // Where the user last chose a file, in any of the choosers; before that, the selected channel's file's folder.
    if (lastChosenFolder().isDirectory())
        return lastChosenFolder();

    const auto slotFile = selectedSlot().file;
    return slotFile.existsAsFile() ? slotFile.getParentDirectory()
                                   : juce::File::getSpecialLocation (juce::File::userHomeDirectory);
}

void ParvelinEditor::chooseRewFile()
{
    // The chooser is a member because the dialog runs on after this method returns: a local one
    // would be destroyed at once and take its dialog with it. The three dialogs share the member,
    // so opening one replaces the last.
    chooser = std::make_unique<juce::FileChooser> ("Load REW filter settings", chooserFolder(), "*.txt", true, false,
                                                   nullptr);
    juce::Component::SafePointer<ParvelinEditor> editor (this);

    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles
                              | juce::FileBrowserComponent::canSelectMultipleItems,
                          [editor] (const juce::FileChooser& fc)
                          {
                              // A cancelled dialog gives an empty list, which rewFilesChosen
                              // passes over. Several picked files arrive together and go to the
                              // processor in one call.
                              if (editor != nullptr)
                                  editor->rewFilesChosen (fc.getResults());
                          });
}

void ParvelinEditor::chooseImpulseFile()
{
    const auto impulse = selectedSlot().impulse;
    const auto folder = ! lastChosenFolder().isDirectory() && impulse != nullptr && impulse->file.existsAsFile()
                            ? impulse->file.getParentDirectory()
                            : chooserFolder();
    chooser = std::make_unique<juce::FileChooser> ("Load an impulse response", folder,
                                                   ParvelinProcessor::impulseResponsePatterns(), true, false, nullptr);
    juce::Component::SafePointer<ParvelinEditor> editor (this);

    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                          [editor] (const juce::FileChooser& fc)
                          {
                              if (editor != nullptr && fc.getResult() != juce::File())
                              {
                                  rememberFolder (fc.getResult());
                                  editor->processorRef.getCorrections().loadImpulse (fc.getResult(),
                                                                                     editor->selectedChannel);
                              }
                          });
}

void ParvelinEditor::chooseMeasurementFile()
{
    const auto measured = processorRef.getCorrections().measurement (selectedChannel).source;
    const auto folder = ! lastChosenFolder().isDirectory() && measured != nullptr && measured->file.existsAsFile()
                            ? measured->file.getParentDirectory()
                            : chooserFolder();
    chooser = std::make_unique<juce::FileChooser> ("Load a measurement exported from REW as text", folder,
                                                   "*.txt;*.csv;*.frd", true, false, nullptr);
    juce::Component::SafePointer<ParvelinEditor> editor (this);

    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                          [editor] (const juce::FileChooser& fc)
                          {
                              if (editor != nullptr && fc.getResult() != juce::File())
                              {
                                  rememberFolder (fc.getResult());
                                  editor->processorRef.getCorrections().loadMeasurement (fc.getResult(),
                                                                                         editor->selectedChannel);
                              }
                          });
}

void ParvelinEditor::rewFilesChosen (const juce::Array<juce::File>& files)
{
    juce::StringArray paths;

    for (const auto& f : files)
        paths.add (f.getFullPathName());

    if (! files.isEmpty())
        rememberFolder (files.getFirst());

    // The channel is the one selected when the dialog closes, not when it opened.
    if (! paths.isEmpty())
        processorRef.loadFiles (paths, selectedChannel);
}

//==============================================================================
bool ParvelinEditor::isInterestedInFileDrag (const juce::StringArray& files)
{
    // Every file is taken: one that is not loaded is named in the status line, never ignored in silence.
    return ! files.isEmpty();
}

void ParvelinEditor::fileDragEnter (const juce::StringArray&, int, int)
{
    // paintOverChildren draws the drop message while this is set, so both ends of a drag, leaving
    // and dropping, have to clear it.
    dragHover = true;
    repaint();
}

void ParvelinEditor::fileDragExit (const juce::StringArray&)
{
    dragHover = false;
    repaint();
}

void ParvelinEditor::filesDropped (const juce::StringArray& files, int x, int y)
{
    dragHover = false;

    // A drop onto a tab selects and targets that channel; a gap or elsewhere targets the selected one. A correction
    // file places itself, wherever it was dropped.
    const bool correction = std::any_of (files.begin(), files.end(), isCorrectionFile);
    bool ontoTab = false;

    if (! correction && tabs.getBounds().contains (x, y) && ! tabs.labels.isEmpty())
    {
        const int tab = tabs.tabAt ((float) (x - tabs.getX()), (float) (y - tabs.getY()));

        if (tab >= 0)
        {
            selectedChannel = tab;
            ontoTab = true;
        }
    }

    processorRef.getCorrections().loadDropped (files, selectedChannel, ontoTab);
    repaint();
}

//==============================================================================
void ParvelinEditor::refreshCalCombo()
{
    const auto slot = selectedSlot();
    const bool show = slot.isCorrectionFile() && slot.file != juce::File();
    // Ids here are 1 for "Auto" and 2 + j for the names, as 0 means no selection in a ComboBox.
    // Clearing and selecting send no notification, or each refresh would come back through
    // calibrationChosen as if the user had chosen.
    calCombo.clear (juce::dontSendNotification);

    if (show)
    {
        const auto names = processorRef.getCalibrationChannels (selectedChannel);
        const auto chosen = processorRef.getCalibrationChannel (selectedChannel);

        calCombo.addItem (chosen.isEmpty() ? "Auto (" + slot.name + ")" : juce::String ("Auto"), 1);

        for (int j = 0; j < names.size(); ++j)
            calCombo.addItem (names[j], 2 + j);

        // A stored choice that the file does not list still gets an entry, so that the combo shows
        // what is set. With the names L and R on ids 2 and 3, a stored "Sub" is added as id 4 and
        // selected.
        const int found = names.indexOf (chosen);

        if (chosen.isNotEmpty() && found < 0)
            calCombo.addItem (chosen, 2 + names.size());

        calCombo.setSelectedId (chosen.isEmpty() ? 1 : (found >= 0 ? found + 2 : 2 + names.size()),
                                juce::dontSendNotification);
    }

    if (show != calComboShown)
    {
        // Set before layoutTabRow, which reads it to decide whether the tabs give up width to the
        // combo. The row is laid out only when the combo comes or goes, not on each refresh.
        calComboShown = show;
        calCombo.setVisible (show);
        repaint();
        layoutTabRow();
    }
}

void ParvelinEditor::calibrationChosen()
{
    const int id = calCombo.getSelectedId();

    // Nothing is selected, for instance in a combo that has just been cleared, so there is no
    // choice to pass on.
    if (id == 0)
        return;

    // "Auto" travels as an empty name, which refreshCalCombo reads back as automatic. Its text
    // will not do, since it may carry the slot's name in brackets.
    const auto name = id == 1 ? juce::String() : calCombo.getText();

    // Picking the entry already in force sets nothing again.
    if (name != processorRef.getCalibrationChannel (selectedChannel))
        processorRef.setCalibrationChannel (selectedChannel, name);
}
