#include "plugin/ChannelNames.h"
#include "plugin/Corrections.h"

#include "formats/ImpulseResponseFile.h"
#include "formats/RewParser.h"
#include "formats/SourceFile.h"

namespace parvelin
{
namespace
{
juce::File fileFromPath (const juce::String& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

/** Why a file gave no REW filters: its size when that kept it from being read, else that it is no REW export. */
juce::String notRewText (const juce::File& file, const SourceText& source)
{
    return "'" + file.getFileName() + "' "
           + (source.tooLarge ? source.problem : juce::String ("is not a REW filter settings file"));
}

/** The name a file without a notes label should land on: its stem without a trailing " filters". */
juce::String stemKey (const juce::File& file)
{
    auto stem = file.getFileNameWithoutExtension();
    const auto tail = stem.getLastCharacters (8);

    if (tail.equalsIgnoreCase (" filters") || tail.equalsIgnoreCase ("_filters"))
        stem = stem.dropLastCharacters (8);

    return canonicalName (stem);
}

juce::String labelOf (const rew::ParseResult& parsed)
{
    return juce::String::fromUTF8 (parsed.label.data(), (int) parsed.label.size());
}

void applyRew (ChannelSlot& slot, const juce::File& file, rew::ParseResult&& parsed)
{
    slot = keepingImpulseOf (slot);
    slot.source = SourceKind::rew;
    slot.eq = std::move (parsed.filters);
    slot.file = file;
    slot.modTime = file.getLastModificationTime();
    slot.name = labelOf (parsed);

    for (const auto& w : parsed.warnings)
        slot.warnings.add (juce::String::fromUTF8 (w.data(), (int) w.size()));
}

bool isCorrectionPath (const juce::String& path)
{
    return path.endsWithIgnoreCase (".hcorr");
}

/** The REW files and impulse responses of a drop: ".txt", ".wav" and ".aif(f)" files as given, and the ".txt"
    files of each folder in name order. */
juce::StringArray textFilesOf (const juce::StringArray& paths)
{
    juce::StringArray result;

    for (const auto& path : paths)
    {
        const auto f = fileFromPath (path);

        if (f.isDirectory())
        {
            auto inside = f.findChildFiles (juce::File::findFiles, false, "*.txt");
            inside.sort();

            for (const auto& child : inside)
                result.add (child.getFullPathName());
        }
        else if (f.getFileName().endsWithIgnoreCase (".txt") || isImpulseResponseFile (f))
        {
            result.add (f.getFullPathName());
        }
    }

    return result;
}
} // namespace

bool Corrections::loadIntoSlot (const juce::File& fileToLoad, int channel, bool notify)
{
    const juce::File file (fileToLoad); // the caller may pass the slot's own file, which is about to be replaced

    if (channel < 0 || channel >= maxChannels)
        return false;

    const juce::ScopedLock sl (lock);
    ++sourceFileReads;
    const auto source = readSourceFile (file);
    auto parsed = rew::parse (source.text.toStdString());

    if (! parsed.recognised)
    {
        messageList.addIfNotAlreadyThere (notRewText (file, source));

        if (notify)
            bus.correctionsChanged();

        return false;
    }

    applyRew (slotArray[(size_t) channel], file, std::move (parsed));

    if (notify)
        changed (true);

    return true;
}

bool Corrections::loadRewFile (const juce::File& file, int channel)
{
    const juce::ScopedLock sl (lock);
    messageList.clear();
    return loadIntoSlot (file, channel, true);
}

int Corrections::loadFiles (const juce::StringArray& allPaths, int startChannel)
{
    const juce::ScopedLock sl (lock);
    messageList.clear();

    const int n = bus.numActiveChannels();
    const int start = juce::jlimit (0, n - 1, startChannel);

    // Impulse responses go beside the REW files: one alone from the chosen channel, several each onto the channel
    // its name names, as REW files are placed.
    juce::StringArray paths;
    std::vector<juce::File> impulses;

    for (const auto& path : allPaths)
    {
        if (isImpulseResponseFile (fileFromPath (path)))
            impulses.push_back (fileFromPath (path));
        else
            paths.add (path);
    }

    int loadedImpulses = 0;

    if (impulses.size() == 1 && paths.isEmpty())
        return placeImpulse (impulses.front(), start, true);

    if (! impulses.empty())
    {
        juce::StringArray keys, labels, names;

        for (const auto& file : impulses)
            keys.add (stemKey (file));

        for (int i = 0; i < n; ++i)
        {
            labels.add (canonicalName (bus.channelLabel (i)));
            names.add (canonicalName (bus.channelName (i)));
        }

        const auto placed = placeByName (keys, labels, names, std::vector<bool> ((size_t) n, true), start);

        for (size_t k = 0; k < impulses.size(); ++k)
        {
            if (placed[k].channel < 0)
                messageList.add ("No free channel for '" + impulses[k].getFileName() + "'");
            else
                loadedImpulses += placeImpulse (impulses[k], placed[k].channel, false) > 0 ? 1 : 0;
        }

        if (paths.isEmpty())
        {
            changed (false);
            return loadedImpulses;
        }
    }

    if (paths.size() == 1 && impulses.empty())
        return loadIntoSlot (fileFromPath (paths[0]), start, true) ? 1 : 0;

    // Each file is read once: what is placed is what was read.
    std::vector<std::pair<juce::File, rew::ParseResult>> files;
    juce::StringArray keys;

    for (const auto& path : paths)
    {
        const auto file = fileFromPath (path);
        ++sourceFileReads;
        const auto source = readSourceFile (file);
        auto parsed = rew::parse (source.text.toStdString());

        if (! parsed.recognised)
        {
            messageList.add (notRewText (file, source));
            continue;
        }

        const auto label = labelOf (parsed);
        keys.add (label.isNotEmpty() ? canonicalName (label) : stemKey (file));
        files.emplace_back (file, std::move (parsed));
    }

    juce::StringArray labels, names;

    for (int i = 0; i < n; ++i)
    {
        labels.add (canonicalName (bus.channelLabel (i)));
        names.add (canonicalName (bus.channelName (i)));
    }

    const auto placed = placeByName (keys, labels, names, std::vector<bool> ((size_t) n, true), start);

    for (size_t k = 0; k < files.size(); ++k)
    {
        auto& [file, parsed] = files[k];
        const int channel = placed[k].channel;

        if (channel < 0)
        {
            messageList.add ("No free channel for '" + file.getFileName() + "'");
            continue;
        }

        applyRew (slotArray[(size_t) channel], file, std::move (parsed));

        if (! placed[k].byName && keys[(int) k].isNotEmpty())
            messageList.add ("'" + file.getFileName() + "' matched no channel name, loaded on "
                             + bus.channelLabel (channel));
    }

    changed (true);
    return loadedImpulses
           + (int) std::count_if (placed.begin(), placed.end(), [] (const Placement& p) { return p.channel >= 0; });
}

int Corrections::loadDropped (const juce::StringArray& paths, int channel)
{
    for (const auto& path : paths)
        if (isCorrectionPath (path))
            return importCorrection (fileFromPath (path));

    const auto list = textFilesOf (paths);
    return list.isEmpty() ? 0 : loadFiles (list, channel);
}

void Corrections::clearChannel (int channel)
{
    if (channel < 0 || channel >= maxChannels)
        return;

    const juce::ScopedLock sl (lock);
    slotArray[(size_t) channel] = ChannelSlot {};
    messageList.clear();
    changed (true);
}

void Corrections::copyChannelToAll (int channel)
{
    if (channel < 0 || channel >= maxChannels)
        return;

    const juce::ScopedLock sl (lock);
    const auto source = slotArray[(size_t) channel];

    for (int ch = 0; ch < bus.numActiveChannels(); ++ch)
        if (ch != channel)
            slotArray[(size_t) ch] = source;

    messageList.clear();
    changed (true);
}
} // namespace parvelin
