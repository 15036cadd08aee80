#include "plugin/ChannelNames.h"
#include "plugin/Corrections.h"

#include "formats/HcorrParser.h"
#include "formats/SourceFile.h"

namespace parvelin
{
namespace
{
// Compares paths, not contents: a copy of the current calibration under another path counts as a
// named file.
bool isCurrentCalibration (const juce::File& file)
{
    return file == hcorr::currentCalibrationFile();
}

juce::StringArray channelNames (const hcorr::File& parsed)
{
    juce::StringArray names;

    for (const auto& c : parsed.channels)
        names.add (c.name);

    return names;
}

/** Puts one file channel into a slot, replacing whatever it held. */
void applyChannel (ChannelSlot& slot, const hcorr::File& parsed, const hcorr::Channel& channel, const juce::File& file,
                   juce::Time modTime, SourceKind kind, const juce::StringArray& names)
{
    // Starting from a fresh slot drops the old bands, warnings, missing flag and pin, but keeps
    // the impulse response and any load still on its way. A caller that wants the pin must set it
    // again afterwards, and the file passed in must not be a reference to this slot's own, which
    // is cleared here.
    slot = keepingImpulseOf (slot);
    slot.eq = channel.eq;
    slot.phase = channel.phase;
    slot.delayMs = channel.delayMs;
    slot.gainDb = channel.gainDb;
    slot.polarity = channel.polarity;
    slot.calibratedAt = parsed.calibratedAt;
    slot.file = file;
    slot.modTime = modTime;
    slot.source = kind;
    slot.name = channel.name;
    slot.warnings = channel.warnings;
    slot.warnings.addArray (parsed.warnings);
    slot.calChannels = names;
}

juce::String failureText (const juce::File& file, const hcorr::File& parsed)
{
    return "'" + file.getFileName() + "' " + (parsed.ok ? juce::String ("has no channels") : parsed.reason);
}

hcorr::File readCorrectionFile (const juce::File& file, std::atomic<int>& reads)
{
    // Counted before the read, so a failed attempt counts as well.
    ++reads;
    const auto source = readSourceFile (file);
    auto parsed = hcorr::parse (source.text);

    // The size is the real cause, so it replaces whatever reason the parser found in the text it
    // was given.
    if (source.tooLarge)
        parsed.reason = source.problem;

    return parsed;
}
} // namespace

int Corrections::loadHcorr (const juce::File& fileToLoad)
{
    const Step step (*this, "import of '" + fileToLoad.getFileName() + "'");
    const juce::File file (fileToLoad); // the caller may pass a slot's own file, which the import replaces

    return guarded ("Loading '" + file.getFileName() + "'",
                    [&]
                    {
                        const auto modTime = file.getLastModificationTime();
                        const auto parsed = readCorrectionFile (file, sourceFileReads);

                        return transact (
                            [&] (Value& v)
                            {
                                v.messages.clear();

                                if (! parsed.ok || parsed.channels.empty())
                                {
                                    v.messages.add (failureText (file, parsed));
                                    return 0;
                                }

                                return placeCorrection (v, file, parsed, modTime,
                                                        std::vector<bool> ((size_t) maxChannels, true), true);
                            });
                    });
}

bool Corrections::refreshHcorr (const juce::File& fileToLoad)
{
    const juce::File file (fileToLoad);

    return guarded ("Reading '" + file.getFileName() + "'",
                    [&]
                    {
                        const auto modTime = file.getLastModificationTime();
                        const auto parsed = readCorrectionFile (file, sourceFileReads);
                        return transact ([&] (Value& v) { return refreshHcorr (v, file, parsed, modTime); });
                    });
}

bool Corrections::refreshHcorr (Value& v, const juce::File& file, const hcorr::File& parsed, juce::Time modTime) const
{
    // Only the channels already playing from the file take part, and no message is written: a refresh is one of the
    // watcher's looks, which compiles and notifies once, after all of them.
    auto& slotArray = v.slots();
    std::vector<bool> usingIt ((size_t) maxChannels);

    for (size_t i = 0; i < usingIt.size(); ++i)
        usingIt[i] = slotArray[i].isCorrectionFile() && slotArray[i].file == file;

    if (parsed.ok && ! parsed.channels.empty())
        return placeCorrection (v, file, parsed, modTime, usingIt, false) > 0;

    // A file caught half written is not yet a JSON object: try again at the next look, as if unchanged. One that
    // turned bad is not read again until it changes; its channels keep their bands and say why.
    if (parsed.ok || parsed.rejected)
    {
        const auto warning = parsed.ok ? juce::String ("Correction file has no channels") : parsed.message;

        for (size_t i = 0; i < usingIt.size(); ++i)
        {
            if (usingIt[i])
            {
                auto& s = slotArray[i];
                s.modTime = modTime;
                s.missing = false;
                s.warnings.addIfNotAlreadyThere (warning);
            }
        }
    }

    return false;
}

int Corrections::placeCorrection (Value& v, const juce::File& file, const hcorr::File& parsed, juce::Time modTime,
                                  std::vector<bool> free, bool reportPositions) const
{
    auto& slotArray = v.slots();
    const auto usesThisFile = [&file] (const ChannelSlot& s) { return s.isCorrectionFile() && s.file == file; };
    const auto channels = naming();
    const int n = channels.count;
    const auto kind = isCurrentCalibration (file) ? SourceKind::ulvaCurrent : SourceKind::ulvaNamed;
    const auto names = channelNames (parsed);
    free.resize ((size_t) n);

    // Which channels had a pin on this file before anything is filled.
    std::vector<bool> usedFile ((size_t) n);

    for (int i = 0; i < n; ++i)
        usedFile[(size_t) i] = usesThisFile (slotArray[(size_t) i]);

    int count = 0;

    const auto fill = [&] (size_t fileChannel, int i)
    {
        applyChannel (slotArray[(size_t) i], parsed, parsed.channels[fileChannel], file, modTime, kind, names);
        free[(size_t) i] = false;
        ++count;
    };

    // Pins follow their file-channel name exactly. A pinned file channel may still fill another channel below.
    std::vector<std::pair<int, juce::String>> lostPins;

    for (int i = 0; i < n; ++i)
    {
        auto& slot = slotArray[(size_t) i];

        if (slot.calChannel.isEmpty() || ! usedFile[(size_t) i])
            continue;

        const auto pinned = slot.calChannel;
        const int found = names.indexOf (pinned);

        if (found < 0)
        {
            lostPins.emplace_back (i, pinned);
            continue;
        }

        fill ((size_t) found, i);
        slot.calChannel = pinned;
    }

    juce::StringArray keys;

    for (const auto& c : parsed.channels)
        keys.add (c.name);

    const auto placed = placeByName (keys, channels.labels, channels.names, free, 0);

    for (size_t k = 0; k < placed.size(); ++k)
    {
        const int j = placed[k].channel;

        if (j < 0)
            continue;

        fill (k, j);

        if (reportPositions && n >= 2 && ! placed[k].byName)
            if (const auto said = placedByPosition (parsed.channels[k].name, keys[(int) k], channels.labels[j]);
                said.isNotEmpty())
                v.messages.add (said);
    }

    for (const auto& [i, pinned] : lostPins)
    {
        auto& slot = slotArray[(size_t) i];
        slot.warnings.addIfNotAlreadyThere ("Calibration channel '" + pinned + "' not in file; using auto");
        slot.calChannel.clear();
    }

    if (count > 0)
    {
        for (auto& s : slotArray)
        {
            if (usesThisFile (s))
            {
                s.modTime = modTime;
                s.missing = false;
                s.calChannels = names;
            }
        }
    }

    return count;
}

juce::StringArray Corrections::getCalibrationChannels (int channel) const
{
    const auto s = slot (channel);
    return s.isCorrectionFile() ? s.calChannels : juce::StringArray();
}

// Empty means that the channel is placed automatically, or that the slot does not come from a
// correction file.
juce::String Corrections::getCalibrationChannel (int channel) const
{
    const auto s = slot (channel);
    return s.isCorrectionFile() ? s.calChannel : juce::String();
}

void Corrections::setCalibrationChannel (int channel, const juce::String& fileChannelName)
{
    if (channel < 0 || channel >= maxChannels)
        return;

    const Step step (*this, "calibration pin on " + channelName (channel));

    const auto file = transact (
        [&] (Value& v)
        {
            auto& slot = v.slots()[(size_t) channel];

            if (! slot.isCorrectionFile() || slot.file == juce::File())
                return juce::File();

            v.messages.clear();

            if (fileChannelName.isEmpty())
                slot.calChannel.clear();

            return slot.file;
        });

    if (file == juce::File())
        return;

    guarded ("Reading '" + file.getFileName() + "'",
             [&]
             {
                 const auto modTime = file.getLastModificationTime();
                 const auto parsed = readCorrectionFile (file, sourceFileReads);

                 return transact (
                     [&] (Value& v)
                     {
                         if (fileChannelName.isEmpty())
                         {
                             refreshHcorr (v, file, parsed, modTime);
                             return 0;
                         }

                         auto& slot = v.slots()[(size_t) channel];

                         // Another action took the channel while the file was read.
                         if (! slot.isCorrectionFile() || slot.file != file)
                             return 0;

                         if (parsed.ok && ! parsed.channels.empty())
                         {
                             const auto names = channelNames (parsed);
                             const int found = names.indexOf (fileChannelName);

                             if (found >= 0)
                             {
                                 applyChannel (slot, parsed, parsed.channels[(size_t) found], file, modTime,
                                               slot.source, names);
                                 slot.calChannel = fileChannelName;
                                 return 0;
                             }

                             slot.calChannels = names;
                             v.messages.add ("Calibration channel '" + fileChannelName + "' not in file");
                         }
                         else
                         {
                             v.messages.add (failureText (file, parsed));
                         }

                         return 0;
                     });
             });
}
} // namespace parvelin
