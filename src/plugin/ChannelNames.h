#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace parvelin
{

/** Normalises a channel name for matching: lower case, its letters and digits only (of any script), common aliases
    and short forms (L, SL, SBL, FHL, TFL, ...) folded onto the speakers' own names (left, right, centre, lfe,
    leftsurround, leftsurroundside, leftsurroundrear, topfrontleft, topsideleft, toprearleft, wideleft and their
    right-hand and centre forms); a name of two to four words that names a speaker, in any order ("Rear L", "L Rear",
    "Left Back", "Top Front Left"), as that speaker. */
juce::String canonicalName (const juce::String& name);

/** The keys a name may match, best first: the whole name, then each run of its words, longest first and from the
    left ("rephase Left 48k" gives "rephaseleft48k", then "rephaseleft", "left48k", then "rephase", "left", "48k"),
    each normalised by canonicalName; a word of one letter alone is no key ("Rear L" never falls back to left). After
    a speaker's key come the speakers that stand in for it on a layout without it, nearest first on its side: side
    and rear surrounds play on the plain surround, top and wide speakers on the one below or beside them. Empty for a
    name without letters or digits. */
juce::StringArray nameKeys (const juce::String& name);

/** What is said of an item placed by position: "'shown' matched no channel name, loaded on label"; nothing for an
    item whose name has nothing to match (no letters or digits), which was never going to. */
juce::String placedByPosition (const juce::String& shown, const juce::String& name, const juce::String& label);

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
