#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace parvelin
{

/** Normalises a channel name for matching: lower case, letters and digits only, common aliases folded onto
    left, right, centre, lfe, leftsurround, rightsurround, leftsurroundside, rightsurroundside, leftsurroundrear and
    rightsurroundrear. */
juce::String canonicalName (const juce::String& name);

/** The keys a name may match, best first: the whole name, then each run of its words, longest first and from the
    left ("rephase Left 48k" gives "rephaseleft48k", then "rephaseleft", "left48k", then "rephase", "left", "48k"),
    each normalised by canonicalName; then, for a side or rear surround name, the plain surround name, for a layout
    that has no side or rear channels. Empty for a name without letters or digits. */
juce::StringArray nameKeys (const juce::String& name);

/** Where one of several items (files, or a correction file's channels) goes. */
struct Placement
{
    int channel = -1; ///< -1: no free channel was left
    bool byName = false;
};

/** Places items on channels. itemNames are the items' names in order (empty: the item has none); labels and names
    are each channel's short label and full name; free says which channels may take an item.

    First every item whose whole name equals a free channel's label or name takes the first such channel; then
    every item whose whole name begins a free channel's full name ("leftsurround" finds "Left Surround Side"); then
    every item left takes the first free channel that one of its name's parts, best first, equals or begins ("Sub
    impulse" finds "LFE"); the rest go in order by position, each to the first free channel at or after the
    previous one, starting at start. */
std::vector<Placement> placeByName (const juce::StringArray& itemNames, const juce::StringArray& labels,
                                    const juce::StringArray& names, std::vector<bool> free, int start);

} // namespace parvelin
