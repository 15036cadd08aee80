#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace parvelin
{

/** Normalises a channel name for matching: lower case, letters and digits only, common aliases folded onto
    left, right, centre, lfe, leftsurround, rightsurround, leftsurroundrear and rightsurroundrear. */
juce::String canonicalName (const juce::String& name);

/** Where one of several items (files, or a correction file's channels) goes. */
struct Placement
{
    int channel = -1; ///< -1: no free channel was left
    bool byName = false;
};

/** Places items on channels. keys are the items' canonical names in order (empty: the item has none); labels and
    names are each channel's canonical short label and full name; free says which channels may take an item.

    First every item whose key equals a free channel's label or name takes the first such channel; then every item
    whose key begins a free channel's full name ("leftsurround" finds "Left Surround Side"); the rest go in order by
    position, each to the first free channel at or after the previous one, starting at start. */
std::vector<Placement> placeByName (const juce::StringArray& keys, const juce::StringArray& labels,
                                    const juce::StringArray& names, std::vector<bool> free, int start);

} // namespace parvelin
