#include "dsp/ChannelBypass.h"

#include <algorithm>

namespace parvelin
{
void ChannelBypass::prepare (double sampleRate, int maximumBlockSize)
{
    capacitySamples = std::clamp (maximumBlockSize, 1, 8192);
    dry.assign ((size_t) channels * (size_t) capacitySamples, 0.0f);

    for (auto* set : { &glides, &muteGlides })
        for (auto& glide : *set)
        {
            glide.setTime (sampleRate, 10.0); // as the bus's engage
            glide.setCurrentAndTarget (glide.getTargetValue());
        }
}

void ChannelBypass::aim (std::array<Glide, channels>& set, ChannelMask away) const noexcept
{
    for (int ch = 0; ch < channels; ++ch)
    {
        const float target = ((away >> ch) & 1u) != 0 ? 0.0f : 1.0f;

        if (capacitySamples == 0) // not prepared: nothing to glide from
            set[(size_t) ch].setCurrentAndTarget (target);
        else
            set[(size_t) ch].setTarget (target);
    }
}

void ChannelBypass::setMuted (ChannelMask bits) noexcept
{
    aim (muteGlides, bits);
}

void ChannelBypass::setBypassed (ChannelMask bits) noexcept
{
    aim (glides, bits);
}

bool ChannelBypass::touches (int channel) const noexcept
{
    const auto& glide = glides[(size_t) channel];
    const auto& mute = muteGlides[(size_t) channel];
    return glide.getCurrentValue() != 1.0f || glide.getTargetValue() != 1.0f || mute.getCurrentValue() != 1.0f
           || mute.getTargetValue() != 1.0f;
}

bool ChannelBypass::isActive() const noexcept
{
    for (int ch = 0; ch < channels; ++ch)
        if (touches (ch))
            return true;

    return false;
}

void ChannelBypass::keepDry (const float* const* buffers, int numChannels, int numSamples) noexcept
{
    // Samples beyond the capacity are not kept, and blend() leaves them as they are.
    numSamples = std::min (numSamples, capacitySamples);

    for (int ch = 0; ch < std::min (numChannels, channels); ++ch)
        if (touches (ch))
            std::copy (buffers[ch], buffers[ch] + numSamples, dry.data() + (size_t) ch * (size_t) capacitySamples);
}

void ChannelBypass::blend (float* const* buffers, int numChannels, int numSamples) noexcept
{
    numSamples = std::min (numSamples, capacitySamples);

    for (int ch = 0; ch < std::min (numChannels, channels); ++ch)
    {
        if (! touches (ch))
            continue;

        // Copies, so that the writes to the buffer cannot alias them and they stay in registers.
        auto glide = glides[(size_t) ch];
        auto mute = muteGlides[(size_t) ch];
        const float* x = dry.data() + (size_t) ch * (size_t) capacitySamples;
        float* out = buffers[ch];

        for (int k = 0; k < numSamples; ++k)
        {
            const float m = glide.getNextValue();
            const float v = m == 0.0f ? x[k] : (m == 1.0f ? out[k] : x[k] + (out[k] - x[k]) * m);
            const float s = mute.getNextValue();
            out[k] = s == 1.0f ? v : v * s;
        }

        glides[(size_t) ch] = glide;
        muteGlides[(size_t) ch] = mute;
    }
}
} // namespace parvelin
