#include "plugin/Corrections.h"

namespace parvelin
{
int Corrections::playingSet() const
{
    return current()->playing;
}

CorrectionSet Corrections::idleSet() const
{
    return current()->idleSet();
}

void Corrections::playSet (int set)
{
    if (set != 0 && set != 1)
        return;

    // Each set keeps its files' watch state, which the watcher takes up from there.
    transact (
        [&] (Value& v)
        {
            v.playing = set;
            noteUnplayableResponses (v, rate);
        });
}

void Corrections::setLevelMatched (bool matched)
{
    transact ([&] (Value& v) { v.levelMatched = matched; });
}

void Corrections::copySet (int from)
{
    if (from != 0 && from != 1)
        return;

    const Step step (*this, from == 0 ? "copy of A to B" : "copy of B to A");

    transact (
        [&] (Value& v)
        {
            v.sets[(size_t) (1 - from)] = v.sets[(size_t) from];
            noteUnplayableResponses (v, rate);
        });
}

bool Corrections::isBypassed (int channel) const noexcept
{
    return channel >= 0 && channel < maxChannels && ((bypassBits() >> channel) & 1u) != 0;
}

void Corrections::setBypassed (int channel, bool bypassed)
{
    if (channel < 0 || channel >= maxChannels)
        return;

    transact (
        [&] (Value& v)
        {
            auto& bits = v.playingSet().bypass;
            const auto bit = ChannelMask (1u << channel);
            bits = bypassed ? (bits | bit) : (bits & ~bit);
        });
}
} // namespace parvelin
