#include "ChannelNames.h"
#include "PluginProcessor.h"

#include "../formats/RewParser.h"


namespace parvelin
{
namespace
{
struct Alias
{
    const char* alias;
    const char* canonical;
};

constexpr Alias aliases[] = {
    { "l", "left" },
    { "r", "right" },
    { "c", "centre" },
    { "center", "centre" },
    { "lf", "left" },
    { "rf", "right" },
    { "frontleft", "left" },
    { "frontright", "right" },
    { "leftfront", "left" },
    { "rightfront", "right" },
    { "sub", "lfe" },
    { "subwoofer", "lfe" },
    { "lowfrequencyeffects", "lfe" },
    { "ls", "leftsurround" },
    { "rs", "rightsurround" },
    { "surroundleft", "leftsurround" },
    { "surroundright", "rightsurround" },
    { "lrs", "leftsurroundrear" },
    { "rrs", "rightsurroundrear" },
    { "rearleft", "leftsurroundrear" },
    { "rearright", "rightsurroundrear" },
    { "leftrear", "leftsurroundrear" },
    { "rightrear", "rightsurroundrear" },
    { "surroundrearleft", "leftsurroundrear" },
    { "surroundrearright", "rightsurroundrear" },
};
} // namespace

juce::String canonicalName (const juce::String& name)
{
    const auto s = name.toLowerCase().retainCharacters ("abcdefghijklmnopqrstuvwxyz0123456789");

    for (const auto& a : aliases)
        if (s == a.alias)
            return a.canonical;

    return s;
}
} // namespace parvelin

namespace
{
juce::File fileFromPath (const juce::String& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

/** Why a file gave no REW filters: its size when that kept it from being read, else that it is no REW export. */
juce::String notRewText (const juce::File& file, const parvelin::SourceText& source)
{
    return "'" + file.getFileName() + "' " + (source.tooLarge ? source.problem : juce::String ("is not a REW filter settings file"));
}

/** The name a file without a notes label should land on: its stem without a trailing " filters". */
juce::String stemKey (const juce::File& file)
{
    auto stem = file.getFileNameWithoutExtension();
    const auto tail = stem.getLastCharacters (8);

    if (tail.equalsIgnoreCase (" filters") || tail.equalsIgnoreCase ("_filters"))
        stem = stem.dropLastCharacters (8);

    return parvelin::canonicalName (stem);
}
} // namespace

parvelin::SourceText ParvelinProcessor::readSourceText (const juce::File& file) const
{
    ++sourceFileReads;
    return parvelin::readSourceFile (file);
}

bool ParvelinProcessor::loadIntoSlot (const juce::File& fileToLoad, int channel, bool notify)
{
    const juce::File file (fileToLoad); // the caller may pass the slot's own file, which is about to be replaced

    if (channel < 0 || channel >= parvelin::maxChannels)
        return false;

    const juce::ScopedLock lock (slotLock);
    const auto source = readSourceText (file);
    auto parsed = parvelin::rew::parse (source.text.toStdString());

    if (! parsed.recognised)
    {
        const auto text = notRewText (file, source);

        if (! messages.contains (text))
            messages.add (text);

        if (notify)
            sendChangeMessage();

        return false;
    }

    auto& slot = slots[(size_t) channel];
    slot = ChannelSlot {};
    slot.source = SourceKind::rew;
    slot.eq = std::move (parsed.filters);
    slot.file = file;
    slot.modTime = file.getLastModificationTime();
    slot.name = juce::String::fromUTF8 (parsed.label.data(), (int) parsed.label.size());

    for (const auto& w : parsed.warnings)
        slot.warnings.add (juce::String::fromUTF8 (w.data(), (int) w.size()));

    if (notify)
    {
        compileAndPublish();
        sendChangeMessage();
    }

    return true;
}

bool ParvelinProcessor::loadRewFile (const juce::File& file, int channel)
{
    const juce::ScopedLock lock (slotLock);
    messages.clear();
    return loadIntoSlot (file, channel, true);
}

int ParvelinProcessor::loadFiles (const juce::StringArray& paths, int startChannel)
{
    const juce::ScopedLock lock (slotLock);
    messages.clear();

    const int n = getNumActiveChannels();
    const int start = juce::jlimit (0, n - 1, startChannel);

    if (paths.size() == 1)
        return loadIntoSlot (fileFromPath (paths[0]), start, true) ? 1 : 0;

    struct Candidate
    {
        juce::File file;
        juce::String key;
        bool placed = false;
    };

    std::vector<Candidate> candidates;

    for (const auto& path : paths)
    {
        const auto file = fileFromPath (path);
        const auto source = readSourceText (file);
        const auto parsed = parvelin::rew::parse (source.text.toStdString());

        if (! parsed.recognised)
        {
            messages.add (notRewText (file, source));
            continue;
        }

        const auto label = juce::String::fromUTF8 (parsed.label.data(), (int) parsed.label.size());
        candidates.push_back ({ file, label.isNotEmpty() ? parvelin::canonicalName (label) : stemKey (file) });
    }

    std::vector<bool> taken ((size_t) n, false);
    juce::StringArray labels, names;

    for (int i = 0; i < n; ++i)
    {
        labels.add (parvelin::canonicalName (getChannelLabel (i)));
        names.add (parvelin::canonicalName (getChannelName (i)));
    }

    int count = 0;

    // Exact names for every file first, then prefixes ("leftsurround" finds "Left Surround Side").
    for (const bool exact : { true, false })
    {
        for (auto& c : candidates)
        {
            if (c.placed || c.key.isEmpty())
                continue;

            for (int i = 0; i < n; ++i)
            {
                if (taken[(size_t) i])
                    continue;

                const bool matches = exact ? (c.key == labels[i] || c.key == names[i]) : names[i].startsWith (c.key);

                if (! matches)
                    continue;

                if (loadIntoSlot (c.file, i, false))
                {
                    taken[(size_t) i] = true;
                    c.placed = true;
                    ++count;
                }

                break;
            }
        }
    }

    // What no name placed goes by position, from the start channel on.
    int position = start;

    for (auto& c : candidates)
    {
        if (c.placed)
            continue;

        int j = position;

        while (j < n && taken[(size_t) j])
            ++j;

        if (j >= n)
        {
            position = n;
            messages.add ("No free channel for '" + c.file.getFileName() + "'");
            continue;
        }

        position = j;

        if (loadIntoSlot (c.file, j, false))
        {
            taken[(size_t) j] = true;
            ++count;

            if (c.key.isNotEmpty())
                messages.add ("'" + c.file.getFileName() + "' matched no channel name, loaded on " + getChannelLabel (j));
        }
    }

    compileAndPublish();
    sendChangeMessage();
    return count;
}

void ParvelinProcessor::clearChannel (int channel)
{
    if (channel < 0 || channel >= parvelin::maxChannels)
        return;

    const juce::ScopedLock lock (slotLock);
    slots[(size_t) channel] = ChannelSlot {};
    messages.clear();
    compileAndPublish();
    sendChangeMessage();
}

void ParvelinProcessor::copyChannelToAll (int channel)
{
    if (channel < 0 || channel >= parvelin::maxChannels)
        return;

    const juce::ScopedLock lock (slotLock);
    const auto source = slots[(size_t) channel];

    for (int ch = 0; ch < getNumActiveChannels(); ++ch)
        if (ch != channel)
            slots[(size_t) ch] = source;

    messages.clear();
    compileAndPublish();
    sendChangeMessage();
}
