/*
 * Holds the two correction sets, the playing one in the live members and the other in idle, and
 * swaps or copies them under the lock; only a change to the playing set is compiled, a copy onto
 * the idle one is just announced.
 */
#include "plugin/Corrections.h"

namespace parvelin
{
int Corrections::playingSet() const
{
    const juce::ScopedLock sl (lock);
    return playing;
}

CorrectionSet Corrections::idleSet() const
{
    const juce::ScopedLock sl (lock);
    return idle;
}

void Corrections::playSet (int set)
{
    if (set != 0 && set != 1)
        return;

    const juce::ScopedLock sl (lock);

    if (set == playing)
        return;

    // The sets trade places whole; each keeps its files' watch state, which the watcher takes up from there.
    std::swap (slotArray, idle.slots);
    std::swap (measured, idle.measurements);
    // An atomic cannot go through std::swap, so the two masks change places by way of a local.
    const auto playingBypass = bypass.load();
    bypass.store (idle.bypass);
    idle.bypass = playingBypass;
    playing = set;

    noteUnplayableResponses();
    changed (true);
}

void Corrections::setLevelMatched (bool matched)
{
    if (levelMatched.exchange (matched) != matched)
        bus.correctionsChanged();
}

void Corrections::copySet (int from)
{
    if (from != 0 && from != 1)
        return;

    const Step step (*this, from == 0 ? "copy of A to B" : "copy of B to A");
    const juce::ScopedLock sl (lock);

    // With A playing, "A to B" overwrites idle, so what plays stays the same and needs no compile.
    if (from == playing)
    {
        idle = { slotArray, measured, bypass.load() };
        bus.correctionsChanged();
        return;
    }

    slotArray = idle.slots;
    measured = idle.measurements;
    bypass.store (idle.bypass);

    noteUnplayableResponses();
    changed (true);
}
} // namespace parvelin
