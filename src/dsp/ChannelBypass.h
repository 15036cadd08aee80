#pragma once

#include "dsp/Channels.h"
#include "dsp/Glide.h"

#include <array>
#include <cstdint>
#include <vector>

namespace parvelin
{

/** Each channel's own engage switch, after the engine, and its mute while another is soloed: a bypassed channel
    glides to its dry input as "enabled" glides the bus (one pole of 10 ms, landing exactly), a muted one to silence,
    and a channel that plays is handed on untouched, bit for bit. The engine keeps running under a bypassed channel,
    so that it comes back without a jump.

    The dry input is kept in a buffer sized by prepare(); callers run blocks through in chunks of capacity() while
    any channel is bypassed or gliding. keepDry(), blend(), setBypassed() and setMuted() run on the audio thread and
    never allocate, lock or wait. */
class ChannelBypass
{
public:
    static constexpr int channels = maxChannels;

    ChannelBypass() noexcept
    {
        for (auto& mute : muteGlides)
            mute.setCurrentAndTarget (1.0f); // nothing is muted until a solo
    }

    /** Sizes the dry buffer and the glide for a rate; lands every channel where its switch is. Not real-time. */
    void prepare (double sampleRate, int maximumBlockSize);

    /** Which channels are bypassed, one bit each, as of the next block. */
    void setBypassed (ChannelMask bits) noexcept;

    /** Which channels are muted (the others of a soloed one), one bit each: they glide to silence the same way, after
        the bypass, and back. */
    void setMuted (ChannelMask bits) noexcept;

    /** Whether any channel is bypassed or still gliding: only then is there anything to do. */
    bool isActive() const noexcept;

    /** The most samples keepDry() and blend() take at a time. */
    int capacity() const noexcept { return capacitySamples; }

    /** Keeps the input of the channels that are bypassed or gliding, before the engine overwrites it. */
    void keepDry (const float* const* buffers, int numChannels, int numSamples) noexcept;

    /** Blends each such channel from the engine's output towards the dry input kept, and moves the glides on. */
    void blend (float* const* buffers, int numChannels, int numSamples) noexcept;

private:
    bool touches (int channel) const noexcept;
    /** Each glide of a set towards 0 where its bit is set, else 1. */
    void aim (std::array<Glide, channels>& set, ChannelMask away) const noexcept;

    std::array<Glide, channels> glides {};     // 1 plays the correction, 0 the dry input
    std::array<Glide, channels> muteGlides {}; // 1 plays, 0 is silent
    int capacitySamples = 0;
    std::vector<float> dry; // channels × capacity
};

} // namespace parvelin
