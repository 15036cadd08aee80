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

std::vector<Placement> placeByName (const juce::StringArray& keys, const juce::StringArray& labels,
                                    const juce::StringArray& names, std::vector<bool> free, int start)
{
    const int n = juce::jmin (labels.size(), names.size(), (int) free.size());
    std::vector<Placement> placed ((size_t) keys.size());

    const auto take = [&] (size_t item, int channel, bool byName)
    {
        placed[item] = { channel, byName };
        free[(size_t) channel] = false;
    };

    // Exact names for every item first, then prefixes: an exact match is never taken by another item's prefix.
    for (const bool exact : { true, false })
    {
        for (size_t k = 0; k < placed.size(); ++k)
        {
            const auto& key = keys[(int) k];

            if (placed[k].channel >= 0 || key.isEmpty())
                continue;

            for (int i = 0; i < n; ++i)
            {
                if (free[(size_t) i] && (exact ? (key == labels[i] || key == names[i]) : names[i].startsWith (key)))
                {
                    take (k, i, true);
                    break;
                }
            }
        }
    }

    int position = juce::jmax (0, start);

    for (size_t k = 0; k < placed.size(); ++k)
    {
        if (placed[k].channel >= 0)
            continue;

        while (position < n && ! free[(size_t) position])
            ++position;

        if (position >= n)
            break;

        take (k, position, false);
    }

    return placed;
}

} // namespace parvelin
