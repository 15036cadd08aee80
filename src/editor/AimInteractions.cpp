#include "editor/ParvelinEditor.h"

#include "look/Palette.h"
#include "plugin/Aim.h"

namespace
{
// The target menu's items.
enum TargetItem
{
    targetFlat = 1,
    firstTilt = 10,
    firstBass = 20,
    targetFileForAll = 40,
    targetFileForChannel,
    targetOfAll,
    fitChannel = 50,
    fitEveryChannel,
    exportBands,
    firstBandLimit = 60,
    firstBoostLimit = 80,
    roomTable = 90
};

constexpr std::array<double, 5> tilts { 0.0, -0.3, -0.5, -0.8, -1.0 };
constexpr std::array<double, 4> bassBoosts { 0.0, 3.0, 6.0, 9.0 };
constexpr std::array<int, 6> bandLimits { 5, 8, 10, 16, 24, 32 };
constexpr std::array<double, 4> boostLimits { 0.0, 3.0, 6.0, 9.0 };

struct FitRange
{
    double from, to;
};

constexpr std::array<FitRange, 6> fitRanges {
    { { 20.0, 200.0 }, { 20.0, 500.0 }, { 20.0, 1000.0 }, { 20.0, 2000.0 }, { 50.0, 5000.0 }, { 20.0, 20000.0 } }
};

/** A named target's tilt and bass boost, read back from its name. */
std::pair<double, double> tiltAndBassOf (const parvelin::TargetSource* source)
{
    if (source == nullptr || source->spec.isEmpty())
        return { 0.0, 0.0 };

    const auto bass = source->spec.fromFirstOccurrenceOf ("bass:", false, false);
    return { source->curve.tiltDbPerOctave, bass.isEmpty() ? 0.0 : bass.getDoubleValue() };
}

juce::String specOf (double tilt, double bass)
{
    if (tilt == 0.0 && bass == 0.0)
        return "flat";

    return "tilt:" + juce::String (tilt) + (bass != 0.0 ? ",bass:" + juce::String (bass) + "@100" : juce::String());
}

juce::String decibels (double db)
{
    return (db > 0.0 ? "+" : "") + juce::String (db, 1) + " dB";
}

/** The target levelled onto a predicted response (levels at the measurement's points), as the command line has it. */
PlotData::Aimed aimedAt (const std::vector<double>& hz, const std::vector<double>& predictedDb,
                         const parvelin::TargetCurve& target, const juce::String& name, double fromHz, double toHz,
                         double rate)
{
    const auto aiming = parvelin::aimOnto (hz, predictedDb, target, fromHz, toHz, rate);
    return { target, aiming.offset, name, aiming.deviation };
}
} // namespace

void ParvelinEditor::refreshAim (int activeChannels)
{
    const auto& value = *shown.value;
    const auto& aim = value.aim;
    const double rate = shown.sampleRate > 0.0 ? shown.sampleRate : 48000.0;
    curve.fitFromHz = aim.fromHz;
    curve.fitToHz = aim.toHz;
    curve.fitting = processorRef.fitsUnderWay() > 0;

    const auto nameOf = [&] (int channel)
    {
        const auto* s = aim.sourceFor (channel);
        return s != nullptr ? s->describe() : juce::String ("flat");
    };

    curve.target.reset();

    if (! curve.measuredHz.empty() && curve.predictedDb.size() == curve.measuredHz.size())
        curve.target = aimedAt (curve.measuredHz, curve.predictedDb, aim.targetFor (selectedChannel),
                                nameOf (selectedChannel), aim.fromHz, aim.toHz, rate);

    curve.room.clear();
    curve.latencyWarning.clear();

    // The room's rows cost a prediction a channel: made only while they are shown.
    if (! curve.showRoom && ! curve.overlayAll)
        return;

    double earliest = 1.0e9, latest = -1.0e9;
    juce::String earliestLabel, latestLabel;

    for (int ch = 0; ch < activeChannels; ++ch)
    {
        const auto& slot = value.slots()[(size_t) ch];
        PlotData::RoomRow row;
        row.channel = ch;
        row.label = processorRef.getChannelLabel (ch);
        row.colour = ResponseCurve::channelColour (ch);
        row.bypassed = value.playingSet().isBypassed (ch);
        row.delayMs = slot.playsWhole() ? slot.delayMs : 0.0;
        row.latencyMs = slot.impulse != nullptr ? slot.impulse->peakMs() : 0.0;

        if (const auto measured = value.playingSet().measurements[(size_t) ch].source)
        {
            std::vector<double> predicted;

            const auto overlay = std::find_if (curve.overlays.begin(), curve.overlays.end(),
                                               [ch] (const PlotData::Overlay& o) { return o.channel == ch; });

            // What the plot already predicted for it, where it has.
            if (ch == selectedChannel && curve.predictedDb.size() == curve.measuredHz.size())
                predicted = curve.predictedDb;
            else if (overlay != curve.overlays.end() && overlay->predictedDb.size() == measured->data.hz.size())
                predicted = overlay->predictedDb;
            else
                predicted = PlotData::predictedAs (measured->data, processorRef.correctionChain (ch), curve.smoothing);

            const auto a =
                aimedAt (measured->data.hz, predicted, aim.targetFor (ch), nameOf (ch), aim.fromHz, aim.toHz, rate);
            row.deviation = a.deviation;
            row.levelDb = PlotData::referenceOf (measured->data.hz, predicted);
            row.measured = true;
        }

        if (! row.bypassed)
        {
            if (row.latencyMs < earliest)
                earliestLabel = row.label;
            if (row.latencyMs > latest)
                latestLabel = row.label;

            earliest = std::min (earliest, row.latencyMs);
            latest = std::max (latest, row.latencyMs);
        }

        curve.room.push_back (row);
    }

    // A linear-phase response delays its channel by its peak: channels that differ by more than a millisecond no
    // longer arrive together.
    if (latest - earliest > 1.0)
        curve.latencyWarning = "Latencies differ by " + juce::String (latest - earliest, 2) + " ms (" + earliestLabel
                               + " " + juce::String (earliest, 2) + ", " + latestLabel + " " + juce::String (latest, 2)
                               + " ms): the channels no longer arrive together";
}

juce::PopupMenu ParvelinEditor::targetMenu()
{
    const auto aim = processorRef.getCorrections().aim();
    const auto label = processorRef.getChannelLabel (selectedChannel);
    const auto [tilt, bass] = tiltAndBassOf (aim.bus.source.get());
    const bool named = aim.bus.source == nullptr || aim.bus.source->spec.isNotEmpty();
    const bool measured = processorRef.getCorrections().measurement (selectedChannel).source != nullptr;
    const bool fitting = processorRef.fitsUnderWay() > 0;

    juce::PopupMenu menu;
    menu.addSectionHeader ("Every channel aims at");
    menu.addItem (targetFlat, "Flat", true, named && tilt == 0.0 && bass == 0.0);

    juce::PopupMenu tiltMenu, bassMenu;

    for (size_t k = 1; k < tilts.size(); ++k)
        tiltMenu.addItem (firstTilt + (int) k, juce::String (tilts[k], 1) + " dB per octave", true,
                          named && tilt == tilts[k]);

    for (size_t k = 0; k < bassBoosts.size(); ++k)
        bassMenu.addItem (firstBass + (int) k,
                          k == 0 ? juce::String ("None") : decibels (bassBoosts[k]) + " below 100 Hz", true,
                          named && bass == bassBoosts[k]);

    menu.addSubMenu ("Tilt", tiltMenu);
    menu.addSubMenu ("Bass boost", bassMenu);
    menu.addItem (targetFileForAll, juce::String::fromUTF8 ("House curve\xe2\x80\xa6"), true,
                  ! named && aim.bus.source != nullptr);
    menu.addSeparator();
    menu.addItem (targetFileForChannel,
                  juce::String::fromUTF8 ("House curve for ") + label + juce::String::fromUTF8 (" only\xe2\x80\xa6"),
                  true, aim.channels[(size_t) selectedChannel].source != nullptr);

    if (aim.channels[(size_t) selectedChannel].source != nullptr)
        menu.addItem (targetOfAll, label + " aims at every channel's target");

    menu.addSeparator();
    menu.addItem (fitChannel, "Fit " + label + " to target", measured && ! fitting);
    menu.addItem (fitEveryChannel, "Fit every channel to target", ! fitting);

    juce::PopupMenu limits;
    limits.addSectionHeader ("At most");

    for (size_t k = 0; k < bandLimits.size(); ++k)
        limits.addItem (firstBandLimit + (int) k, juce::String (bandLimits[k]) + " bands", true,
                        aim.maxBands == bandLimits[k]);

    limits.addSectionHeader ("No band boosting more than");

    for (size_t k = 0; k < boostLimits.size(); ++k)
        limits.addItem (firstBoostLimit + (int) k, decibels (boostLimits[k]), true, aim.maxBoostDb == boostLimits[k]);

    menu.addSubMenu ("Fit limits", limits);
    menu.addItem (exportBands, "Export " + label + juce::String::fromUTF8 ("'s bands as a REW file\xe2\x80\xa6"),
                  ! selectedSlot().eq.empty());
    menu.addSeparator();
    menu.addItem (roomTable, "Room table", true, curve.showRoom);
    menu.setLookAndFeel (&lookAndFeel);
    return menu;
}

void ParvelinEditor::showTargetMenu (juce::Rectangle<int> near)
{
    showMenu (targetMenu(), juce::PopupMenu::Options().withTargetScreenArea (curve.localAreaToGlobal (near)),
              [] (ParvelinEditor& editor, int result) { editor.targetMenuChosen (result); });
}

void ParvelinEditor::targetMenuChosen (int result)
{
    auto& corrections = processorRef.getCorrections();
    const auto aim = corrections.aim();
    const auto [tilt, bass] = tiltAndBassOf (aim.bus.source.get());
    const auto label = processorRef.getChannelLabel (selectedChannel);

    if (result == targetFlat)
        corrections.setTarget ("flat");
    else if (result > firstTilt && result < firstTilt + (int) tilts.size())
        corrections.setTarget (specOf (tilts[(size_t) (result - firstTilt)], bass));
    else if (result >= firstBass && result < firstBass + (int) bassBoosts.size())
        corrections.setTarget (specOf (tilt, bassBoosts[(size_t) (result - firstBass)]));
    else if (result == targetFileForAll)
        chooseTargetFile (-1);
    else if (result == targetFileForChannel)
        chooseTargetFile (selectedChannel);
    else if (result == targetOfAll)
        corrections.useBusTarget (selectedChannel);
    else if (result == fitChannel)
        fitToTarget ({ selectedChannel }, "fit of " + label + " to target");
    else if (result == fitEveryChannel)
    {
        std::vector<int> all;

        for (int ch = 0; ch < processorRef.getNumActiveChannels(); ++ch)
            all.push_back (ch);

        fitToTarget (all, "fit of every channel to target");
    }
    else if (result >= firstBandLimit && result < firstBandLimit + (int) bandLimits.size())
        corrections.setFitLimits (bandLimits[(size_t) (result - firstBandLimit)], aim.maxBoostDb);
    else if (result >= firstBoostLimit && result < firstBoostLimit + (int) boostLimits.size())
        corrections.setFitLimits (aim.maxBands, boostLimits[(size_t) (result - firstBoostLimit)]);
    else if (result == exportBands)
        exportBandsAsRewFile();
    else if (result == roomTable)
        showRoom (! curve.showRoom);
}

void ParvelinEditor::showRoom (bool on)
{
    curve.showRoom = on;
    refresh();
}

void ParvelinEditor::fitToTarget (const std::vector<int>& channels, const juce::String& stepName)
{
    if (! processorRef.fitInBackground (channels, PlotData::smoothingOf (curve.smoothing), stepName))
    {
        processorRef.getCorrections().report (channels.size() == 1
                                                  ? processorRef.getChannelLabel (channels.front())
                                                        + " has no measurement to fit; load one first"
                                                  : juce::String ("No channel has a measurement to fit; load one "
                                                                  "first"));
        return;
    }

    refresh();
}

juce::PopupMenu ParvelinEditor::fitRangeMenu()
{
    const auto aim = processorRef.getCorrections().aim();
    juce::PopupMenu menu;
    menu.addSectionHeader ("Deviation and fit from");

    for (size_t k = 0; k < fitRanges.size(); ++k)
        menu.addItem ((int) k + 1,
                      parvelin::rangeHzText (fitRanges[k].from) + juce::String::fromUTF8 (" \xe2\x80\x93 ")
                          + parvelin::rangeHzText (fitRanges[k].to),
                      true, aim.fromHz == fitRanges[k].from && aim.toHz == fitRanges[k].to);

    menu.setLookAndFeel (&lookAndFeel);
    return menu;
}

void ParvelinEditor::showFitRangeMenu (juce::Rectangle<int> near)
{
    showMenu (fitRangeMenu(), juce::PopupMenu::Options().withTargetScreenArea (curve.localAreaToGlobal (near)),
              [] (ParvelinEditor& editor, int result)
              {
                  if (result > 0 && result <= (int) fitRanges.size())
                      editor.processorRef.getCorrections().setFitRange (fitRanges[(size_t) result - 1].from,
                                                                        fitRanges[(size_t) result - 1].to);
              });
}

void ParvelinEditor::chooseTargetFile (int channel)
{
    const auto aim = processorRef.getCorrections().aim();
    const auto* source = channel >= 0 ? aim.channels[(size_t) channel].source.get() : aim.bus.source.get();
    const auto folder = ! lastChosenFolder().isDirectory() && source != nullptr && source->file.existsAsFile()
                            ? source->file.getParentDirectory()
                            : chooserFolder();
    chooser = std::make_unique<juce::FileChooser> (channel < 0 ? juce::String ("Load a house curve for every channel")
                                                               : "Load a house curve for "
                                                                     + processorRef.getChannelLabel (channel),
                                                   folder, "*.txt;*.csv", true, false, nullptr);
    juce::Component::SafePointer<ParvelinEditor> editor (this);

    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                          [editor, channel] (const juce::FileChooser& fc)
                          {
                              if (editor != nullptr && fc.getResult() != juce::File())
                              {
                                  rememberFolder (fc.getResult());
                                  editor->processorRef.getCorrections().loadTarget (fc.getResult(), channel);
                              }
                          });
}

void ParvelinEditor::exportBandsAsRewFile()
{
    const auto label = processorRef.getChannelLabel (selectedChannel);
    chooser = std::make_unique<juce::FileChooser> ("Export " + label + "'s bands as a REW filter settings file",
                                                   chooserFolder().getChildFile (label + " filters.txt"), "*.txt", true,
                                                   false, nullptr);
    juce::Component::SafePointer<ParvelinEditor> editor (this);
    const auto bands = selectedSlot().eq;

    chooser->launchAsync (
        juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
            | juce::FileBrowserComponent::warnAboutOverwriting,
        [editor, bands, label] (const juce::FileChooser& fc)
        {
            const auto file = fc.getResult();

            if (editor == nullptr || file == juce::File())
                return;

            rememberFolder (file);
            if (! file.replaceWithText (
                    parvelin::rewFilterFile (bands, "Exported from PARVELIN (" + label.toStdString() + ")"), false,
                    false, "\n"))
                editor->processorRef.getCorrections().report ("Cannot write '" + file.getFileName()
                                                              + "'; nothing was exported");
        });
}
