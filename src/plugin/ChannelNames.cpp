/*
 * Matches freely written names to the channels of a layout. canonicalName folds one name to a
 * common spelling, nameKeys breaks a name into keys of that spelling, and placeByName compares
 * those keys with the channels' labels and names, folded the same way. Both sides must go through
 * canonicalName, or equal names would not compare equal. Nothing is kept between calls.
 */
#include "plugin/ChannelNames.h"

namespace parvelin
{
namespace
{
struct Alias
{
    const char* alias;
    const char* canonical;
};

// An alias must be written as canonicalName leaves a name, in lower case with only a to z and 0 to
// 9, or it can never match. The table is searched once per name, so the right-hand side must be a
// final spelling and not another alias.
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

    // The 7.1 side and rear names users write, and numbered subwoofers.
    { "leftside", "leftsurroundside" },
    { "rightside", "rightsurroundside" },
    { "sideleft", "leftsurroundside" },
    { "sideright", "rightsurroundside" },
    { "sl", "leftsurroundside" },
    { "sr", "rightsurroundside" },
    { "lss", "leftsurroundside" },
    { "rss", "rightsurroundside" },
    { "surroundsideleft", "leftsurroundside" },
    { "surroundsideright", "rightsurroundside" },
    { "leftback", "leftsurroundrear" },
    { "rightback", "rightsurroundrear" },
    { "backleft", "leftsurroundrear" },
    { "backright", "rightsurroundrear" },
    { "lb", "leftsurroundrear" },
    { "rb", "rightsurroundrear" },
    { "bl", "leftsurroundrear" },
    { "br", "rightsurroundrear" },
    { "leftsurroundback", "leftsurroundrear" },
    { "rightsurroundback", "rightsurroundrear" },
    { "surroundbackleft", "leftsurroundrear" },
    { "surroundbackright", "rightsurroundrear" },
    { "sub1", "lfe" },
    { "subwoofer1", "lfe" },
    { "lfe1", "lfe" },
};

/** Names of more words than this are matched by their first ones only. */
constexpr int maxWords = 8;

// The exact test accepts the short label or the full name; the prefix test looks at the full name
// alone. The key must not be empty, since an empty string begins every name; nameKeys yields no
// such key.
bool matches (const juce::String& key, const juce::String& label, const juce::String& name, bool exact)
{
    return exact ? (key == label || key == name) : name.startsWith (key);
}
} // namespace

juce::String canonicalName (const juce::String& name)
{
    // Separators go before the lookup, so "Sub 1", "sub-1" and "SUB1" all become "sub1" and then
    // "lfe". A name with no ASCII letters or digits ends up empty.
    const auto s = name.toLowerCase().retainCharacters ("abcdefghijklmnopqrstuvwxyz0123456789");

    for (const auto& a : aliases)
        if (s == a.alias)
            return a.canonical;

    return s;
}

juce::StringArray nameKeys (const juce::String& name)
{
    juce::StringArray words;
    juce::String word;

    for (auto p = name.getCharPointer(); ! p.isEmpty() && words.size() < maxWords; ++p)
    {
        if (juce::CharacterFunctions::isLetterOrDigit (*p))
        {
            word += *p;
        }
        else if (word.isNotEmpty())
        {
            words.add (word);
            word.clear();
        }
    }

    // The loop stores a word only when a separator follows it, so a name's last word is added
    // here.
    if (word.isNotEmpty() && words.size() < maxWords)
        words.add (word);

    juce::StringArray keys;

    const auto add = [&keys] (const juce::String& key)
    {
        // A word of letters outside a to z counts as a word above but folds to nothing, so empty
        // keys are dropped here. A repeat is dropped too, which keeps the key at its earlier,
        // better place.
        if (key.isEmpty() || keys.contains (key))
            return;

        keys.add (key);

        // A side or rear speaker plays on the plain surround channel of a layout that has neither.
        for (const juce::String surround : { "leftsurround", "rightsurround" })
            if (key.startsWith (surround) && key.length() > surround.length())
                keys.addIfNotAlreadyThere (surround);
    };

    // This comes first so that key 0 is the whole name, which placeByName relies on. If the whole
    // name folds to nothing, so does every run of its words, and the list stays empty.
    add (canonicalName (name));

    // Runs are folded after joining, so aliases of several words are found: "Out Front Left" gives
    // "outfrontleft", then "outfront" and "left" (from "frontleft"), then "out" and "front"; the
    // last "left" is a repeat.
    for (int length = words.size() - 1; length >= 1; --length)
        for (int first = 0; first + length <= words.size(); ++first)
            add (canonicalName (words.joinIntoString (" ", first, length)));

    return keys;
}

// The result has one entry per item, in the items' order. The free flags are a copy, so the
// caller's own stay as they were.
std::vector<Placement> placeByName (const juce::StringArray& itemNames, const juce::StringArray& channelLabels,
                                    const juce::StringArray& channelNames, std::vector<bool> free, int start)
{
    jassert (channelLabels.size() == channelNames.size() && channelNames.size() <= (int) free.size());
    const int n = juce::jmin (channelLabels.size(), channelNames.size(), (int) free.size());
    std::vector<Placement> placed ((size_t) itemNames.size());
    std::vector<juce::StringArray> keys;
    juce::StringArray labels, names;

    for (const auto& item : itemNames)
        keys.push_back (nameKeys (item));

    for (int i = 0; i < n; ++i)
    {
        labels.add (canonicalName (channelLabels[i]));
        names.add (canonicalName (channelNames[i]));
    }

    // The first free channel a key matches, exactly or as the beginning of a full name.
    const auto find = [&] (const juce::String& key, bool exact)
    {
        for (int i = 0; i < n; ++i)
            if (free[(size_t) i] && matches (key, labels[i], names[i], exact))
                return i;

        return -1;
    };

    const auto take = [&] (size_t item, int channel)
    {
        placed[item] = { channel, true };
        free[(size_t) channel] = false;
    };

    // Whole names first, exactly for every item before any prefix: an exact match is never taken by another item's
    // prefix. Then the parts of the names left, best part first.
    for (const bool exact : { true, false })
        for (size_t k = 0; k < placed.size(); ++k)
            if (placed[k].channel < 0 && ! keys[k].isEmpty())
                if (const int i = find (keys[k][0], exact); i >= 0)
                    take (k, i);

    // Here one item tries all its parts before the next item gets a turn, so an earlier item can
    // take a channel that a later one's better part would match.
    for (size_t k = 0; k < placed.size(); ++k)
    {
        for (int part = 1; placed[k].channel < 0 && part < keys[k].size(); ++part)
        {
            const auto& key = keys[k][part];
            int i = find (key, true);

            // A short part begins too many names to say which.
            if (i < 0 && key.length() >= 4)
                i = find (key, false);

            if (i >= 0)
                take (k, i);
        }
    }

    // The position only moves forward, so unmatched items keep their order. With Left, Right and
    // Centre free and start 0, the items "left", "foo" and "bar" go to 0, 1 and 2, the last two
    // with byName false.
    int position = juce::jmax (0, start);

    for (size_t k = 0; k < placed.size(); ++k)
    {
        if (placed[k].channel >= 0)
            continue;

        while (position < n && ! free[(size_t) position])
            ++position;

        // No free channel remains from here on, so this item and the unplaced ones after it keep
        // channel -1.
        if (position >= n)
            break;

        placed[k] = { position, false };
        free[(size_t) position] = false;
    }

    return placed;
}

} // namespace parvelin
