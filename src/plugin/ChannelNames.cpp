#include "plugin/ChannelNames.h"

#include <algorithm>
#include <iterator>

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

    // The short forms of AV receivers, REW and immersive layouts.
    { "fl", "left" },
    { "fr", "right" },
    { "fc", "centre" },
    { "sw", "lfe" },
    { "sbl", "leftsurroundrear" },
    { "sbr", "rightsurroundrear" },
    { "lsr", "leftsurroundrear" },
    { "rsr", "rightsurroundrear" },
    { "fhl", "topfrontleft" },
    { "fhr", "topfrontright" },
    { "tfl", "topfrontleft" },
    { "tfr", "topfrontright" },
    { "tfc", "topfrontcentre" },
    { "tml", "topsideleft" },
    { "tmr", "topsideright" },
    { "tsl", "topsideleft" },
    { "tsr", "topsideright" },
    { "rhl", "toprearleft" },
    { "rhr", "toprearright" },
    { "trl", "toprearleft" },
    { "trr", "toprearright" },
    { "tbl", "toprearleft" },
    { "tbr", "toprearright" },
    { "trc", "toprearcentre" },
    { "fwl", "wideleft" },
    { "fwr", "wideright" },
    { "wl", "wideleft" },
    { "wr", "wideright" },
};

/** The words speaker names are made of, each as the part of a speaker it names: its side (l, r, c), where it stands
    (front, rear, side, wide), how high (top) and what it is (surround, lfe). Words of one letter count only where
    the whole name is a single letter or a known short form (see nameKeys). */
constexpr Alias words[] = {
    { "l", "l" },           { "left", "l" },      { "r", "r" },
    { "right", "r" },       { "c", "c" },         { "centre", "c" },
    { "center", "c" },      { "front", "front" }, { "f", "front" },
    { "rear", "rear" },     { "back", "rear" },   { "side", "side" },
    { "wide", "wide" },     { "top", "top" },     { "height", "top" },
    { "middle", "middle" }, { "mid", "middle" },  { "surround", "surround" },
    { "surr", "surround" }, { "sub", "lfe" },     { "subwoofer", "lfe" },
    { "lfe", "lfe" },
};

/** Speakers by the words that name them, in the order the words are sorted into (side last), whatever order the
    user wrote them in: "Rear L", "L Rear" and "Left Back" are all the left rear surround. */
struct Speaker
{
    const char* words;
    const char* canonical;
};

constexpr Speaker speakers[] = {
    { "front l", "left" },
    { "front r", "right" },
    { "front c", "centre" },
    { "surround l", "leftsurround" },
    { "surround r", "rightsurround" },
    { "side l", "leftsurroundside" },
    { "side r", "rightsurroundside" },
    { "side surround l", "leftsurroundside" },
    { "side surround r", "rightsurroundside" },
    { "rear l", "leftsurroundrear" },
    { "rear r", "rightsurroundrear" },
    { "rear surround l", "leftsurroundrear" },
    { "rear surround r", "rightsurroundrear" },
    { "top l", "topfrontleft" },
    { "top r", "topfrontright" },
    { "front top l", "topfrontleft" },
    { "front top r", "topfrontright" },
    { "front top c", "topfrontcentre" },
    { "middle top l", "topsideleft" },
    { "middle top r", "topsideright" },
    { "side top l", "topsideleft" },
    { "side top r", "topsideright" },
    { "rear top l", "toprearleft" },
    { "rear top r", "toprearright" },
    { "rear top c", "toprearcentre" },
    { "wide l", "wideleft" },
    { "wide r", "wideright" },
    { "front wide l", "wideleft" },
    { "front wide r", "wideright" },
};

/** The order a speaker's words are sorted into: where it stands, then how high, then what it is, then its side. */
int wordRank (const juce::String& word)
{
    static const juce::StringArray order { "front",    "middle", "rear", "side", "wide", "top",
                                           "surround", "lfe",    "c",    "l",    "r" };
    return order.indexOf (word);
}

/** A name of several words that names a speaker, in any order, as that speaker's canonical name; empty when any of
    its words is no speaker word. */
juce::String speakerOf (const juce::StringArray& nameWords)
{
    juce::StringArray parts;

    for (const auto& w : nameWords)
    {
        const auto lower = w.toLowerCase();
        const auto* found =
            std::find_if (std::begin (words), std::end (words), [&] (const Alias& a) { return lower == a.alias; });

        if (found == std::end (words))
            return {};

        parts.addIfNotAlreadyThere (found->canonical);
    }

    std::sort (parts.begin(), parts.end(),
               [] (const juce::String& a, const juce::String& b) { return wordRank (a) < wordRank (b); });
    const auto key = parts.joinIntoString (" ");

    for (const auto& s : speakers)
        if (key == s.words)
            return s.canonical;

    return {};
}

/** Whether a character belongs to a word: a letter or digit, or any character of another script than Latin's (the
    library's test of letters follows the C locale); not the Latin-1, general and CJK punctuation. */
bool isWordCharacter (juce::juce_wchar c)
{
    if (c < 128)
        return juce::CharacterFunctions::isLetterOrDigit (c);

    return ! ((c >= 0xa0 && c <= 0xbf) || c == 0xd7 || c == 0xf7 || (c >= 0x2000 && c <= 0x2bff)
              || (c >= 0x3000 && c <= 0x303f) || (c >= 0xfe30 && c <= 0xfe4f) || (c >= 0xff00 && c <= 0xff0f));
}

/** A name's words: its runs of letters and digits, in any script. */
juce::StringArray wordsOf (const juce::String& name, int atMost)
{
    juce::StringArray found;
    juce::String word;

    for (auto p = name.getCharPointer(); ! p.isEmpty() && found.size() < atMost; ++p)
    {
        if (isWordCharacter (*p))
        {
            word += *p;
        }
        else if (word.isNotEmpty())
        {
            found.add (word);
            word.clear();
        }
    }

    if (word.isNotEmpty() && found.size() < atMost)
        found.add (word);

    return found;
}

/** Names of more words than this are matched by their first ones only. */
constexpr int maxWords = 8;

/** Where a speaker a layout lacks plays instead: the nearest speaker of its side. */
constexpr Alias nearest[] = {
    { "leftsurroundside", "leftsurround" },
    { "rightsurroundside", "rightsurround" },
    { "leftsurroundrear", "leftsurround" },
    { "rightsurroundrear", "rightsurround" },
    { "topfrontleft", "left" },
    { "topfrontright", "right" },
    { "topfrontcentre", "centre" },
    { "wideleft", "left" },
    { "wideright", "right" },
    { "topsideleft", "leftsurroundside" },
    { "topsideright", "rightsurroundside" },
    { "toprearleft", "leftsurroundrear" },
    { "toprearright", "rightsurroundrear" },
    { "toprearcentre", "centre" },
};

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
    const auto nameWords = wordsOf (name, maxWords + 1);
    const auto s = nameWords.joinIntoString ({}).toLowerCase();

    for (const auto& a : aliases)
        if (s == a.alias)
            return a.canonical;

    // A name of several words is a speaker when its words are a speaker's, in whatever order they were written.
    if (nameWords.size() >= 2 && nameWords.size() <= 4)
        if (const auto speaker = speakerOf (nameWords); speaker.isNotEmpty())
            return speaker;

    return s;
}

juce::StringArray nameKeys (const juce::String& name)
{
    const auto nameWords = wordsOf (name, maxWords);
    juce::StringArray keys;

    const auto add = [&keys] (const juce::String& key)
    {
        if (key.isEmpty() || keys.contains (key))
            return;

        keys.add (key);

        // A speaker the layout lacks plays on the nearest one of its side that it has, and on from there.
        for (auto fallback = key;;)
        {
            const auto* next = std::find_if (std::begin (nearest), std::end (nearest),
                                             [&] (const Alias& a) { return fallback == a.alias; });

            if (next == std::end (nearest))
                break;

            fallback = next->canonical;
            keys.addIfNotAlreadyThere (fallback);
        }
    };

    add (canonicalName (name));

    // Then its runs of words, longest first; a single letter alone says too little to place a file by (the "L" of
    // "Rear L" is no left speaker), and counts only as the whole name.
    for (int length = nameWords.size() - 1; length >= 1; --length)
        for (int first = 0; first + length <= nameWords.size(); ++first)
            if (length > 1 || nameWords[first].length() > 1)
                add (canonicalName (nameWords.joinIntoString (" ", first, length)));

    return keys;
}

juce::String placedByPosition (const juce::String& shown, const juce::String& name, const juce::String& label)
{
    return nameKeys (name).isEmpty() ? juce::String() : "'" + shown + "' matched no channel name, loaded on " + label;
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
