#pragma once

#include "plugin/Aim.h"
#include "plugin/ChannelSlot.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>

namespace parvelin
{
/** Everything a user's action on the corrections changes, as one value: both sets (A is 0, B is 1), which of them
    plays, level matching and the messages about the last action.

    A published value is never changed: an action copies it, changes the copy and swaps the copy in, so a reader that
    holds one sees one consistent state however long it looks. Responses and measurements are shared between copies,
    not copied.
*/
struct CorrectionsValue
{
    std::array<CorrectionSet, 2> sets;
    int playing = 0;
    bool levelMatched = false;
    Aim aim; ///< the same for both sets: the room is aimed at one target whichever set plays
    juce::StringArray messages;

    /** Counts the values published, from 1: a reader tells a new value by it. Set when the value is swapped in. */
    std::uint64_t generation = 0;

    const CorrectionSet& playingSet() const noexcept { return sets[(size_t) playing]; }
    CorrectionSet& playingSet() noexcept { return sets[(size_t) playing]; }
    const CorrectionSet& idleSet() const noexcept { return sets[(size_t) (1 - playing)]; }
    CorrectionSet& idleSet() noexcept { return sets[(size_t) (1 - playing)]; }

    /** The playing set's slots: what the loaders change. */
    const ChannelSlots& slots() const noexcept { return playingSet().slots; }
    ChannelSlots& slots() noexcept { return playingSet().slots; }

    /** Whether the two hold the same corrections in both sets and aim at the same (a response on its way counts as
        none yet). */
    bool sameCorrectionsAs (const CorrectionsValue& other) const
    {
        return sets[0].sameAs (other.sets[0]) && sets[1].sameAs (other.sets[1]) && aim == other.aim;
    }
};

/** Whether any slot of the two sets waits for a different response load. */
inline bool samePendingLoads (const CorrectionsValue& a, const CorrectionsValue& b)
{
    for (size_t set = 0; set < a.sets.size(); ++set)
        for (size_t ch = 0; ch < a.sets[set].slots.size(); ++ch)
            if (a.sets[set].slots[ch].pendingLoad != b.sets[set].slots[ch].pendingLoad)
                return false;

    return true;
}
} // namespace parvelin
