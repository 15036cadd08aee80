#include "ChannelNames.h"
#include "PluginProcessor.h"

#include "../formats/HcorrParser.h"

namespace
{
using Slot = ParvelinProcessor::ChannelSlot;
using SourceKind = ParvelinProcessor::SourceKind;

bool isCurrentCalibration (const juce::File& file)
{
    return file == parvelin::hcorr::configDir().getChildFile ("current.hcorr");
}

juce::StringArray channelNames (const parvelin::hcorr::File& parsed)
{
    juce::StringArray names;

    for (const auto& c : parsed.channels)
        names.add (c.name);

    return names;
}

/** Puts one file channel into a slot, replacing whatever it held. */
void applyChannel (Slot& slot, const parvelin::hcorr::File& parsed, const parvelin::hcorr::Channel& channel,
                   const juce::File& file, juce::Time modTime, SourceKind kind, const juce::StringArray& names)
{
    slot = Slot {};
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

juce::String failureText (const juce::File& file, const parvelin::hcorr::File& parsed)
{
    return "'" + file.getFileName() + "' " + (parsed.ok ? juce::String ("has no channels") : parsed.reason);
}
} // namespace

parvelin::hcorr::File ParvelinProcessor::readCorrectionFile (const juce::File& file) const
{
    const auto source = readSourceText (file);
    auto parsed = parvelin::hcorr::parse (source.text);

    if (source.tooLarge)
        parsed.reason = source.problem;

    return parsed;
}

bool ParvelinProcessor::loadHcorr (const juce::File& fileToLoad, bool refresh, bool notify)
{
    const juce::File file (fileToLoad); // the caller may pass a slot's own file, which the import replaces

    const juce::ScopedLock lock (slotLock);

    if (! refresh)
        messages.clear();

    const auto parsed = readCorrectionFile (file);
    const auto usesThisFile = [&file] (const ChannelSlot& s) { return s.isCorrectionFile() && s.file == file; };

    if (! parsed.ok || parsed.channels.empty())
    {
        if (! refresh)
        {
            messages.add (failureText (file, parsed));

            if (notify)
                sendChangeMessage();

            return false;
        }

        // A file caught half written is not yet a JSON object: try again at the next look, as if unchanged.
        if (parsed.ok || parsed.rejected)
        {
            const auto warning = parsed.ok ? juce::String ("Correction file has no channels") : parsed.message;
            const auto now = file.getLastModificationTime();

            for (auto& s : slots)
            {
                if (usesThisFile (s))
                {
                    s.modTime = now;
                    s.missing = false;
                    s.warnings.addIfNotAlreadyThere (warning);
                }
            }
        }

        return false;
    }

    const int n = getNumActiveChannels();
    const auto modTime = file.getLastModificationTime();
    const auto kind = isCurrentCalibration (file) ? SourceKind::ulvaCurrent : SourceKind::ulvaNamed;
    const auto names = channelNames (parsed);

    struct Cand
    {
        const parvelin::hcorr::Channel* channel;
        juce::String key;
        bool placed = false;
    };

    std::vector<Cand> cands;

    for (const auto& c : parsed.channels)
        cands.push_back ({ &c, parvelin::canonicalName (c.name) });

    std::vector<bool> filled ((size_t) n, false);
    int count = 0;

    const auto eligible = [&] (int i)
    { return ! filled[(size_t) i] && (! refresh || usesThisFile (slots[(size_t) i])); };

    const auto fill = [&] (Cand& cand, int i)
    {
        applyChannel (slots[(size_t) i], parsed, *cand.channel, file, modTime, kind, names);
        filled[(size_t) i] = true;
        ++count;
    };

    // Pins follow their file-channel name exactly. A pinned file channel may still fill another channel below.
    std::vector<std::pair<int, juce::String>> lostPins;

    for (int i = 0; i < n; ++i)
    {
        auto& slot = slots[(size_t) i];

        if (slot.calChannel.isEmpty() || ! usesThisFile (slot))
            continue;

        const auto pinned = slot.calChannel;
        auto it = std::find_if (cands.begin(), cands.end(), [&] (const Cand& c) { return c.channel->name == pinned; });

        if (it == cands.end())
        {
            lostPins.emplace_back (i, pinned);
            continue;
        }

        fill (*it, i);
        slot.calChannel = pinned;
    }

    juce::StringArray labels, fullNames;

    for (int i = 0; i < n; ++i)
    {
        labels.add (parvelin::canonicalName (getChannelLabel (i)));
        fullNames.add (parvelin::canonicalName (getChannelName (i)));
    }

    for (const bool exact : { true, false })
    {
        for (auto& cand : cands)
        {
            if (cand.placed || cand.key.isEmpty())
                continue;

            for (int i = 0; i < n; ++i)
            {
                if (! eligible (i))
                    continue;

                const bool matches = exact ? (cand.key == labels[i] || cand.key == fullNames[i])
                                           : fullNames[i].startsWith (cand.key);

                if (matches)
                {
                    fill (cand, i);
                    cand.placed = true;
                    break;
                }
            }
        }
    }

    int position = 0;

    for (auto& cand : cands)
    {
        if (cand.placed)
            continue;

        if (position >= n)
            break;

        int j = position;

        while (j < n && ! eligible (j))
            ++j;

        if (j >= n)
            break;

        fill (cand, j);
        position = j;

        if (! refresh && n >= 2 && cand.key.isNotEmpty())
            messages.add ("'" + cand.channel->name + "' matched no channel name, loaded on " + getChannelLabel (j));
    }

    for (const auto& [i, pinned] : lostPins)
    {
        auto& slot = slots[(size_t) i];
        slot.warnings.addIfNotAlreadyThere ("Calibration channel '" + pinned + "' not in file; using auto");
        slot.calChannel.clear();
    }

    if (count > 0)
    {
        for (auto& s : slots)
        {
            if (usesThisFile (s))
            {
                s.modTime = modTime;
                s.missing = false;
                s.calChannels = names;
            }
        }
    }

    if (notify)
    {
        compileAndPublish();
        sendChangeMessage();
    }

    return count > 0;
}

juce::StringArray ParvelinProcessor::getCalibrationChannels (int channel) const
{
    const juce::ScopedLock lock (slotLock);
    const auto& slot = slots[(size_t) juce::jlimit (0, parvelin::maxChannels - 1, channel)];
    return slot.isCorrectionFile() ? slot.calChannels : juce::StringArray();
}

juce::String ParvelinProcessor::getCalibrationChannel (int channel) const
{
    const juce::ScopedLock lock (slotLock);
    const auto& slot = slots[(size_t) juce::jlimit (0, parvelin::maxChannels - 1, channel)];
    return slot.isCorrectionFile() ? slot.calChannel : juce::String();
}

void ParvelinProcessor::setCalibrationChannel (int channel, const juce::String& fileChannelName)
{
    if (channel < 0 || channel >= parvelin::maxChannels)
        return;

    const juce::ScopedLock lock (slotLock);
    auto& slot = slots[(size_t) channel];

    if (! slot.isCorrectionFile() || slot.file == juce::File())
        return;

    const auto file = slot.file;

    if (fileChannelName.isEmpty())
    {
        slot.calChannel.clear();
        messages.clear();
        loadHcorr (file, true, true);
        sendChangeMessage();
        return;
    }

    const auto parsed = readCorrectionFile (file);
    messages.clear();

    if (parsed.ok && ! parsed.channels.empty())
    {
        const auto names = channelNames (parsed);
        const auto it = std::find_if (parsed.channels.begin(), parsed.channels.end(),
                                      [&] (const parvelin::hcorr::Channel& c) { return c.name == fileChannelName; });

        if (it != parsed.channels.end())
        {
            applyChannel (slot, parsed, *it, file, file.getLastModificationTime(), slot.source, names);
            slot.calChannel = fileChannelName;
            compileAndPublish();
        }
        else
        {
            slot.calChannels = names;
            messages.add ("Calibration channel '" + fileChannelName + "' not in file");
        }
    }
    else
    {
        messages.add (failureText (file, parsed));
    }

    sendChangeMessage();
}
