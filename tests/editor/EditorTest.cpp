// The editor built on a processor offscreen and driven as a user drives it: drops, tab and meter clicks, combo
// choices, the load menu's results, parameter changes. Checks what the processor holds and what the window shows.

#include "FrameworkAssertions.h"
#include "TestPaths.h"
#include "EditorAccess.h"
#include "ImpulseFiles.h"
#include "Pictures.h"
#include "ProcessorFixtures.h"
#include "Response.h"
#include "TempFiles.h"

#include "editor/ParvelinEditor.h"
#include "editor/PlotAxes.h"
#include "formats/HcorrParser.h"
#include "look/Fonts.h"
#include "look/HelmoraLookAndFeel.h"
#include "look/Palette.h"

#include <gtest/gtest.h>

#include <set>

using Access = ParvelinProcessorTestAccess;

using namespace parvelin;
using parvelin::test::editChannel;
using parvelin::test::makeProcessor;
using parvelin::test::putChannel;
using parvelin::test::rewWithBand;
using parvelin::test::TempDir;
using Source = ParvelinProcessor::SourceKind;

using Window = ParvelinEditorTestAccess;

namespace
{
/** A menu's items as text: "---" for a separator, else the text, " (disabled)" when it is, and its id. */
juce::StringArray itemsOf (const juce::PopupMenu& menu)
{
    // The iterator is built without its recursive flag, so a submenu would come out as one item
    // and its contents would be left out. Items keep the menu's order, which lets a test join them
    // with "|" and compare a whole menu with one string.
    juce::StringArray items;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        // The id is part of the text because menuChosen is driven by ids: a menu whose wording is
        // right but whose ids have shifted fails the same comparison. A greyed item with id 1
        // reads "text (disabled) #1".
        items.add (item.isSeparator
                       ? "---"
                       : item.text + (item.isEnabled ? "" : " (disabled)") + " #" + juce::String (item.itemID));
    }
    return items;
}
} // namespace

namespace
{
/** A slot as a correction file would leave it, without touching the disk. */
ParvelinProcessor::ChannelSlot correction (int eq, int phase, double delay, double gain, int polarity)
{
    // The bands are identical copies, so a test that needs a particular band overwrites it after
    // the call. A count of 0 gives an empty list, which is how the tests make a correction without
    // EQ or without phase. The counts are cast to size_t, so they must not be negative.
    ParvelinProcessor::ChannelSlot s;
    s.source = Source::ulvaNamed;
    s.file = juce::File ("/rooms/Living room.hcorr");
    s.name = "Left";
    // The bands are created enabled. The status line counts the enabled EQ bands of a correction,
    // so a test that wants a lower number has to switch one off itself.
    s.eq.assign ((size_t) eq, { FilterType::peaking, 100.0, -3.0, 2.0, true });
    s.phase.assign ((size_t) phase, { FilterType::allPass, 100.0, 0.0, 0.7, true });
    s.delayMs = delay;
    s.gainDb = gain;
    s.polarity = polarity;
    return s;
}

// Takes a width and a height, not a right and a bottom edge: the header card, rect (16, 16, 688,
// 124), ends at x = 704 and leaves the same 16 px margin on the right of a 720 px window as on the
// left.
juce::Rectangle<int> rect (int x, int y, int w, int h)
{
    return { x, y, w, h };
}
} // namespace

TEST (Editor, layoutAtSevenHundredTwentyBySixHundred)
{
    auto p = makeProcessor();
    Window w (*p);
    EXPECT_EQ (w.editor->getWidth(), 720);
    EXPECT_EQ (w.editor->getHeight(), 600);

    const std::pair<const char*, juce::Rectangle<int>> expected[] = {
        { "headerCard", rect (16, 16, 688, 124) },    { "brandArea", rect (28, 28, 104, 24) },
        { "statusArea", rect (132, 28, 346, 24) },    { "loadButton", rect (28, 60, 84, 30) },
        { "undoButton", rect (596, 29, 46, 22) },     { "redoButton", rect (646, 29, 46, 22) },
        { "setAButton", rect (488, 29, 24, 22) },     { "setBButton", rect (514, 29, 24, 22) },
        { "clearButton", rect (120, 60, 64, 30) },    { "engageButton", rect (576, 60, 116, 30) },
        { "fileLabel", rect (194, 60, 372, 30) },     { "tabRowArea", rect (28, 98, 664, 30) },
        { "tabs", rect (28, 98, 664, 30) },           { "curve", rect (16, 152, 688, 232) },
        { "listCard", rect (16, 396, 432, 188) },     { "listHeaderArea", rect (16, 400, 432, 22) },
        { "listViewport", rect (17, 424, 430, 144) }, { "controlsCard", rect (460, 396, 244, 188) },
        { "meters", rect (648, 414, 44, 138) },       { "amountKnob", rect (476, 422, 80, 104) },
        { "outputKnob", rect (564, 422, 80, 104) },   { "logoArea", rect (472, 558, 220, 14) },
        { "headroomArea", rect (476, 402, 118, 18) }, { "trimButton", rect (600, 402, 44, 18) },
    };

    for (const auto& [name, r] : expected)
        EXPECT_EQ (w.area (name), r) << name;

    EXPECT_TRUE (w.area ("calLabelArea").isEmpty());
    EXPECT_FALSE (w.comboShown());
}

// The size is a percentage held by the processor and shown as a transform on the editor, which
// goes on laying itself out at 720 x 600. The host's scale is a second factor multiplied in, so
// the test follows the two separately: through choices, through a saved project and through
// unusable values.
TEST (Editor, theSizeIsChosenKeptWithTheProjectAndScaledByTheHost)
{
    using T = juce::AffineTransform;
    auto p = makeProcessor();
    // Taken before any size is chosen, because chooseSize stores its value in the processor. Later
    // this block stands for the project without a size of its own.
    juce::MemoryBlock hundredPercent;
    p->getStateInformation (hundredPercent);

    {
        // The inner scope closes this window before the project is saved below, so the saved size
        // has to come from the processor and not from an open editor.
        ParvelinEditor e (*p);
        EXPECT_EQ (e.getTransform(), T());
        EXPECT_TRUE (e.sizeMenu().containsAnyActiveItems());

        // The menu's choice is a percentage and the transform a factor: 150 becomes 1.5. The
        // bounds are checked too, since resizing the editor instead of transforming it would break
        // the fixed layout.
        e.chooseSize (150);
        EXPECT_EQ (e.getTransform(), T::scale (1.5f));
        EXPECT_EQ (e.getBounds(), juce::Rectangle<int> (0, 0, 720, 600)) << "its own coordinates stay 720 x 600";

        e.setScaleFactor (2.0f); // a host's scale comes on top
        EXPECT_EQ (e.getTransform(), T::scale (3.0f));
        // The new choice replaces the old 150 and keeps the host's factor: 1.25 x 2 = 2.5. Were
        // the choices multiplied together, this would come out at 3.75.
        e.chooseSize (125);
        EXPECT_EQ (e.getTransform(), T::scale (2.5f));

        // A size that is not offered is ignored, not rounded or clamped. Even 130, close to the
        // offered 125, leaves both the stored size and the transform as they were.
        for (const int odd : { 0, 99, 130, 400, -100 })
            e.chooseSize (odd);

        EXPECT_EQ (p->getEditorSize(), 125);
        EXPECT_EQ (e.getTransform(), T::scale (2.5f));
    }

    // Kept with the project: a window opened on a restored project opens at its size.
    juce::MemoryBlock saved;
    p->getStateInformation (saved);
    auto q = makeProcessor();
    q->setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (q->getEditorSize(), 125);
    // The second window opens at 1.25 and not at 2.5: the host's factor of 2 belonged to the first
    // window and is not part of the project.
    ParvelinEditor opened (*q);
    EXPECT_EQ (opened.getTransform(), T::scale (1.25f));

    // A project saved at 100 % (or before sizes existed) writes nothing new and opens at 100 %, also in
    // an open window; a size that is not offered is read as 100 %.
    EXPECT_EQ (juce::AudioProcessor::getXmlFromBinary (hundredPercent.getData(), (int) hundredPercent.getSize())
                   ->getChildByName ("EDITOR"),
               nullptr);
    // A project without an EDITOR element must bring the size back to 100 rather than leave the
    // present 125 standing. The message loop runs for up to 50 ms first, so that what the restore
    // posted is delivered before the size is read and the open window refreshed.
    q->setStateInformation (hundredPercent.getData(), (int) hundredPercent.getSize());
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (q->getEditorSize(), 100);
    opened.refresh();
    EXPECT_EQ (opened.getTransform(), T());

    // These blocks are made from the valid saved state with nothing but the size attribute
    // changed, so the size is the one thing in them that cannot be used. The values cover a number
    // not offered, a negative one, a huge one, plain text and an empty attribute.
    for (const char* size : { "130", "-5", "1e9", "abc", "" })
    {
        auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
        xml->getChildByName ("EDITOR")->setAttribute ("size", size);
        juce::MemoryBlock hostile;
        juce::AudioProcessor::copyXmlToBinary (*xml, hostile);
        // The processor stands at 100 from the step before, and would still read 100 if the
        // restore did nothing. Starting from 200 proves that the restore itself sets the fallback.
        q->setEditorSize (200);
        q->setStateInformation (hostile.getData(), (int) hostile.getSize());
        EXPECT_EQ (q->getEditorSize(), 100) << size;
    }
}

TEST (Editor, theTabRowMakesRoomForTheCalibrationCombo)
{
    using Set = juce::AudioChannelSet;
    const std::pair<Set, int> cases[] = { { Set::mono(), 112 },
                                          { Set::stereo(), 228 },
                                          { Set::createLCR(), 344 },
                                          { Set::discreteChannels (4), 392 },
                                          { Set::create7point1(), 392 } };

    for (const auto& [set, width] : cases)
    {
        auto p = makeProcessor (set);
        putChannel (*p, 0, correction (2, 0, 0, 0, 1));
        Window w (*p);
        ASSERT_TRUE (w.comboShown()) << set.getDescription();
        EXPECT_EQ (w.area ("tabs"), rect (28, 98, width, 30)) << set.getDescription();
        EXPECT_EQ (w.area ("calLabelArea"), rect (428, 98, 74, 30));
        EXPECT_EQ (w.area ("calCombo"), rect (502, 100, 190, 26));

        // A REW slot gives the whole row back to the tabs.
        p->clearChannel (0);
        w.settle();
        EXPECT_FALSE (w.comboShown());
        EXPECT_EQ (w.area ("tabs"), rect (28, 98, 664, 30));
        EXPECT_TRUE (w.area ("calLabelArea").isEmpty());
    }
}

TEST (Editor, statusLineTextAndColour)
{
    struct Case
    {
        juce::AudioChannelSet set;
        std::function<void (ParvelinProcessor&)> setUp;
        juce::String text;
        bool alert;
    };

    const auto rewSlot = [] (int bands, bool enabled = true)
    {
        ParvelinProcessor::ChannelSlot s;
        s.source = Source::rew;
        s.file = juce::File ("/rooms/Left.txt");
        s.eq.assign ((size_t) bands, { FilterType::peaking, 100.0, -3.0, 2.0, enabled });
        return s;
    };

    const Case cases[] = {
        { juce::AudioChannelSet::stereo(), [] (auto&) {}, "Drop an Ulvanneth .hcorr, or one REW file per channel",
          false },
        { juce::AudioChannelSet::mono(), [] (auto&) {}, "Load or drop a REW filter settings file (.txt)", false },
        { juce::AudioChannelSet::mono(), [&] (auto& p) { putChannel (p, 0, rewSlot (0)); },
          juce::String::fromUTF8 ("0 filters \xc2\xb7 EQ only"), false },
        { juce::AudioChannelSet::mono(), [&] (auto& p) { putChannel (p, 0, rewSlot (1)); },
          juce::String::fromUTF8 ("1 filter \xc2\xb7 EQ only"), false },
        { juce::AudioChannelSet::create5point1(),
          [&] (auto& p)
          {
              putChannel (p, 0, rewSlot (12, false));
              putChannel (p, 4, rewSlot (2));
          },
          juce::String::fromUTF8 ("12 filters on L \xc2\xb7 2 of 6 channels \xc2\xb7 EQ only"), false },
        { juce::AudioChannelSet::stereo(),
          [] (auto& p)
          {
              putChannel (p, 0, correction (9, 2, 1.25, 1.5, -1));
              editChannel (p, 0, [&] (auto& s) { s.eq[3].enabled = false; });
          },
          juce::String::fromUTF8 ("8 EQ \xc2\xb7 2 phase \xc2\xb7 1.25 ms \xc2\xb7 +1.5 dB \xc2\xb7 inverted"), false },
        { juce::AudioChannelSet::stereo(), [] (auto& p) { putChannel (p, 0, correction (0, 0, 0, 0, 1)); },
          juce::String::fromUTF8 ("0 EQ \xc2\xb7 0 phase \xc2\xb7 0.00 ms \xc2\xb7 0.0 dB"), false },
        { juce::AudioChannelSet::stereo(), [] (auto& p) { putChannel (p, 0, correction (1, 0, 0, -2, 1)); },
          juce::String::fromUTF8 ("1 EQ \xc2\xb7 0 phase \xc2\xb7 0.00 ms \xc2\xb7 -2.0 dB"), false },
        { juce::AudioChannelSet::stereo(),
          [&] (auto& p)
          {
              putChannel (p, 0, rewSlot (2));
              editChannel (p, 0, [&] (auto& s) { s.warnings.add ("line 3: x"); });
          },
          "line 3: x", true },
        { juce::AudioChannelSet::stereo(),
          [&] (auto& p)
          {
              putChannel (p, 0, rewSlot (2));
              editChannel (p, 0,
                           [&] (auto& s)
                           {
                               s.warnings.add ("line 3: x");
                               s.missing = true;
                           });
          },
          "File missing, using the saved correction", true },
        { juce::AudioChannelSet::stereo(),
          [&] (auto& p)
          {
              putChannel (p, 0, rewSlot (2));
              editChannel (p, 0, [&] (auto& s) { s.missing = true; });
              p.getCorrections().report ("'x.txt' is not a REW filter settings file");
          },
          "'x.txt' is not a REW filter settings file", true },
        { juce::AudioChannelSet::create5point1(),
          [&] (auto& p)
          {
              for (const char* name : { "a.txt", "b.txt", "c.txt" })
                  p.getCorrections().report ("No free channel for '" + juce::String (name) + "'");
          },
          juce::String::fromUTF8 ("No free channel for 'a.txt' \xc2\xb7 2 more messages"), true },
    };

    for (const auto& c : cases)
    {
        auto p = makeProcessor (c.set);
        c.setUp (*p);
        Window w (*p);
        bool alert = ! c.alert;
        EXPECT_EQ (w.status (alert), c.text);
        EXPECT_EQ (alert, c.alert) << c.text;
    }

    // The alert colour, as painted.
    auto p = makeProcessor();
    p->getCorrections().report ("'x.txt' is not a REW filter settings file");
    Window w (*p);
    const auto ink = parvelin::test::inkIn (w.editor->createComponentSnapshot (w.editor->getLocalBounds()),
                                            w.statusHoverArea()->getBounds());
    EXPECT_TRUE (ink.nearerTo (Helmora::alert, Helmora::textTertiary)) << ink.ink.toString();
}

TEST (Editor, everyMessageShowsWholeOnHoverOverTheStatusLine)
{
    auto p = makeProcessor (juce::AudioChannelSet::create5point1());
    TempDir dir;
    juce::StringArray paths;

    // A 5.1 room and three height speakers the bus has no channels for.
    for (const char* name : { "Left", "Right", "Centre", "Sub", "LS", "RS", "Height 1", "Height 2", "Height 3" })
        paths.add (dir.write (juce::String (name) + ".txt", rewWithBand (100.0)).getFullPathName());

    Window w (*p);
    // The point lies over the curve and not over a tab. The files are matched to channels by name,
    // and the six that name a speaker of the 5.1 bus leave the three height files without a place.
    w.drop (paths, 600, 300);

    bool alert = false;
    EXPECT_EQ (w.status (alert),
               juce::String::fromUTF8 ("No free channel for 'Height 1.txt' \xc2\xb7 2 more messages"));
    // The tooltip holds one whole message per line in the order of the drop, while the status line
    // shortens the same list to its first entry and a count.
    EXPECT_EQ (w.statusTooltip(), "No free channel for 'Height 1.txt'\nNo free channel for 'Height 2.txt'\n"
                                  "No free channel for 'Height 3.txt'");
    EXPECT_EQ (w.statusHoverArea()->getBounds(), w.area ("statusArea")) << "the hover area is the status line";
    EXPECT_TRUE (w.statusHoverArea()->isVisible());

    // Clearing a channel also takes the last load's messages away, so the tooltip falls back to
    // the same summary as the status line.
    p->clearChannel (0);
    w.settle();
    EXPECT_EQ (w.statusTooltip(), w.status (alert)) << "no messages: the summary, whole";
}

TEST (Editor, fileLabelAndClearFollowTheSelectedSlot)
{
    auto p = makeProcessor (juce::AudioChannelSet::create5point1());
    Window w (*p);
    EXPECT_EQ (w.fileText(), "No filter file loaded");
    EXPECT_EQ (w.fileColour(), Helmora::textTertiary);
    EXPECT_FALSE (w.clearEnabled());

    TempDir dir;
    ASSERT_TRUE (p->loadRewFile (dir.write ("Left filters.txt", parvelin::test::rewText ({ "OFF PK Fc 100 Hz" })), 0));
    w.settle();
    EXPECT_EQ (w.fileText(), "Left filters.txt");
    EXPECT_EQ (w.fileColour(), Helmora::text);
    EXPECT_TRUE (w.clearEnabled()) << "a file without bands can still be cleared";
    EXPECT_FALSE (w.tabs().loaded[0]) << "but holds no correction";

    putChannel (*p, 1, correction (1, 0, 0, 0, 1));
    putChannel (*p, 2, correction (1, 0, 0, 0, 1));
    editChannel (*p, 2,
                 [&] (auto& s)
                 {
                     s.source = Source::ulvaCurrent;
                     s.name = "Center";
                 });
    w.editor->selectChannel (1);
    EXPECT_EQ (w.fileText(), juce::String::fromUTF8 ("Ulvanneth: Left \xe2\x80\x94 Living room"));
    w.editor->selectChannel (2);
    EXPECT_EQ (w.fileText(), "Ulvanneth: Center");
    EXPECT_TRUE (w.tabs().loaded[2]);

    // Clear from the window empties the selected channel.
    w.editor->selectChannel (0);
    EXPECT_TRUE (Access::slot (*p, 0).file.existsAsFile());
    p->clearChannel (w.selected());
    w.settle();
    EXPECT_EQ (w.fileText(), "No filter file loaded");
    EXPECT_FALSE (w.clearEnabled());
}

TEST (Editor, dropsTargetTheTabUnderThePointer)
{
    TempDir dir;
    // The text inside carries "Front Left", which belongs to the first channel. The single file
    // must go where it is dropped all the same, so a slot filled by name would show up here.
    const auto one = dir.write ("anything.txt", rewWithBand (77.0, "Front Left"));
    auto p = makeProcessor (juce::AudioChannelSet::create5point1());
    Window w (*p);

    // Six tabs share the 664-px row from x = 28, with 4-px gaps.
    const float tab = ParvelinEditor::ChannelTabs::tabWidth (6, 664.0f);
    // Rounds up so that the result is the first whole pixel inside the tab: tab 2 starts at 28 +
    // 222.67, giving 251. Rounded down, 250 would still lie in the gap before it.
    const auto left = [&] (int i) { return 28 + (int) std::ceil ((float) i * (tab + 4.0f)); };

    EXPECT_TRUE (w.wantsDrag ({ one.getFullPathName() }));
    w.drop ({ one.getFullPathName() }, left (2), 110);
    EXPECT_EQ (w.selected(), 2);
    ASSERT_FALSE (Access::slot (*p, 2).eq.empty()) << "a single file lands on the tab it was dropped on";
    EXPECT_EQ (Access::slot (*p, 2).eq[0].fc, 77.0);
    EXPECT_EQ (w.tabs().selected, 2);

    // Tab 2 ends at x = 358 and tab 3 starts at 362, so 360 belongs to neither. A drop that hits
    // no tab leaves the selection alone, and slot 3 is checked below to have stayed empty.
    w.drop ({ one.getFullPathName() }, left (3) - 2, 110); // the gap before the fourth tab
    EXPECT_EQ (w.selected(), 2);
    w.drop ({ one.getFullPathName() }, 500, 300); // the curve
    EXPECT_EQ (w.selected(), 2);
    EXPECT_FALSE (Access::slot (*p, 3).isLoaded());

    // The row spans y = 98 to 127, because 98 + 30 = 128 is already outside. Dropping on the last
    // row and the first column checks that both edges count as the tab.
    w.drop ({ one.getFullPathName() }, left (4), 127); // the fifth tab's bottom-left pixel
    EXPECT_EQ (w.selected(), 4);
    EXPECT_TRUE (Access::slot (*p, 4).isLoaded());
}

TEST (Editor, foldersCorrectionFilesAndForeignFiles)
{
    TempDir dir;
    // The band frequencies serve as signatures that tell which file filled a slot: 1 and 2 for the
    // folder's own files, 9 for the one in the subfolder, 11 and 12 for a.hcorr, 21 and 22 for
    // b.hcorr.
    dir.write ("room/Left.txt", rewWithBand (1.0));
    dir.write ("room/Right.TXT", rewWithBand (2.0));
    dir.write ("room/readme.md", "not a filter");
    dir.write ("room/old/Left.txt", rewWithBand (9.0));
    const auto wav = dir.write ("take.mp3", "ID3");
    const auto hcorrA = dir.write ("a.hcorr", parvelin::test::hcorrText ({ { "Left", 11 }, { "Right", 12 } }));
    const auto hcorrB = dir.write ("b.hcorr", parvelin::test::hcorrText ({ { "Left", 21 }, { "Right", 22 } }));
    const auto room = dir.dir.getChildFile ("room").getFullPathName();

    auto p = makeProcessor();
    Window w (*p);

    // Every file is taken, so that one PARVELIN does not load is named rather than ignored.
    EXPECT_TRUE (w.wantsDrag ({ room }));
    EXPECT_TRUE (w.wantsDrag ({ wav.getFullPathName() }));
    EXPECT_FALSE (w.wantsDrag ({}));
    // The file x.TXT was not written to the folder, so the answer to a drag does not depend on the
    // file being there.
    EXPECT_TRUE (w.wantsDrag ({ wav.getFullPathName(), dir.dir.getChildFile ("x.TXT").getFullPathName() }));

    // The folder is one multi-file load of its text files (any letter case, not those of subfolders), matched by
    // name; the readme in it is not looked at, and the .mp3 dropped beside it is named.
    w.drop ({ room, wav.getFullPathName() }, 600, 300);
    EXPECT_EQ (Access::slot (*p, 0).eq[0].fc, 1.0);
    EXPECT_EQ (Access::slot (*p, 1).eq[0].fc, 2.0);
    EXPECT_EQ (p->getCorrections().messages(),
               juce::StringArray ({ "'take.mp3' is not a file PARVELIN loads (REW filter settings, a "
                                    "correction file or an impulse response)" }));

    // An upper-case .TXT dropped by name is accepted, and alone it goes to the target channel.
    w.drop ({ dir.dir.getChildFile ("room/Right.TXT").getFullPathName() }, 600, 300);
    EXPECT_EQ (Access::slot (*p, 0).eq[0].fc, 2.0);

    // A correction file wins over everything else in the drop; the first one only.
    w.drop ({ room, hcorrB.getFullPathName(), hcorrA.getFullPathName() }, 100, 110);
    EXPECT_EQ (Access::slot (*p, 0).eq[0].fc, 21.0);
    EXPECT_EQ (Access::slot (*p, 1).eq[0].fc, 22.0);
    EXPECT_EQ (w.selected(), 0) << "a correction file ignores the drop point";
}

TEST (Editor, calibrationComboChoices)
{
    TempDir dir;
    const auto file =
        dir.write ("Room.hcorr", parvelin::test::hcorrText ({ { "Left", 1 }, { "Right", 2 }, { "Centre", 3 } }));
    auto p = makeProcessor();
    ASSERT_TRUE (p->loadHcorr (file));
    Window w (*p);

    ASSERT_TRUE (w.comboShown());
    EXPECT_EQ (w.comboItems(), juce::StringArray ({ "Auto (Left)", "Left", "Right", "Centre" }));
    EXPECT_EQ (w.combo().getSelectedId(), 1);

    w.chooseCombo (4); // "Centre"
    EXPECT_EQ (p->getCalibrationChannel (0), "Centre");
    EXPECT_EQ (Access::slot (*p, 0).eq[0].fc, 3.0);
    EXPECT_EQ (w.comboItems(), juce::StringArray ({ "Auto", "Left", "Right", "Centre" }));
    EXPECT_EQ (w.combo().getSelectedId(), 4);

    w.chooseCombo (1);
    EXPECT_TRUE (p->getCalibrationChannel (0).isEmpty());
    EXPECT_EQ (Access::slot (*p, 0).eq[0].fc, 1.0);

    // A pin whose name is no longer among the file's channels shows as an extra, selected item.
    editChannel (*p, 0, [&] (auto& s) { s.calChannel = "Rear"; });
    w.editor->refresh();
    EXPECT_EQ (w.comboItems(), juce::StringArray ({ "Auto", "Left", "Right", "Centre", "Rear" }));
    EXPECT_EQ (w.combo().getSelectedId(), 5);

    // A correction slot without a file, or a REW slot, hides the combo.
    editChannel (*p, 0, [&] (auto& s) { s.file = juce::File(); });
    w.editor->refresh();
    EXPECT_FALSE (w.comboShown());
}

TEST (Editor, aFailedLoadNamesItsChannelOnEveryTabUntilDismissedByAClickOrEscape)
{
    TempDir dir;
    const auto junk = dir.write ("notes.txt", "shopping list");
    auto p = makeProcessor (juce::AudioChannelSet::create5point1());
    Window w (*p);
    auto mouse = juce::Desktop::getInstance().getMainMouseSource();
    auto& line = w.statusLine();

    // The load fails afresh in each round, because the first dismissal empties the message list.
    // Round 0 dismisses with a click on the line and round 1 with Escape.
    for (const auto dismiss : { 0, 1 })
    {
        w.editor->selectChannel (2);
        // Goes through the corrections object directly with channel 2, and that channel's label,
        // "C", is what the message must carry.
        EXPECT_FALSE (p->getCorrections().loadRewFile (junk, 2));
        w.settle();

        // The message belongs to the load and not to the tab on view, so it reads the same on the
        // failed channel and on two others. Without the channel in front, it would seem to be
        // about whichever tab is selected.
        for (const int tab : { 2, 0, 5 })
        {
            w.editor->selectChannel (tab);
            bool alert = false;
            EXPECT_EQ (w.status (alert), "C: 'notes.txt' is not a REW filter settings file") << tab;
            EXPECT_TRUE (alert);
        }

        // The event is built by hand and passed straight to the component, so no window or real
        // pointer is needed. Its position is left at the origin.
        if (dismiss == 0)
            line.mouseDown (juce::MouseEvent (mouse, {}, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &line, &line, juce::Time(),
                                              {}, juce::Time(), 1, false));
        else
            EXPECT_TRUE (w.key (juce::KeyPress (juce::KeyPress::escapeKey)));

        w.settle();
        EXPECT_TRUE (p->getCorrections().messages().isEmpty()) << dismiss;
        bool alert = true;
        EXPECT_FALSE (w.status (alert).contains ("notes.txt"));
        EXPECT_FALSE (alert);
    }

    // With no message left the key must be reported as unused. A handler that claimed Escape
    // regardless would keep it from the host.
    EXPECT_FALSE (w.key (juce::KeyPress (juce::KeyPress::escapeKey))) << "nothing to dismiss: the host may take it";
}

TEST (Editor, tabAndMeterClicks)
{
    auto p = makeProcessor (juce::AudioChannelSet::create5point1());
    Window w (*p);
    auto mouse = juce::Desktop::getInstance().getMainMouseSource();
    // Coordinates are relative to the clicked component, not to the window. The event carries one
    // click with no modifier keys.
    const auto click = [&] (juce::Component& c, float x, float y)
    {
        c.mouseDown (juce::MouseEvent (mouse, { x, y }, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, juce::Time(),
                                       { x, y }, juce::Time(), 1, false));
    };

    // x = 353 within the tab bar. Six tabs begin 111.33 px apart, so the fourth covers about 334
    // to 441 and holds the point.
    click (w.tabs(), 116.0f * 3 + 5.0f, 10.0f);
    EXPECT_EQ (w.selected(), 3);
    EXPECT_EQ (w.tabs().selected, 3);

    // One bit per channel: 0x3f sets the lowest six, one for each channel of the 5.1 bus. The
    // meter learns of them on the next tick, not when they are stored.
    p->clipBits.store (0x3f);
    w.tick();
    EXPECT_TRUE (w.meters().clip);
    click (w.meters(), 3.0f, 3.0f);
    // The click must reset the processor's own latch. Clearing just the meter's flag would let the
    // next tick light it again from the bits.
    EXPECT_EQ (p->clipBits.load(), 0u) << "one click clears every channel's latch";
    w.tick();
    EXPECT_FALSE (w.meters().clip);
}

TEST (Editor, theHeadroomReadsTheHighestBoostAndItsTrimTakesItAway)
{
    auto p = makeProcessor();
    TempDir dir;
    ASSERT_TRUE (p->loadRewFile (
        dir.write ("left.txt", parvelin::test::rewText ({ "ON  PK       Fc   1000 Hz  Gain   6.0 dB  Q  1.000" })), 0));
    // The other channel: a correction file's +2 dB trim over a +3 dB shelf, and phase bands that add nothing.
    putChannel (*p, 1, correction (0, 2, 1.0, 2.0, -1));
    editChannel (*p, 1, [&] (auto& s) { s.eq = { { FilterType::lowShelf, 80.0, 3.0, 0.7, true } }; });
    Window w (*p);

    const auto expectReads = [&] (const char* text, bool expectClips, const char* when)
    {
        bool clips = ! expectClips;
        EXPECT_EQ (w.headroom (clips), text) << when;
        EXPECT_EQ (clips, expectClips) << when;
        EXPECT_EQ (w.trimButton().isEnabled(), expectClips) << when;
    };

    expectReads ("peak (all) +6.0 dB", true, "the louder channel's band");

    parvelin::test::setParameter (*p, "amount", 50.0f);
    ParvelinProcessorTestAccess::runAsyncUpdate (*p);
    w.settle();
    w.tick(); // the peak is found again once a tick, however many changes came
    expectReads ("peak (all) +3.5 dB", true, "at half the amount the file's own trim counts in full: 1.5 + 2");
    parvelin::test::setParameter (*p, "amount", 100.0f);
    ParvelinProcessorTestAccess::runAsyncUpdate (*p);
    w.settle();

    parvelin::test::setParameter (*p, "output", 1.0f);
    w.tick();
    expectReads ("peak (all) +7.0 dB", true, "output is followed on the meters' tick");

    w.trimButton().onClick();
    EXPECT_FLOAT_EQ (p->parameters.getRawParameterValue ("output")->load(), -6.0f);
    expectReads ("peak (all) 0.0 dB", false, "after the trim");
    EXPECT_FALSE (p->trimOutputToPeak()) << "nothing left to trim";

    // Between two tenths of a dB the trim goes below: a full-scale sine must not clip.
    editChannel (*p, 0, [&] (auto& s) { s.eq[0].gain = 6.04; });
    w.refresh();
    w.tick();
    expectReads ("peak (all) +0.0 dB", true, "4 hundredths over");
    w.trimButton().onClick();
    EXPECT_FLOAT_EQ (p->parameters.getRawParameterValue ("output")->load(), -6.1f);
    expectReads ("peak (all) -0.1 dB", false, "trimmed to the tenth below");

    // A channel without a correction plays "output" alone.
    putChannel (*p, 0, {});
    putChannel (*p, 1, {});
    parvelin::test::setParameter (*p, "output", 2.5f);
    w.refresh();
    w.tick();
    expectReads ("peak (all) +2.5 dB", true, "no correction");
    w.trimButton().onClick();
    EXPECT_FLOAT_EQ (p->parameters.getRawParameterValue ("output")->load(), 0.0f);
}

TEST (Editor, amountChangesReachTheListAndTheCurve)
{
    auto p = makeProcessor();
    editChannel (*p, 0, [&] (auto& s) { s.source = Source::rew; });
    editChannel (*p, 0,
                 [&] (auto& s) {
                     s.eq = { { FilterType::peaking, 1000.0, 4.0, 1.0, true },
                              { FilterType::lowPass, 18000.0, 0.0, 0.7, true } };
                 });
    Window w (*p);
    EXPECT_EQ (w.rows()[0].gainText, "+4.0 dB");
    const auto before = w.curve().bands[0].coeffs;

    parvelin::test::setParameter (*p, "amount", 50.0f);
    ParvelinProcessorTestAccess::runAsyncUpdate (*p);
    w.settle();

    EXPECT_EQ (w.rows()[0].gainText, "+2.0 dB");
    EXPECT_EQ (w.rows()[1].gainText, "0.0 dB");
    EXPECT_NE (w.curve().bands[0].coeffs.b0, before.b0);
    // As the engine plays it, in single precision: within a hundred-thousandth of a dB of the band's nominal gain.
    EXPECT_NEAR (parvelin::test::magnitudeDb (w.curve().bands[0].coeffs, 1000.0, 48000.0), 2.0, 1.0e-4);
}

TEST (Editor, curveBandsAreTheEnabledOnesInTheirColoursAndFollowTheEngageToggle)
{
    auto p = makeProcessor (juce::AudioChannelSet::stereo(), 0.0);
    editChannel (*p, 0, [&] (auto& s) { s.source = Source::rew; });
    editChannel (*p, 0,
                 [&] (auto& s)
                 {
                     s.eq = { { FilterType::peaking, 100.0, 4.0, 1.0, true },
                              { FilterType::peaking, 200.0, 4.0, 1.0, false },
                              { FilterType::peaking, 300.0, 4.0, 1.0, true },
                              { FilterType::peaking, 400.0, 4.0, 1.0, true } };
                 });
    Window w (*p);

    ASSERT_EQ (w.curve().bands.size(), 3u);
    EXPECT_EQ (w.curve().bands[2].colour, Helmora::bandColour (2, true)) << "the third enabled band has colour 2";
    EXPECT_EQ (w.curve().sampleRate, 48000.0) << "no rate yet: drawn as for 48 kHz";
    EXPECT_EQ (w.rows().size(), 3u);

    parvelin::test::setParameter (*p, "enabled", 0.0f);
    EXPECT_FALSE (w.curve().engaged) << "the toggle follows the parameter and the curve the toggle";
    EXPECT_EQ (w.curve().bands[0].colour, Helmora::bypassBand) << "the hues go grey at once, as the chips do";
}

TEST (Editor, theReadoutUnderThePointerShowsTheTotalLevelAndLightsTheNearestBand)
{
    auto p = makeProcessor();
    editChannel (*p, 0, [&] (auto& s) { s.source = Source::rew; });
    editChannel (
        *p, 0,
        [&] (auto& s) {
            s.eq = { { FilterType::peaking, 100.0, -3.0, 2.0, true }, { FilterType::peaking, 1000.0, 6.0, 1.0, true } };
        });
    p->compileAndPublish();
    Window w (*p);
    auto& curve = w.curve();
    const auto plot = PlotAxes::plotArea (curve.getLocalBounds().toFloat());
    const auto x = [&] (double hz) { return PlotAxes::xOfFrequency (plot, hz); };

    // At 1 kHz the 100 Hz dip has long ended: the total is the +6 dB band's peak.
    const auto at1k = curve.readoutAt (x (1000.0));
    ASSERT_TRUE (at1k.has_value());
    EXPECT_EQ (ResponseCurve::readoutText (*at1k), "1.00 kHz  +6.0 dB");
    EXPECT_EQ (at1k->band, 1);

    const auto at100 = curve.readoutAt (x (100.0));
    ASSERT_TRUE (at100.has_value());
    EXPECT_EQ (ResponseCurve::readoutText (*at100).upToFirstOccurrenceOf (" ", false, false), "100");
    EXPECT_NEAR (at100->db,
                 parvelin::test::magnitudeDb (curve.bands[0].coeffs, at100->hz, 48000.0)
                     + parvelin::test::magnitudeDb (curve.bands[1].coeffs, at100->hz, 48000.0),
                 1.0e-9)
        << "the sum of both bands there";
    EXPECT_EQ (at100->band, 0);
    EXPECT_FALSE (curve.readoutAt (plot.getX() - 2.0f).has_value()) << "nothing left of the plot";

    // Pointing lights the nearest band's row; leaving the plot puts it out.
    curve.setPointer (x (900.0));
    EXPECT_EQ (w.list().highlightedBand, 1);
    parvelin::test::savePicture (w.editor->createComponentSnapshot (w.editor->getLocalBounds()), "editor-readout");
    const auto img = w.editor->createComponentSnapshot (curve.getBounds());
    int readoutText = 0;
    const auto readoutArea = curve.legendArea.toNearestInt();
    for (int y = readoutArea.getY(); y < readoutArea.getBottom(); ++y)
        for (int px = readoutArea.getX(); px < readoutArea.getX() + 90; ++px)
            readoutText += parvelin::test::isNear (img.getPixelAt (px, y), Helmora::text, 40) ? 1 : 0;
    EXPECT_GT (readoutText, 10) << "the read-out is drawn in its place above the plot";
    EXPECT_LE (readoutArea.getBottom(), (int) plot.getY()) << "over no curve";

    curve.setPointer (std::nullopt);
    EXPECT_EQ (w.list().highlightedBand, -1);

    // "amount" halves the band's gain, and the read-out follows.
    parvelin::test::setParameter (*p, "amount", 50.0f);
    ParvelinProcessorTestAccess::runAsyncUpdate (*p);
    w.settle();
    EXPECT_EQ (ResponseCurve::readoutText (*curve.readoutAt (x (1000.0))), "1.00 kHz  +3.0 dB");
}

TEST (Editor, eachBandRowCarriesAChipInItsCurvesColour)
{
    auto p = makeProcessor();
    putChannel (*p, 0, {});
    editChannel (*p, 0,
                 [&] (auto& s)
                 {
                     s.source = Source::ulvaNamed;
                     s.file = juce::File ("/rooms/Room.hcorr");
                 });
    editChannel (*p, 0,
                 [&] (auto& s)
                 {
                     s.eq = { { FilterType::peaking, 100.0, 4.0, 1.0, true },
                              { FilterType::peaking, 200.0, 4.0, 1.0, false },
                              { FilterType::peaking, 300.0, 4.0, 1.0, true } };
                 });
    editChannel (*p, 0, [&] (auto& s) { s.phase = { { FilterType::allPass, 90.0, 0.0, 0.7, true } }; });
    Window w (*p);

    // Two enabled EQ bands, one phase band, delay and gain: only the EQ rows are on the curve.
    const auto& rows = w.rows();
    ASSERT_EQ (rows.size(), 5u);
    EXPECT_EQ (rows[0].band, 0);
    EXPECT_EQ (rows[1].band, 1);
    EXPECT_EQ (rows[2].band, -1);
    EXPECT_EQ (rows[4].band, -1);

    auto& list = const_cast<ParvelinEditor::FilterList&> (w.list());
    const auto chipOf = [&] (int row)
    {
        const auto img = list.createComponentSnapshot (list.getLocalBounds());
        return img.getPixelAt (35, row * ParvelinEditor::FilterList::rowHeight + 12);
    };

    EXPECT_TRUE (parvelin::test::isNear (chipOf (1), Helmora::bandColour (1, true), 40)) << "the second band's hue";
    EXPECT_FALSE (parvelin::test::isNear (chipOf (2), Helmora::bandColour (2, true), 40)) << "no chip on a phase row";

    parvelin::test::setParameter (*p, "enabled", 0.0f);
    EXPECT_TRUE (parvelin::test::isNear (chipOf (0), Helmora::bandColour (0, false), 40)) << "grey, as the curve";
}

TEST (Editor, aShrinkingLayoutSelectsTheLastActiveChannel)
{
    auto p = makeProcessor (juce::AudioChannelSet::create5point1());
    Window w (*p);
    w.editor->selectChannel (5);
    EXPECT_EQ (w.selected(), 5);

    // The host's order is kept: release, change the buses, prepare again. The window then settles
    // on a processor that is already running with two channels.
    p->releaseResources();
    juce::AudioProcessor::BusesLayout stereo;
    stereo.inputBuses.add (juce::AudioChannelSet::stereo());
    stereo.outputBuses.add (juce::AudioChannelSet::stereo());
    ASSERT_TRUE (p->setBusesLayout (stereo));
    p->prepareToPlay (48000.0, 512);
    w.settle();

    // The selection goes to the last channel that still exists, 1, and not back to the first.
    // Index 5 would point past the two remaining tabs.
    EXPECT_EQ (w.selected(), 1);
    EXPECT_EQ (w.tabs().labels, juce::StringArray ({ "L", "R" }));
}

TEST (Editor, metersRiseAtOnceAndFallNinetenthsOfADecibelPerTick)
{
    auto p = makeProcessor();
    Window w (*p);

    // A linear peak of 1.0 is 0 dBFS, the top of the tab's scale, so its level reads 1.0. The tick
    // takes the peak and leaves 0 behind, so the next tick sees only what was played since.
    p->outputPeak[0].store (1.0f);
    w.tick();
    EXPECT_EQ (w.outLevel (0), 0.0f);
    EXPECT_EQ (w.tabs().levels[0], 1.0f);
    EXPECT_EQ (p->outputPeak[0].load(), 0.0f) << "taken with an exchange";

    // From 0 dBFS to the -60 dBFS floor of the tab bar: 67 ticks, about 2.2 s at 30 Hz.
    for (int i = 0; i < 66; ++i)
        w.tick();
    EXPECT_GT (w.tabs().levels[0], 0.0f);
    w.tick();
    EXPECT_EQ (w.tabs().levels[0], 0.0f);

    // Without a limit, 267 ticks would lead to about -240 dB. The value must stop at -120 exactly.
    for (int i = 0; i < 200; ++i)
        w.tick();
    EXPECT_EQ (w.outLevel (0), -120.0f) << "never below -120";
}

TEST (Editor, theOutputMeterHoldsItsPeakAndShowsTheHighestUntilClicked)
{
    auto p = makeProcessor();
    Window w (*p);
    auto& meters = w.meters();
    // Before any sound the highest peak stands at the bottom of the scale, and the text is a dash
    // instead of a number.
    EXPECT_EQ (ParvelinEditor::MeterPair::peakText (meters.maxDb), juce::String::fromUTF8 ("\xe2\x80\x94"));

    // The highest peak is drawn above the meters, in the alert colour once the output clipped and in the quiet text
    // colour before: told by the colour its glyphs are drawn in, nearer to one than the other.
    const auto peakInk = [&]
    {
        // The peak number is painted by the editor in the 12 px strip above the meters and not by
        // the meter component, so the picture has to be of the whole window.
        const auto img = w.editor->createComponentSnapshot (w.editor->getLocalBounds());
        return parvelin::test::inkIn (img, { meters.getX(), meters.getY() - 14, meters.getWidth(), 12 });
    };
    const auto isAlert = [] (const parvelin::test::Ink& ink)
    { return ink.nearerTo (Helmora::alert, Helmora::textSecondary); };

    p->outputPeak[0].store (0.5f);
    w.tick();
    EXPECT_NEAR (meters.maxDb, -6.02f, 0.01f);
    EXPECT_EQ (ParvelinEditor::MeterPair::peakText (meters.maxDb), "-6.0");
    EXPECT_EQ (meters.holdDb, meters.maxDb);
    EXPECT_FALSE (isAlert (peakInk())) << "the peak number is quiet before a clip";

    // The hold stands for a second and a half of silence while the bar falls, then falls as the bar does.
    for (int i = 0; i < 45; ++i)
        w.tick();
    EXPECT_NEAR (meters.holdDb, -6.02f, 0.01f);
    EXPECT_LT (meters.outDb, -40.0f);
    w.tick();
    EXPECT_NEAR (meters.holdDb, -6.92f, 0.01f);

    // A lower peak leaves the highest as it was; a clip turns it red until the meters are clicked.
    p->outputPeak[0].store (0.25f);
    w.tick();
    EXPECT_NEAR (meters.maxDb, -6.02f, 0.01f);

    // 1.2 is 20 log 1.2 = +1.58 dB, shown as "+1.6". No audio runs in this test, so the clip bit
    // has to be stored beside the peak.
    p->outputPeak[0].store (1.2f);
    p->clipBits.store (1u);
    w.tick();
    EXPECT_EQ (ParvelinEditor::MeterPair::peakText (meters.maxDb), "+1.6");
    EXPECT_TRUE (meters.clip);

    parvelin::test::savePicture (w.editor->createComponentSnapshot (w.editor->getLocalBounds()),
                                 "editor-meters-clipped");
    EXPECT_TRUE (isAlert (peakInk())) << "the peak number above the meters is in the alert colour";

    const auto peakTip = w.editor->tooltipAt ({ meters.getBounds().getCentreX(), meters.getY() - 8 });
    EXPECT_TRUE (peakTip.startsWith ("The output clipped.") && peakTip.contains ("click to reset")) << peakTip;

    // The click resets three things at once, with no tick in between: the clip flag, the highest
    // peak and the processor's latch.
    meters.onClick();
    EXPECT_FALSE (meters.clip);
    EXPECT_EQ (meters.maxDb, -120.0f);
    EXPECT_EQ (p->clipBits.load(), 0u);
}

TEST (Editor, idleTicksRepaintTheTabsButNotTheMeters)
{
    auto p = makeProcessor (juce::AudioChannelSet::create7point1());
    Window w (*p);

    // Count invalidations: an image cache on a component hears of every repaint, with or without a window.
    struct RepaintCounter : juce::CachedComponentImage
    {
        void paint (juce::Graphics&) override {}
        bool invalidateAll() override
        {
            ++count;
            // Returning true lets the framework carry on with the repaint as usual. The counter
            // listens and does not swallow the invalidation.
            return true;
        }
        bool invalidate (const juce::Rectangle<int>&) override
        {
            ++count;
            return true;
        }
        void releaseResources() override {}
        int count = 0;
    };

    // Created with a bare new because setCachedComponentImage takes ownership, and the component
    // deletes its counter. The pointers kept here are for reading the counts while the window
    // lives.
    auto* tabsCounter = new RepaintCounter();
    auto* metersCounter = new RepaintCounter();
    w.tabs().setCachedComponentImage (tabsCounter);
    w.meters().setCachedComponentImage (metersCounter);
    // Reset after both images are attached, so that repaints caused by the setup do not count
    // towards the 30 ticks.
    tabsCounter->count = metersCounter->count = 0;

    for (int i = 0; i < 30; ++i)
        w.tick();

    EXPECT_EQ (tabsCounter->count, 30);
    EXPECT_EQ (metersCounter->count, 0);

    p->outputPeak[0].store (0.5f);
    w.tick();
    EXPECT_EQ (metersCounter->count, 1) << "a level that moved repaints the meters";
}

TEST (Editor, loadMenu)
{
    TempDir home;
    const parvelin::test::ScopedHome scopedHome (home.dir);
    auto p = makeProcessor();
    Window w (*p);

    const auto current = juce::String::fromUTF8 ("Ulvanneth \xe2\x80\x94 current calibration");
    const auto choosers = juce::String::fromUTF8 (
        "REW filter file\xe2\x80\xa6 #2|Impulse response\xe2\x80\xa6 #3|---|Measurement\xe2\x80\xa6 #4|---|"
        "Target curve\xe2\x80\xa6 #6|Target curve for L only\xe2\x80\xa6 #7");
    EXPECT_TRUE (Window::namedCorrections().isEmpty());
    EXPECT_EQ (itemsOf (w.loadMenu ({})).joinIntoString ("|"), current + " (disabled) #1|---|" + choosers);

    const auto dir = hcorr::configDir();
    dir.getChildFile ("corrections").createDirectory();
    EXPECT_EQ (itemsOf (w.loadMenu (Window::namedCorrections())).size(), 9) << "an empty folder adds nothing";

    const auto text = parvelin::test::hcorrText ({ { "Left", 5 }, { "Right", 6 } });
    dir.getChildFile ("current.hcorr").replaceWithText (text);
    for (auto name : { "B 10", "b 2", "A", ".hidden" })
        dir.getChildFile ("corrections").getChildFile (juce::String (name) + ".hcorr").replaceWithText (text);
    dir.getChildFile ("corrections/notes.txt").replaceWithText ("x");
    dir.getChildFile ("corrections/sub.hcorr").createDirectory();

    const auto named = Window::namedCorrections();
    EXPECT_EQ (itemsOf (w.loadMenu (named)).joinIntoString ("|"),
               current + " #1|---|.hidden #100|A #101|b 2 #102|B 10 #103|---|" + choosers);

    w.menuChosen (1, named);
    EXPECT_EQ (Access::slot (*p, 0).source, Source::ulvaCurrent);
    w.menuChosen (102, named);
    EXPECT_EQ (Access::slot (*p, 0).source, Source::ulvaNamed);
    EXPECT_EQ (Access::slot (*p, 0).file.getFileName(), "b 2.hcorr");
    w.menuChosen (104, named);
    w.menuChosen (0, named);
    EXPECT_EQ (Access::slot (*p, 0).file.getFileName(), "b 2.hcorr") << "out-of-range and dismissed results do nothing";

    // The chooser's result: two files are a multi-file load by name, one goes to the selected channel.
    TempDir dir2;
    const auto left = dir2.write ("Left.txt", rewWithBand (31.0));
    const auto right = dir2.write ("Right.txt", rewWithBand (32.0));
    w.editor->selectChannel (1);
    w.filesChosen ({ right, left });
    EXPECT_EQ (Access::slot (*p, 0).eq[0].fc, 31.0);
    EXPECT_EQ (Access::slot (*p, 1).eq[0].fc, 32.0);
    w.filesChosen ({ left });
    EXPECT_EQ (Access::slot (*p, 1).eq[0].fc, 31.0);
    w.filesChosen ({});
}

TEST (Editor, theDropVeilCoversTheWindowOnlyWhileFilesAreDraggedOverIt)
{
    TempDir dir;
    auto p = makeProcessor (juce::AudioChannelSet::create5point1());
    ASSERT_TRUE (p->loadHcorr (juce::File (parvelin::test::paths::examples).getChildFile ("living-room-5.1.hcorr")));
    Window w (*p);
    w.editor->selectChannel (3);

    const auto picture = [&] { return w.editor->createComponentSnapshot (w.editor->getLocalBounds()); };
    const auto before = picture();
    ASSERT_EQ (before.getWidth(), 720);
    ASSERT_EQ (before.getHeight(), 600);
    parvelin::test::savePicture (before, "editor-5.1-hcorr");

    // The drag is told to the editor directly with an empty list of files, so the veil depends on
    // the drag being over the window and not on what it carries.
    w.editor->fileDragEnter ({}, 10, 10);
    const auto veiled = picture();
    parvelin::test::savePicture (veiled, "editor-drop-veil");
    w.editor->fileDragExit ({});
    const auto after = picture();

    int changed = 0, restored = 0;

    // Looks at every fifth pixel both ways, 120 rows by 144 columns, or 17 280 samples. More than
    // half have to change under the veil, while each one has to return exactly afterwards.
    for (int y = 0; y < 600; y += 5)
        for (int x = 0; x < 720; x += 5)
        {
            changed += veiled.getPixelAt (x, y) != before.getPixelAt (x, y);
            restored += after.getPixelAt (x, y) == before.getPixelAt (x, y);
        }

    EXPECT_GT (changed, 120 * 144 / 2) << "the veil covers most of the window";
    EXPECT_EQ (restored, 120 * 144) << "and leaves nothing behind";
}

namespace
{
/** A REW export of thirty bands: more than the band list shows at once. */
juce::String thirtyBands()
{
    // The bands lie 10 Hz apart, from 40 to 330 Hz, with equal gain and Q. What matters is their
    // number, which makes the list taller than its viewport.
    juce::StringArray lines;
    for (int i = 0; i < 30; ++i)
        lines.add ("ON  PK       Fc   " + juce::String (40 + 10 * i) + ".0 Hz  Gain  -2.0 dB  Q  4.000");
    return parvelin::test::rewText (lines);
}
} // namespace

TEST (Editor, aNewChannelOrLoadOpensTheBandListAtItsTop)
{
    TempDir dir;
    auto p = makeProcessor();

    const auto file = dir.write ("Left.txt", thirtyBands());
    ASSERT_TRUE (p->loadRewFile (file, 0));
    ASSERT_TRUE (p->loadRewFile (file, 1));
    Window w (*p);
    w.settle();

    const auto scrolled = [&]
    {
        // Asks for 200 and returns the position actually reached, since the viewport may move it
        // to a row's edge or stop at the end of the list.
        w.listViewport().setViewPosition (0, 200);
        return w.listViewport().getViewPositionY();
    };
    ASSERT_GT (scrolled(), 0) << "thirty bands scroll";

    // Changing "amount" rebuilds the rows' gains but shows the same filters, so the list must not
    // jump. Another channel or another file means different rows, and there it must start at the
    // top.
    parvelin::test::setParameter (*p, "amount", 40.0f);
    ParvelinProcessorTestAccess::runAsyncUpdate (*p);
    w.settle();
    EXPECT_GT (w.listViewport().getViewPositionY(), 0) << "a retune keeps the place";

    w.editor->selectChannel (1);
    EXPECT_EQ (w.listViewport().getViewPositionY(), 0) << "another channel";

    scrolled();
    ASSERT_TRUE (p->loadRewFile (dir.write ("Right.txt", thirtyBands()), 1));
    w.settle();
    EXPECT_EQ (w.listViewport().getViewPositionY(), 0) << "a new load";
}

TEST (Editor, theBandListMovesByWholeRows)
{
    TempDir dir;
    auto p = makeProcessor();

    ASSERT_TRUE (p->loadRewFile (dir.write ("Left.txt", thirtyBands()), 0));
    Window w (*p);
    w.settle();
    auto& view = w.listViewport();
    const int row = ParvelinEditor::FilterList::rowHeight;

    // A scrollbar drag to anywhere lands on a row's edge.
    for (const int y : { 5, 13, 37, 200 })
    {
        view.setViewPosition (0, y);
        EXPECT_EQ (view.getViewPositionY() % row, 0) << y;
        EXPECT_NEAR (view.getViewPositionY(), y, row / 2) << y;
    }

    // A wheel's notch and a touchpad's small step each move whole rows, down and up.
    auto mouse = juce::Desktop::getInstance().getMainMouseSource();
    // A negative delta scrolls down. The calls below build on one another, as each starts where
    // the last one ended.
    const auto wheel = [&] (float deltaY)
    {
        juce::MouseWheelDetails details { 0.0f, deltaY, false, false, false };
        view.mouseWheelMove (juce::MouseEvent (mouse, {}, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &view, &view, juce::Time(),
                                               {}, juce::Time(), 1, false),
                             details);
        return view.getViewPositionY();
    };

    view.setViewPosition (0, 0);
    // A step too small to make a row still moves one, so a touchpad does not get stuck. The notch
    // of 0.5 moves two rows, from 1 to 3, and the small step up then goes back to 2.
    EXPECT_EQ (wheel (-0.05f), row);
    EXPECT_EQ (wheel (-0.5f), 3 * row);
    EXPECT_EQ (wheel (0.05f), 2 * row);
}

TEST (Editor, tooltipsShowAndADisabledButtonLooksDisabled)
{
    auto p = makeProcessor();
    Window w (*p);
    w.settle();

    // The window that shows the tips lives in the editor (a plug-in has no application to own one).
    EXPECT_EQ (w.tooltips().getParentComponent(), w.editor.get());
    EXPECT_EQ (w.combo().getTooltip(), "Which calibration channel this plugin channel plays");

    // Clear with nothing to clear, then with something: the same button drawn two ways.
    const auto picture = [&] { return w.clearButton().createComponentSnapshot (w.clearButton().getLocalBounds()); };
    ASSERT_FALSE (w.clearEnabled());
    const auto disabled = picture();
    // Enabled on the button itself with the channel still empty, so the two pictures differ by the
    // button's state alone.
    w.clearButton().setEnabled (true);
    const auto enabled = picture();

    const auto brightest = [] (const juce::Image& img)
    {
        float b = 0.0f;
        for (int y = 0; y < img.getHeight(); ++y)
            for (int x = 0; x < img.getWidth(); ++x)
                b = std::max (b, img.getPixelAt (x, y).getBrightness() * img.getPixelAt (x, y).getFloatAlpha());
        return b;
    };

    EXPECT_LT (brightest (disabled), 0.75f * brightest (enabled)) << "its label recedes";
}

TEST (Editor, theCalibrationComboIsOneFieldWithItsArrowInItsOwnColour)
{
    auto p = makeProcessor();
    Window w (*p);
    auto& combo = w.combo();
    combo.addItem ("Front Left", 2);
    combo.setSelectedId (2, juce::dontSendNotification);
    combo.setBounds (0, 0, 190, 26);

    // Painted into an image of its own over the window's background, as the combo's colours may be
    // translucent and would otherwise have nothing known beneath them.
    juce::Image img (juce::Image::ARGB, 190, 26, true);
    {
        juce::Graphics g (img);
        g.fillAll (Helmora::background);
        combo.paintEntireComponent (g, true);
    }

    // Where a field of the label's own would draw its outline, the combo's field shows through unchanged.
    const auto* label = dynamic_cast<juce::Label*> (combo.getChildComponent (0));
    ASSERT_NE (label, nullptr);
    const int y = 13, x = label->getX();
    // Two pixels near the label's left edge at mid-height: an outline or a fill of the label's own
    // would make the first differ from the second.
    EXPECT_EQ (img.getPixelAt (x + 1, y), img.getPixelAt (x + 5, y));

    // The arrow is no brighter than its colour over the field.
    const auto field = Helmora::background.overlaidWith (Helmora::surface2);
    const auto designed = field.overlaidWith (Helmora::textSecondary).getBrightness();
    float brightest = 0.0f;
    for (int ax = 190 - 26; ax < 190 - 8; ++ax)
        for (int ay = 4; ay < 22; ++ay)
            brightest = std::max (brightest, img.getPixelAt (ax, ay).getBrightness());

    EXPECT_GT (brightest, field.getBrightness() + 0.1f) << "an arrow is drawn";
    EXPECT_LE (brightest, designed + 0.02f);
}

TEST (Editor, aKnobsEditBoxOpensInTheHouseLook)
{
    auto p = makeProcessor();
    Window w (*p);

    // What a double-click on the value does: the framework's own text editor, opened inside the knob's box. It takes
    // the keyboard focus, which the framework asserts a window off the screen (no display here) cannot have.
    auto& knob = w.outputKnob();

    {
        // The tolerance lasts for this block alone, so an assertion raised by any later step is
        // not covered by it.
        const parvelin::test::FrameworkAssertions::Tolerance offScreen;
        knob.showTextBox();
    }

    juce::TextEditor* box = nullptr;

    for (auto* child : knob.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            box = label->getCurrentTextEditor();

    ASSERT_NE (box, nullptr) << "the edit box opened";
    EXPECT_EQ (box->getFont().getTypefacePtr(), Helmora::uiTypeface()) << "Inter, as the knobs' values";

    const auto picture = w.editor->createComponentSnapshot (w.editor->getLocalBounds());
    parvelin::test::savePicture (picture, "editor-knob-edit-box");
    // The edit box is nested inside the knob, so its place in the editor's picture is the
    // difference between two screen positions and not its own coordinates.
    const auto where = box->getScreenBounds().getTopLeft() - w.editor->getScreenPosition();
    const auto inside = picture.getPixelAt (where.x + 4, where.y + box->getHeight() / 2);
    // The same spot in the other knob, which still shows its value normally, serves as the
    // reference. The two knobs have the same size and row, so moving by the difference of their x
    // positions is enough.
    const auto shownField = picture.getPixelAt (where.x - w.outputKnob().getX() + w.amountKnob().getX() + 4,
                                                where.y + box->getHeight() / 2);
    EXPECT_TRUE (parvelin::test::isNear (inside, shownField, 3))
        << "the rounded field of the value it replaces: " << inside.toDisplayString (true);
    EXPECT_FALSE (parvelin::test::isNear (picture.getPixelAt (where.x, where.y), Helmora::accent, 40))
        << "a rounded frame leaves the corner";

    // The typed value is centred, as the value shown.
    int left = box->getWidth(), right = -1;
    for (int x = 4; x < box->getWidth() - 4; ++x)
        for (int y = 4; y < box->getHeight() - 4; ++y)
            if (parvelin::test::distance (picture.getPixelAt (where.x + x, where.y + y), inside) > 120)
                std::tie (left, right) = std::pair { std::min (left, x), std::max (right, x) };
    ASSERT_GE (right, left) << "the value is drawn";
    EXPECT_NEAR ((left + right) / 2.0, box->getWidth() / 2.0, 4.0) << left << ".." << right;

    // The selected value is tinted with the accent, not the framework's blue-grey, and the frame is the accent.
    int bluish = 0;
    // Runs along the middle of the box through the selection and the text. A pixel counts when its
    // blue exceeds its red by more than 8, which the framework's blue-grey selection would
    // produce.
    for (int x = where.x; x < where.x + box->getWidth(); ++x)
    {
        const auto px = picture.getPixelAt (x, where.y + box->getHeight() / 2);
        bluish += px.getBlue() > px.getRed() + 8 ? 1 : 0;
    }
    EXPECT_EQ (bluish, 0);
    // The ink starts out equal to the ground and is replaced by whichever of the top three pixels
    // differs most from it. This finds the frame without knowing on which of those rows it is
    // drawn.
    parvelin::test::Ink frame { inside, inside };
    for (int y = 0; y < 3; ++y)
        if (const auto px = picture.getPixelAt (where.x + box->getWidth() / 2, where.y + y);
            parvelin::test::distance (px, inside) > parvelin::test::distance (frame.ink, inside))
            frame.ink = px;
    EXPECT_TRUE (frame.nearerTo (Helmora::accent, Helmora::hairlineStrong)) << frame.ink.toDisplayString (true);
    knob.hideTextBox (true);
}

TEST (Editor, theLoadMenuOpensInTheHouseLook)
{
    // A menu places itself on a display; the test command runs without one, a person's machine or Xvfb has one.
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "no display to open a menu on (run under xvfb-run to see it)";

    auto p = makeProcessor();
    Window w (*p);
    w.settle();

    // The editor's own menu, opened by the framework; a parent keeps it inside the window so it can be pictured.
    w.loadMenu ({}).showMenuAsync (
        juce::PopupMenu::Options().withParentComponent (w.editor.get()).withTargetComponent (&w.clearButton()));
    juce::Component* menu = nullptr;
    // The menu has no name to look it up by, so it is found by what it is not: neither named, nor
    // the tooltip window, nor a label. It must also be visible, wider than 60 px and placed below
    // the button it was opened from.
    for (auto* child : w.editor->getChildren())
        if (child->getName().isEmpty() && child != &w.tooltips() && dynamic_cast<juce::Label*> (child) == nullptr
            && child->isVisible() && child->getWidth() > 60 && child->getY() > w.clearButton().getBottom() - 2)
            menu = child;

    ASSERT_NE (menu, nullptr) << "the menu opened";
    auto picture = w.editor->createComponentSnapshot (w.editor->getLocalBounds());
    parvelin::test::savePicture (picture, "editor-load-menu");

    // Taken 3 px inside the left edge, where there is ground and no item text. Brightness and
    // saturation are compared separately, because a blue-grey of the same brightness would pass
    // the first check alone.
    const auto inMenu = picture.getPixelAt (menu->getX() + 3, menu->getBounds().getCentreY());
    EXPECT_LT (std::abs (inMenu.getBrightness() - Helmora::menuBackground.getBrightness()), 0.02f)
        << "the house's menu ground, not the framework's blue-grey";
    EXPECT_LT (std::abs (inMenu.getSaturation() - Helmora::menuBackground.getSaturation()), 0.05f);
    // Open menus are kept by the framework and not by this test, so the menu is closed before the
    // window that holds it is destroyed.
    juce::PopupMenu::dismissAllActiveMenus();
}

TEST (Editor, theCalibrationListOpensInTheHouseLook)
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "no display to open a list on (run under xvfb-run to see it)";

    auto p = makeProcessor();
    Window w (*p);
    w.settle();
    auto& combo = w.combo();
    combo.clear (juce::dontSendNotification);
    combo.addItem ("Auto (Front Left)", 1);
    combo.addItem ("Front Left", 2);
    combo.addItem ("Front Right", 3);
    combo.setSelectedId (1, juce::dontSendNotification);

    combo.setVisible (true);
    combo.setBounds (400, 80, 190, 26);

    // The list the combo opens, as the framework's showPopup opens it (its menu with the combo's look and the
    // options that look gives it), but with a parent that keeps it inside the window, so it can be pictured: a list
    // in a window of its own needs a window manager.
    auto* label = dynamic_cast<juce::Label*> (combo.getChildComponent (0));
    ASSERT_NE (label, nullptr);
    // A copy of the combo's menu, so giving it a look here does not alter the combo's own.
    auto menu = *combo.getRootMenu();
    menu.setLookAndFeel (&combo.getLookAndFeel());
    const auto before = w.editor->getNumChildComponents();
    menu.showMenuAsync (
        combo.getLookAndFeel().getOptionsForComboBoxPopupMenu (combo, *label).withParentComponent (w.editor.get()));
    ASSERT_GT (w.editor->getNumChildComponents(), before) << "the list opened";
    // A newly added child goes on top, at the end of the child list. The count was checked just
    // before, so the last one is the list that has opened.
    auto* list = w.editor->getChildComponent (w.editor->getNumChildComponents() - 1);

    const auto picture = list->createComponentSnapshot (list->getLocalBounds());
    parvelin::test::savePicture (picture, "editor-calibration-list");
    const auto ground = picture.getPixelAt (picture.getWidth() - 4, picture.getHeight() / 2);
    EXPECT_LT (std::abs (ground.getBrightness() - Helmora::menuBackground.getBrightness()), 0.02f)
        << "the house's menu ground, not the framework's";
    EXPECT_LT (std::abs (ground.getSaturation() - Helmora::menuBackground.getSaturation()), 0.05f);
    juce::PopupMenu::dismissAllActiveMenus();
}

TEST (Editor, anImpulseResponseShowsInTheListTheStatusTheCurveAndTheHeadroom)
{
    // A response that is a plain gain of 2 (+6.02 dB at every frequency) behind a REW band of +6 dB at 1 kHz.
    TempDir dir;
    const auto file = dir.dir.getChildFile ("Left room.wav");
    std::vector<float> taps (65536, 0.0f);
    taps[0] = 2.0f;
    ASSERT_TRUE (parvelin::test::writeImpulseWav (file, 44100.0, { taps }));

    auto p = makeProcessor();
    ASSERT_TRUE (p->loadRewFile (
        dir.write ("left.txt", parvelin::test::rewText ({ "ON  PK       Fc   1000 Hz  Gain   6.0 dB  Q  1.000" })), 0));
    Window w (*p);
    ASSERT_EQ (p->getCorrections().loadImpulse (file, 0), 1);
    w.settle();
    w.tick();

    const auto dot = juce::String::fromUTF8 (" \xc2\xb7 ");
    ASSERT_EQ (w.rows().size(), 2u);
    EXPECT_EQ (w.rows()[1].typeText, "FIR");
    // What plays at the host's rate, what the file holds, where the peak is.
    EXPECT_EQ (w.rows()[1].wide,
               "71 332 taps at 48 kHz (65 536 at 44.1 kHz)" + dot + "peak 0.0 ms" + dot + "Left room.wav");
    EXPECT_TRUE (w.rows()[1].separator);

    bool alert = true;
    EXPECT_TRUE (w.status (alert).endsWith (dot + "FIR")) << w.status (alert);
    EXPECT_FALSE (alert);

    // The curve's sum and its read-out add the response's level; the headroom reads both.
    ASSERT_TRUE (w.curve().impulse.has_value());
    EXPECT_NEAR (w.curve().impulse->levelDb (100.0), 6.02, 0.01);
    w.curve().setBounds (0, 0, 600, 200);
    const auto at1k = w.curve().readoutAt (PlotAxes::xOfFrequency (PlotAxes::plotArea ({ 0, 0, 600, 200 }), 1000.0));
    ASSERT_TRUE (at1k.has_value());
    EXPECT_NEAR (at1k->db, 12.02, 0.05);

    bool clips = false;
    EXPECT_EQ (w.headroom (clips), "peak (all) +12.0 dB");

    // A channel with the response alone: its file names the channel, it can be cleared, the status counts no bands
    // and the response.
    ASSERT_EQ (p->getCorrections().loadImpulse (file, 1), 1);
    w.editor->selectChannel (1);
    EXPECT_EQ (w.fileText(), "Left room.wav");
    EXPECT_TRUE (w.clearEnabled());
    EXPECT_EQ (w.status (alert), "0 filters on R" + dot + "2 of 2 channels" + dot + "FIR");
    w.editor->selectChannel (0);

    // Gone from disk: the saved response plays on, and the status says so.
    file.deleteFile();
    ParvelinProcessorTestAccess::tick (*p);
    w.settle();
    EXPECT_EQ (w.status (alert), "Impulse response file missing, using the saved response");
    EXPECT_TRUE (alert);
}

TEST (Editor, aMeasurementShowsWithItsPredictedResultWhichFollowsTheCorrectionAtOnce)
{
    TempDir dir;
    auto p = makeProcessor();
    editChannel (*p, 0,
                 [&] (auto& s)
                 {
                     s.source = Source::rew;
                     s.eq = { { FilterType::peaking, 1000.0, -6.0, 1.0, true } };
                 });
    p->compileAndPublish();
    Window w (*p);
    auto& curve = w.curve();
    EXPECT_TRUE (curve.measuredHz.empty());

    const auto file = dir.write ("room.txt", "* Measurement: Left\n100, 80.0, 0\n1000, 86.0, 0\n10000, 80.0, 0\n");
    ASSERT_TRUE (p->getCorrections().loadMeasurement (file, 0));
    w.settle();
    ASSERT_EQ (curve.measuredHz.size(), 3u);

    // Measured + the correction as it plays; "amount" and "output" move the prediction as soon as they move.
    const auto plot = PlotAxes::plotArea (curve.getLocalBounds().toFloat());
    const auto at1k = [&] { return *curve.readoutAt (PlotAxes::xOfFrequency (plot, 1000.0)); };
    EXPECT_NEAR (*at1k().measuredDb, 86.0, 0.05);
    EXPECT_NEAR (*at1k().predictedDb, 80.0, 0.05);

    parvelin::test::setParameter (*p, "amount", 50.0f);
    ParvelinProcessorTestAccess::runAsyncUpdate (*p);
    w.settle();
    EXPECT_NEAR (*at1k().predictedDb, 83.0, 0.05);

    parvelin::test::setParameter (*p, "output", -2.0f);
    w.tick();
    EXPECT_NEAR (*at1k().predictedDb, 81.0, 0.05);
    EXPECT_TRUE (ResponseCurve::readoutText (at1k()).contains ("measured 86.0  predicted 81.0  target "));
    parvelin::test::savePicture (w.editor->createComponentSnapshot (w.editor->getLocalBounds()), "editor-measurement");

    // The menu offers to remove it, and removing it takes it off the plot.
    const auto items = itemsOf (w.loadMenu ({})).joinIntoString ("|");
    EXPECT_TRUE (items.contains ("Remove measurement #5")) << items;
    w.menuChosen (5, {});
    EXPECT_TRUE (curve.measuredHz.empty());
}

TEST (Editor, allChannelsOverlayInTheirColoursAndAClickOnOneSelectsIt)
{
    auto p = makeProcessor (juce::AudioChannelSet::create5point1());
    for (int ch = 0; ch < 3; ++ch)
    {
        editChannel (*p, ch,
                     [&] (auto& s)
                     {
                         s.source = Source::rew;
                         s.eq = { { FilterType::peaking, 100.0 * (ch + 1), -9.0 + 4.0 * ch, 2.0, true } };
                     });
    }
    p->compileAndPublish();
    Window w (*p);
    auto& curve = w.curve();
    w.editor->showView (*PlotView::named ("magnitude"), 24, true);

    // Every other loaded channel, in its colour; the tabs' dots take the same colours.
    ASSERT_EQ (curve.overlays.size(), 2u);
    EXPECT_EQ (curve.overlays[0].channel, 1);
    EXPECT_EQ (curve.overlays[1].colour, ResponseCurve::channelColour (2));
    EXPECT_EQ (w.tabs().dotColours.size(), 6u);
    EXPECT_EQ (w.tabs().dotColours[1], ResponseCurve::channelColour (1));
    parvelin::test::savePicture (w.editor->createComponentSnapshot (w.editor->getLocalBounds()), "editor-all-channels");

    // The selected channel's own curve takes its colour too, not the accent: one colour per channel everywhere.
    const auto whole = w.editor->createComponentSnapshot (curve.getBounds());
    const auto plotArea = PlotAxes::plotArea (curve.getLocalBounds().toFloat());
    int own = 0, accent = 0;
    for (int y = (int) plotArea.getY(); y < (int) plotArea.getBottom(); ++y)
        for (int x = (int) plotArea.getX(); x < (int) plotArea.getRight(); ++x)
        {
            own += parvelin::test::isNear (whole.getPixelAt (x, y), ResponseCurve::channelColour (0), 12) ? 1 : 0;
            accent += parvelin::test::isNear (whole.getPixelAt (x, y), Helmora::accent, 12) ? 1 : 0;
        }
    EXPECT_GT (own, 200);
    EXPECT_LT (accent, 20) << "the band colours aside, no accent curve";

    // A click on the right channel's dip at 200 Hz selects its tab, and the overlay then holds the left one.
    const auto plot = PlotAxes::plotArea (curve.getLocalBounds().toFloat());
    const juce::Point<float> onRight (PlotAxes::xOfFrequency (plot, 200.0), PlotAxes::yOfLevel (plot, -5.0, 24.0));
    EXPECT_EQ (curve.overlayAt (onRight), 1);
    auto mouse = juce::Desktop::getInstance().getMainMouseSource();
    curve.mouseDown (juce::MouseEvent (mouse, onRight, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &curve, &curve, juce::Time(),
                                       onRight, juce::Time(), 1, false));
    EXPECT_EQ (w.selected(), 1);
    ASSERT_EQ (curve.overlays.size(), 2u);
    EXPECT_EQ (curve.overlays[0].channel, 0);
    EXPECT_EQ (curve.overlayAt (onRight), -1) << "the selected one is not an overlay";

    // The other views overlay too: the phase of each channel's band.
    w.editor->showView (*PlotView::named ("phase"), 0, true);
    EXPECT_EQ (curve.overlays.size(), 2u);
    EXPECT_TRUE (curve.chain.has_value());
}

TEST (Editor, undoAndRedoByButtonAndKeyNameTheirStep)
{
    TempDir dir;
    auto p = makeProcessor();
    Window w (*p);
    EXPECT_FALSE (w.undoButton().isEnabled());
    EXPECT_EQ (w.undoButton().getTooltip(), "Nothing to undo");

    const auto file = dir.write ("Left filters.txt", rewWithBand (120.0, "Left"));
    // The load becomes a step of its own in the history, and the button's tooltip names the step
    // with its file and channel. The clear below adds a second one.
    p->loadRewFile (file, 0);
    w.settle();
    EXPECT_TRUE (w.undoButton().isEnabled());
    EXPECT_EQ (w.undoButton().getTooltip(), "Undo load of 'Left filters.txt' on L");

    // Clear needs no confirmation: it is one Ctrl+Z away.
    w.clearButton().onClick();
    w.settle();
    EXPECT_TRUE (Access::slot (*p, 0).eq.empty());
    // The key is answered at once: the band is back in the slot without a settle. The undone clear
    // moves over to the redo button, whose tooltip now names it.
    EXPECT_TRUE (w.key (juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 0)));
    EXPECT_EQ (Access::slot (*p, 0).eq.size(), 1u);
    EXPECT_EQ (w.redoButton().getTooltip(), "Redo clear of L");

    EXPECT_TRUE (
        w.key (juce::KeyPress ('z', juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_TRUE (Access::slot (*p, 0).eq.empty());
    // The editor must turn down a z without modifiers, so that a host which uses the plain key as
    // a shortcut still receives it.
    EXPECT_FALSE (w.key (juce::KeyPress ('z', 0, 0))) << "a plain z is not the editor's";
}

TEST (Editor, theSetButtonsAndTheStatusLineSayWhichSetPlays)
{
    TempDir dir;
    auto p = makeProcessor();
    Window w (*p);
    p->loadRewFile (dir.write ("Left filters.txt", rewWithBand (120.0, "Left")), 0);
    w.settle();
    bool alert = false;
    EXPECT_FALSE (w.status (alert).contains ("set ")) << "one set: nothing to tell apart";

    // Sets are counted from 0, so 1 is B. The file was loaded while set A was playing, and naming
    // the set begins once the other one has been switched to.
    p->playSet (1, false);
    w.settle();
    EXPECT_TRUE (w.status (alert).endsWith (juce::String::fromUTF8 ("\xc2\xb7 set B"))) << w.status (alert);
    EXPECT_TRUE (w.setButton (1).getToggleState());
    EXPECT_FALSE (w.setButton (0).getToggleState());

    // Level-matched, the status line shows the trim B plays with.
    p->getCorrections().setLevelMatched (true);
    w.settle();
    EXPECT_TRUE (w.status (alert).contains ("set B (matched ")) << w.status (alert);
}

TEST (Editor, theSizeMenuOffersTheSizesThatFitTheDisplay)
{
    // Fetched once and used for both the skip and the expected result. The area is the part of the
    // display left free by taskbars and docks, which is what a window has to fit into.
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();

    if (display == nullptr || display->userArea.isEmpty())
        GTEST_SKIP() << "no display";

    // Each size that fits the display's user area, and the smallest whatever the display.
    auto p = makeProcessor();
    ParvelinEditor e (*p);
    const auto area = display->userArea;

    const auto menu = e.sizeMenu();

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();

        // Separators and headings have no positive id. The others use the percentage itself as
        // their id, which is what the arithmetic below relies on.
        if (item.itemID <= 0)
            continue;

        // At 150 % the window needs 1080 x 900, so on an area 1920 wide and 850 high that item
        // must be greyed out because of its height. The 100 % item is let through whatever the
        // area.
        const bool fits = 720 * item.itemID / 100 <= area.getWidth() && 600 * item.itemID / 100 <= area.getHeight();
        EXPECT_EQ (item.isEnabled, item.itemID == 100 || fits) << item.itemID << " % on " << area.toString();
    }

    // A point in the 16 px margin left of the cards, where no control lies. The size menu has no
    // button to point at, so the hint is the way to find it.
    EXPECT_EQ (e.tooltipAt ({ 5, 300 }), "Right-click here for the window's size");

    // Open, inside the window so that it can be pictured, it wears the house's menu ground.
    e.setSize (720, 600);
    // Remembers the children from before the menu opens, so the menu can be recognised as the one
    // that was not there.
    std::set<juce::Component*> before;
    for (auto* child : e.getChildren())
        before.insert (child);

    e.sizeMenu().showMenuAsync (juce::PopupMenu::Options().withParentComponent (&e).withTargetScreenArea (
        e.getScreenBounds().withSize (1, 1).translated (40, 200)));
    juce::Component* opened = nullptr;
    for (auto* child : e.getChildren())
        if (before.count (child) == 0 && child->isVisible())
            opened = child;

    ASSERT_NE (opened, nullptr) << "the menu opened";
    const auto picture = e.createComponentSnapshot (e.getLocalBounds());
    parvelin::test::savePicture (picture, "editor-size-menu");
    // The border is cut off by 4 px before the ground colour is worked out, so that the frame does
    // not enter into it.
    const auto ground = parvelin::test::inkIn (picture, opened->getBounds().reduced (4)).ground;
    EXPECT_TRUE (parvelin::test::isNear (ground, Helmora::menuBackground, 4)) << ground.toDisplayString (true);
    juce::PopupMenu::dismissAllActiveMenus();
}

TEST (Editor, theKeyboardWalksTheControlsInReadingOrderAndActsOnlyWhereTheRingIs)
{
    // Keyboard focus needs a window on a display: Xvfb's, or a person's.
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "no display to give a window the keyboard focus (run under xvfb-run)";

    auto p = makeProcessor (juce::AudioChannelSet::create5point1());
    Window w (*p);
    auto& editor = *w.editor;
    editor.setTopLeftPosition (0, 0);
    editor.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    editor.setVisible (true);
    const auto amountBefore = p->parameters.getRawParameterValue ("amount")->load();
    const auto comboBefore = w.combo().getSelectedId();

    // Tab from the window walks every control once, top to bottom and left to right, and never opens a value box.
    const auto traverser = editor.createKeyboardFocusTraverser();
    const auto order = traverser->getAllComponents (&editor);
    ASSERT_GE (order.size(), 8u);

    const auto topLeft = [&] (juce::Component* c) { return editor.getLocalArea (c, c->getLocalBounds()).getTopLeft(); };
    std::vector<juce::Component*> walked;

    traverser->getDefaultComponent (&editor)->grabKeyboardFocus();

    for (size_t step = 0; step < order.size(); ++step)
    {
        if (step > 0) // as the Tab key moves it
            juce::Component::getCurrentlyFocusedComponent()->moveKeyboardFocusToSibling (true);

        auto* c = editor.focusedControl();
        ASSERT_NE (c, nullptr) << "the focus stays in the window, on a control";
        walked.push_back (c);

        for (auto* knob : { &w.outputKnob(), &w.amountKnob() })
            for (auto* child : knob->getChildren())
                if (auto* box = dynamic_cast<juce::Label*> (child))
                {
                    EXPECT_FALSE (box->isBeingEdited()) << "Tab opened a value box";
                }

        // The ring: the accent just outside the focused control, where nothing else draws it.
        const auto picture = editor.createComponentSnapshot (editor.getLocalBounds());
        const auto r = editor.getLocalArea (c, c->getLocalBounds());
        const int y = juce::jlimit (0, editor.getHeight() - 1, r.getCentreY());
        const bool ringLeft = parvelin::test::isNear (picture.getPixelAt (r.getX() - 2, y), Helmora::accent, 60)
                              || parvelin::test::isNear (picture.getPixelAt (r.getX() - 1, y), Helmora::accent, 60);
        EXPECT_TRUE (ringLeft) << "no focus ring left of " << c->getTitle() << " at " << r.toString();
    }

    EXPECT_EQ (walked, order);

    for (size_t i = 1; i < walked.size(); ++i)
    {
        const auto a = topLeft (walked[i - 1]), b = topLeft (walked[i]);
        EXPECT_TRUE (a.y < b.y || (a.y == b.y && a.x < b.x))
            << "reading order at " << i << ": " << a.toString() << " then " << b.toString();
    }

    // Every control is on the walk: the tabs and the plot's groups of words too.
    auto& curve = w.curve();
    const auto walks = [&] (juce::Component* c) { return std::find (walked.begin(), walked.end(), c) != walked.end(); };
    EXPECT_TRUE (walks (&w.tabs()));
    for (const auto kind : { ResponseCurve::viewWords, ResponseCurve::overlayWords, ResponseCurve::rangeWords })
        EXPECT_TRUE (walks (&curve.wordGroup (kind))) << curve.wordGroup (kind).getTitle();

    const auto key = [&] (juce::Component& c, int code, juce::ModifierKeys mods = {})
    {
        c.grabKeyboardFocus();
        const bool taken = c.keyPressed (juce::KeyPress (code, mods, 0));
        w.settle();
        return taken;
    };

    // The arrows walk the tabs and the views, choosing as they go; the ring follows the word the keys act on.
    EXPECT_TRUE (key (w.tabs(), juce::KeyPress::rightKey));
    EXPECT_EQ (w.selected(), 1);
    EXPECT_TRUE (key (w.tabs(), juce::KeyPress::endKey));
    EXPECT_EQ (w.selected(), 5);
    EXPECT_TRUE (key (curve.wordGroup (ResponseCurve::viewWords), juce::KeyPress::rightKey));
    EXPECT_EQ (curve.view, PlotView::named ("phase"));
    const auto phaseWord = curve.wordGroup (ResponseCurve::viewWords).getBounds();
    EXPECT_TRUE (key (curve.wordGroup (ResponseCurve::viewWords), juce::KeyPress::leftKey));
    EXPECT_EQ (curve.view, PlotView::named ("magnitude"));
    EXPECT_LT (curve.wordGroup (ResponseCurve::viewWords).getX(), phaseWord.getX()) << "over the word it acts on";
    editor.repaint();
    parvelin::test::savePicture (editor.createComponentSnapshot (editor.getLocalBounds()), "editor-keyboard-ring");

    // Enter presses a toggle: ALL, then ROOM after an arrow.
    EXPECT_TRUE (key (curve.wordGroup (ResponseCurve::overlayWords), juce::KeyPress::returnKey));
    EXPECT_TRUE (curve.overlayAll);
    EXPECT_TRUE (key (curve.wordGroup (ResponseCurve::overlayWords), juce::KeyPress::rightKey));
    EXPECT_TRUE (key (curve.wordGroup (ResponseCurve::overlayWords), juce::KeyPress::spaceKey));
    EXPECT_TRUE (curve.showRoom);
    EXPECT_TRUE (key (curve.wordGroup (ResponseCurve::overlayWords), juce::KeyPress::spaceKey));
    EXPECT_FALSE (curve.showRoom);

    // Keys act on the control that shows the ring, and on no other.
    w.outputKnob().grabKeyboardFocus();
    const auto output = [&] { return p->parameters.getRawParameterValue ("output")->load(); };
    const auto press = [&] (int code, juce::ModifierKeys mods = {})
    { return juce::Component::getCurrentlyFocusedComponent()->keyPressed (juce::KeyPress (code, mods, 0)); };

    EXPECT_TRUE (press (juce::KeyPress::upKey));
    EXPECT_FLOAT_EQ (output(), 0.5f);
    EXPECT_TRUE (press (juce::KeyPress::downKey, juce::ModifierKeys::shiftModifier));
    EXPECT_NEAR (output(), 0.4f, 1.0e-4f);
    EXPECT_TRUE (press (juce::KeyPress::homeKey));
    EXPECT_FLOAT_EQ (output(), -24.0f);
    EXPECT_TRUE (press (juce::KeyPress::endKey));
    EXPECT_FLOAT_EQ (output(), 24.0f);
    EXPECT_EQ (p->parameters.getRawParameterValue ("amount")->load(), amountBefore);
    EXPECT_EQ (w.combo().getSelectedId(), comboBefore);

    // Enter opens the value box for typing.
    {
        const parvelin::test::FrameworkAssertions::Tolerance focusMoves;
        EXPECT_TRUE (press (juce::KeyPress::returnKey));
    }
    bool editing = false;
    for (auto* child : w.outputKnob().getChildren())
        if (auto* box = dynamic_cast<juce::Label*> (child))
            editing = box->isBeingEdited();
    EXPECT_TRUE (editing);
    w.outputKnob().hideTextBox (true);

    // Accessible names where a control shows no text.
    EXPECT_EQ (w.outputKnob().getTitle(), "Output");
    EXPECT_EQ (w.amountKnob().getTitle(), "Amount");
    EXPECT_EQ (w.combo().getTitle(), "Calibration channel");
    ASSERT_NE (w.outputKnob().getAccessibilityHandler(), nullptr);
    EXPECT_EQ (w.outputKnob().getAccessibilityHandler()->getTitle(), "Output");
    EXPECT_TRUE (w.outputKnob().getAccessibilityHandler()->getValueInterface() != nullptr);

    editor.removeFromDesktop();
}

TEST (Editor, theTooltipAndTheFrameworksOwnWindowsOpenInTheHouseLook)
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "no display to show a tooltip on (run under xvfb-run)";

    auto p = makeProcessor();
    Window w (*p);

    // A tooltip, as the window shows it after a pause over a control.
    auto& tips = w.tooltips();
    // Shown directly at a point, without waiting for the pause that a pointer would need. The
    // tooltip window is a child of the editor, so it appears in the editor's picture.
    tips.displayTip ({ 200, 300 }, "Output: the level of the corrected signal");
    ASSERT_TRUE (tips.isVisible());
    const auto picture = w.editor->createComponentSnapshot (w.editor->getLocalBounds());
    parvelin::test::savePicture (picture, "editor-tooltip");
    const auto ground = parvelin::test::inkIn (picture, tips.getBounds().reduced (2)).ground;
    EXPECT_TRUE (parvelin::test::isNear (ground, Helmora::menuBackground, 4)) << ground.toDisplayString (true);
    tips.hideTip();

    // What the framework opens as a window of its own while the editor is open (its file browser where the system
    // has no file dialog, the Standalone's options menu) takes the house look, and only while an editor is open.
    juce::FileBrowserComponent browser (juce::FileBrowserComponent::openMode
                                            | juce::FileBrowserComponent::canSelectFiles,
                                        juce::File::getSpecialLocation (juce::File::tempDirectory), nullptr, nullptr);
    // The dialog is not a child of the editor, so it can get its look only from the framework's
    // default. That is why the editor has to set the default while it is open.
    juce::FileChooserDialogBox dialog ("Load REW filter settings", {}, browser, false, {});
    EXPECT_NE (dynamic_cast<HelmoraLookAndFeel*> (&dialog.getLookAndFeel()), nullptr);
    dialog.setSize (600, 400);
    juce::Image image (juce::Image::ARGB, 600, 400, true);
    {
        juce::Graphics g (image);
        dialog.paintEntireComponent (g, false);
    }
    parvelin::test::savePicture (image, "file-browser");
    const auto dialogGround = parvelin::test::inkIn (image, { 0, 0, 600, 400 }).ground;
    // Saturation tells a neutral grey from the framework's blue-grey, and the low brightness shows
    // that the ground is the dark one.
    EXPECT_LT (dialogGround.getSaturation(), 0.05f)
        << "not the framework's blue-grey: " << dialogGround.toDisplayString (true);
    EXPECT_LT (dialogGround.getBrightness(), 0.15f) << dialogGround.toDisplayString (true);

    // Destroys the editor early to see the default look go back, so this has to stay the last
    // step: nothing after it may use the window.
    w.editor.reset();
    EXPECT_EQ (dynamic_cast<HelmoraLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr)
        << "the framework's default again once no editor is open";
}

namespace
{
int idOf (const juce::PopupMenu& menu, const juce::String& text)
{
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        if (it.getItem().text == text)
            return it.getItem().itemID;

    return 0;
}

/** The bands the command line's fit designs for channel 0 of a 5.1 bus. */
std::vector<FilterSpec> commandLineFit (const juce::StringArray& args)
{
    juce::ChildProcess tool;
    juce::StringArray command { parvelin::test::paths::cli, "fit", "--layout", "5.1" };
    command.addArray (args);

    if (! tool.start (command))
        return {};

    const auto json = juce::JSON::parse (tool.readAllProcessOutput());
    std::vector<FilterSpec> bands;

    if (const auto* array = json["bands"].getArray())
        for (const auto& b : *array)
            bands.push_back ({ FilterType::peaking, (double) b["fc"], (double) b["gain"], (double) b["q"], true });

    return bands;
}
} // namespace

TEST (Editor, theTargetIsDrawnWithItsDeviationAndTheMenusFitIsTheCommandLines)
{
    TempDir dir;
    auto p = makeProcessor (juce::AudioChannelSet::create5point1());
    Window w (*p);
    auto& curve = w.curve();
    auto& c = p->getCorrections();
    const auto measurement =
        juce::File (parvelin::test::paths::examples).getChildFile ("measurements/Left measurement.txt");
    ASSERT_TRUE (c.loadMeasurement (measurement, 0));
    c.setTarget ("tilt:-0.5");
    w.settle();

    // The target on the magnitude, named beside the prediction, with its deviation over the range under the plot.
    ASSERT_TRUE (curve.target.has_value());
    EXPECT_EQ (curve.target->name, "tilt -0.5 dB/oct");
    const auto figure = [&]
    {
        for (const auto& s : curve.switchSegments())
            if (s.rangeMenu)
                return s.text;

        return juce::String();
    };
    EXPECT_TRUE (figure().startsWith (juce::String::fromUTF8 ("\xc2\xb1"))) << figure();
    EXPECT_TRUE (figure().contains (juce::String::fromUTF8 ("(RMS ")));
    EXPECT_TRUE (figure().contains (juce::String::fromUTF8 (" 20\xe2\x80\x93"
                                                            "500 Hz")))
        << figure();

    const auto img = w.editor->createComponentSnapshot (curve.getBounds());
    const auto plot = PlotAxes::plotArea (curve.getLocalBounds().toFloat());
    int targetPixels = 0;
    for (int y = (int) plot.getY(); y < (int) plot.getBottom(); ++y)
        for (int x = (int) plot.getX(); x < (int) plot.getRight(); ++x)
            targetPixels += parvelin::test::isNear (img.getPixelAt (x, y), Helmora::targetCurve, 30) ? 1 : 0;
    EXPECT_GT (targetPixels, 100) << "drawn dashed across the plot";

    // Its range is the user's: the figure follows it, and it is saved.
    w.editor->fitRangeMenu();
    c.setFitRange (20.0, 200.0);
    w.settle();
    EXPECT_TRUE (figure().contains (juce::String::fromUTF8 (" 20\xe2\x80\x93"
                                                            "200 Hz")))
        << figure();
    c.setFitRange (20.0, 500.0);
    w.settle();

    // The menu's fit designs what the command line's does, as one step, and the deviation falls.
    const double before = curve.target->deviation.rmsDb;
    const auto menu = w.editor->targetMenu();
    const int fit = idOf (menu, "Fit L to target");
    ASSERT_GT (fit, 0);
    w.editor->targetMenuChosen (fit);
    w.settle();
    const auto fitted = Access::slot (*p, 0);
    EXPECT_EQ (fitted.source, Source::fit);
    EXPECT_EQ (c.undoName(), "fit of L to target");
    EXPECT_LT (curve.target->deviation.rmsDb, 0.5 * before);
    EXPECT_EQ (w.fileText(), "Fitted to target: " + juce::String ((int) fitted.eq.size()) + " bands");

    const auto cli = commandLineFit (
        { "--measurement", measurement.getFullPathName(), "--target", "tilt:-0.5", "--smoothing", "1/12" });
    ASSERT_EQ (cli.size(), fitted.eq.size());

    for (size_t i = 0; i < cli.size(); ++i)
    {
        EXPECT_DOUBLE_EQ (cli[i].fc, fitted.eq[i].fc) << i;
        EXPECT_DOUBLE_EQ (cli[i].gain, fitted.eq[i].gain) << i;
        EXPECT_DOUBLE_EQ (cli[i].q, fitted.eq[i].q) << i;
    }

    // Without a measurement there is nothing to fit, and it says so.
    w.editor->fitToTarget ({ 3 }, "fit of LFE to target");
    EXPECT_EQ (c.messages().joinIntoString ("|"), "LFE has no measurement to fit; load one first");
}

TEST (Editor, theRoomsTableNamesEveryChannelsDeviationDelayLevelAndLatencyAndWarnsOfLatencies)
{
    TempDir dir;
    auto p = makeProcessor (juce::AudioChannelSet::create5point1());
    Window w (*p);
    auto& curve = w.curve();
    auto& c = p->getCorrections();
    const auto measurement =
        juce::File (parvelin::test::paths::examples).getChildFile ("measurements/Left measurement.txt");
    ASSERT_TRUE (c.loadMeasurement (measurement, 0));
    ASSERT_TRUE (c.loadMeasurement (measurement, 2));

    // A linear-phase response on C, its peak 2 ms in.
    std::vector<float> taps (480, 0.0f);
    taps[96] = 1.0f;
    const auto wav = dir.dir.getChildFile ("late.wav");
    ASSERT_TRUE (parvelin::test::writeImpulseWav (wav, 48000.0, { taps }));
    ASSERT_EQ (c.loadImpulse (wav, 2), 1);

    w.editor->showRoom (true);
    w.settle();
    ASSERT_EQ (curve.room.size(), 6u);
    EXPECT_EQ (curve.room[0].label, "L");
    ASSERT_TRUE (curve.room[0].deviation.has_value());
    EXPECT_TRUE (curve.room[2].deviation.has_value());
    EXPECT_FALSE (curve.room[1].deviation.has_value());
    EXPECT_NEAR (curve.room[2].latencyMs, 2.0, 1.0e-9);
    EXPECT_EQ (curve.latencyWarning,
               "Latencies differ by 2.00 ms (L 0.00, C 2.00 ms): the channels no longer arrive together");

    // The table shows in place of the curves, and its word is lit; a view's word brings the curves back.
    const auto lit = [&] (bool room)
    {
        for (const auto& s : curve.switchSegments())
            if (s.room == room && (room || s.view != nullptr) && curve.isOn (s))
                return true;

        return false;
    };
    EXPECT_TRUE (lit (true));
    EXPECT_FALSE (lit (false));
    parvelin::test::savePicture (w.editor->createComponentSnapshot (w.editor->getLocalBounds()), "editor-room");

    for (const auto& s : curve.switchSegments())
        if (s.view != nullptr && s.view == curve.view)
            curve.press (s);

    EXPECT_FALSE (curve.showRoom);
    EXPECT_TRUE (lit (false));
}

TEST (Editor, theStatusLineIsNeverCutAtTheEndAndItsMiddleGivesWayFirst)
{
    const auto widthOf = [] (const juce::String& text) { return Helmora::textWidth (Helmora::ui (12.0f), text); };

    TempDir dir;
    auto p = makeProcessor (juce::AudioChannelSet::create5point1());
    Window w (*p);
    auto& c = p->getCorrections();
    const float room = (float) w.area ("statusArea").getWidth() / 0.88f; // drawn squeezed to 88 % at most

    // The empty hint, whole.
    bool alert = false;
    EXPECT_EQ (w.shownStatus (alert), "Drop an Ulvanneth .hcorr, or one REW file per channel");
    EXPECT_LE (widthOf (w.shownStatus (alert)), room);

    // A long line with set B level-matched: the trim at its end is shown; a middle part gives way.
    ASSERT_TRUE (p->loadHcorr (juce::File (parvelin::test::paths::examples).getChildFile ("living-room-5.1.hcorr")));
    c.playSet (1);
    ASSERT_TRUE (p->loadHcorr (juce::File (parvelin::test::paths::examples).getChildFile ("living-room-5.1.hcorr")));
    editChannel (*p, 0, [] (auto& s) { s.polarity = -1; });
    c.setLevelMatched (true);
    p->compileAndPublish();
    w.settle();
    const auto whole = w.status (alert), shown = w.shownStatus (alert);
    EXPECT_TRUE (shown.contains ("set B (matched")) << shown;
    EXPECT_TRUE (shown.endsWith (" dB)")) << shown;
    EXPECT_TRUE (shown.startsWith (whole.upToFirstOccurrenceOf (juce::String::fromUTF8 (" \xc2\xb7 "), false, false)));
    EXPECT_LE (widthOf (shown), room) << shown << " of " << whole;
}

TEST (Editor, theSizeCheckCountsTheWindowsFrameAndASqueezeNeverBreaksTheLayout)
{
    // 200 % on a 1920 × 1200 display: the editor alone fits, not with a title bar.
    const juce::Rectangle<int> display (0, 0, 1920, 1200);
    EXPECT_TRUE (ParvelinEditor::sizeFitsArea (2.0f, display, {}));
    EXPECT_FALSE (ParvelinEditor::sizeFitsArea (2.0f, display, { 28, 0, 0, 0 }));
    EXPECT_TRUE (ParvelinEditor::sizeFitsArea (1.5f, display, { 28, 1, 1, 1 }));

    // A window that squeezes its content (the Standalone's clamps itself to the display) leaves the layout whole,
    // and every size change lays the window out again.
    auto p = makeProcessor (juce::AudioChannelSet::create5point1());
    Window w (*p);
    w.editor->chooseSize (200);
    w.editor->setBoundsConstrained ({ 0, 0, 721, 586 });
    EXPECT_EQ (w.editor->getLocalBounds(), juce::Rectangle<int> (0, 0, 720, 600));
    w.editor->setSize (721, 586); // what a window that ignores the constrainer does
    w.editor->chooseSize (100);
    EXPECT_EQ (w.editor->getLocalBounds(), juce::Rectangle<int> (0, 0, 720, 600));
    EXPECT_EQ (w.area ("curve"), rect (16, 152, 688, 232)) << "laid out again";

    // Inside a window on a display, its frame is counted: here the window's own title bar.
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "no display";

    juce::DocumentWindow window ("PARVELIN", juce::Colours::black, 0, false);
    window.setUsingNativeTitleBar (false);
    window.setTitleBarHeight (26);
    window.setContentNonOwned (w.editor.get(), true);
    window.addToDesktop (0);
    const auto frame = w.editor->frameSize();
    EXPECT_GE (frame.getTop(), 26) << "the title bar";
    const auto area = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    EXPECT_EQ (w.editor->sizeFits (200), (float) area.getHeight() >= 1200.0f + (float) frame.getTopAndBottom()
                                             && (float) area.getWidth() >= 1440.0f + (float) frame.getLeftAndRight());
    window.removeFromDesktop();
    window.clearContentComponent();
}

TEST (Editor, anAltClickOnATabSolosItsChannelAndTheStatusLineSaysSoWhileItLasts)
{
    auto p = makeProcessor (juce::AudioChannelSet::create5point1());
    Window w (*p);
    auto& tabs = w.tabs();
    const auto click = [&] (int tab, juce::ModifierKeys mods)
    {
        const auto at = tabs.tabBounds (tab).getCentre();
        auto mouse = juce::Desktop::getInstance().getMainMouseSource();
        tabs.mouseDown (juce::MouseEvent (mouse, at, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &tabs, &tabs, juce::Time(), at,
                                          juce::Time(), 1, false));
        w.settle();
    };

    click (2, juce::ModifierKeys::altModifier);
    EXPECT_EQ (p->soloedChannel(), 2);
    EXPECT_EQ (w.selected(), 0) << "a solo is no selection";
    EXPECT_EQ (tabs.soloed, 2);
    bool alert = true;
    EXPECT_TRUE (w.status (alert).startsWith ("C soloed: the other channels are muted")) << w.status (alert);

    // The tab's menu offers it too, ticked while it lasts.
    const auto menu = w.tabMenu (2);
    bool ticked = false;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().text == "Solo C")
            ticked = it.getItem().isTicked;
    EXPECT_TRUE (ticked);

    click (2, juce::ModifierKeys::altModifier);
    EXPECT_EQ (p->soloedChannel(), -1);
    EXPECT_FALSE (w.status (alert).contains ("soloed"));
}

TEST (Editor, everyChooserOpensWhereTheLastFileWasChosen)
{
    TempDir rew, elsewhere;
    auto p = makeProcessor (juce::AudioChannelSet::create5point1());
    Window w (*p);
    const auto filters = rew.write ("Left filters.txt", rewWithBand (100.0));
    w.filesChosen ({ filters });
    EXPECT_EQ (w.chooserFolder(), rew.dir) << "the REW file's folder";

    // A measurement chosen in another folder: the next chooser, of whatever kind, opens there.
    const auto measured = elsewhere.write ("Left measurement.txt", "* Freq(Hz), SPL(dB)\n20 70\n40 72\n80 71\n");
    Window::chose (measured);
    EXPECT_EQ (w.chooserFolder(), elsewhere.dir);
    w.filesChosen ({ filters });
    EXPECT_EQ (w.chooserFolder(), rew.dir);
}

TEST (Editor, theReadoutAndEveryPopupKeepClearOfTheControlsAtEverySize)
{
    TempDir dir;
    auto p = makeProcessor (juce::AudioChannelSet::create5point1());
    Window w (*p);
    auto& curve = w.curve();
    auto& c = p->getCorrections();
    const auto examples = juce::File (parvelin::test::paths::examples);
    ASSERT_TRUE (p->loadHcorr (examples.getChildFile ("living-room-5.1.hcorr")));
    ASSERT_TRUE (c.loadMeasurement (examples.getChildFile ("measurements/Left measurement.txt"), 0));
    ASSERT_TRUE (c.loadMeasurement (examples.getChildFile ("measurements/Left measurement.txt"), 1));
    c.setTarget ("tilt:-0.5,bass:6@100");
    w.settle();

    const auto widthOf = [] (const juce::String& text) { return Helmora::textWidth (Helmora::uiMedium (11.0f), text); };

    const bool display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;

    for (const int size : ParvelinProcessor::editorSizes)
    {
        w.editor->chooseSize (size);
        w.settle();

        for (const auto* view : PlotView::all())
            for (const bool all : { false, true })
            {
                w.editor->showView (*view, 0, all);
                w.settle();
                const auto plot = PlotAxes::plotArea (curve.getLocalBounds().toFloat());

                for (int k = 0; k <= 10; ++k)
                {
                    const float x = plot.getX() + plot.getWidth() * (float) k / 10.0f;
                    curve.setPointer (x);
                    (void) curve.createComponentSnapshot (curve.getLocalBounds()); // lays out the legend's place
                    const auto readout = curve.readoutAt (x);
                    ASSERT_TRUE (readout.has_value() || view->needsImpulse()) << view->name();

                    if (! readout.has_value())
                        continue;

                    // Where its words fall: from the legend's place's left, as wide as they are (squeezed at most
                    // to 85 %, and cut to the place).
                    const auto area = curve.legendArea;
                    const auto box = area.withWidth (
                        std::min (area.getWidth(), 0.85f * widthOf (ResponseCurve::readoutText (*readout))));
                    EXPECT_LE (box.getBottom(), plot.getY()) << "over no curve";

                    for (const auto& s : curve.switchSegments())
                        EXPECT_FALSE (box.intersects (s.box))
                            << size << " % " << view->name() << (all ? " ALL" : "") << " at " << k << ": the read-out "
                            << box.toString() << " covers " << s.text << " " << s.box.toString();
                }
            }

        // Every menu the window opens lies inside it, where it was opened from, at this size.
        if (! display)
            continue;

        std::pair<const char*, juce::PopupMenu> menus[] = {
            { "load", w.loadMenu ({}) },
            { "target", w.editor->targetMenu() },
            { "range", w.editor->fitRangeMenu() },
            { "size", w.editor->sizeMenu() },
            { "tab", w.tabMenu (0) },
        };

        for (auto& [name, menu] : menus)
        {
            std::set<juce::Component*> before;
            for (auto* child : w.editor->getChildren())
                before.insert (child);

            menu.showMenuAsync (
                juce::PopupMenu::Options().withParentComponent (w.editor.get()).withTargetComponent (&w.tabs()));
            juce::Component* opened = nullptr;
            for (auto* child : w.editor->getChildren())
                if (before.count (child) == 0 && child->isVisible())
                    opened = child;

            ASSERT_NE (opened, nullptr) << name;
            EXPECT_TRUE (w.editor->getLocalBounds().contains (opened->getBounds()))
                << size << " % " << name << " menu at " << opened->getBounds().toString();
            juce::PopupMenu::dismissAllActiveMenus();
            w.settle();
        }
    }

    w.editor->chooseSize (100);
}
