#include "dsp/ChannelBypass.h"

#include <algorithm>
#include <cmath>

namespace parvelin
{
void ChannelBypass::prepare (double sampleRate, int maximumBlockSize)
{
    coeff = static_cast<float> (std::exp (-1.0 / (0.001 * sampleRate * 10.0)));
    capacitySamples = std::clamp (maximumBlockSize, 1, 8192);
    dry.assign ((size_t) channels * (size_t) capacitySamples, 0.0f);
    mix = target;
}

void ChannelBypass::setBypassed (std::uint32_t bits) noexcept
{
    for (int ch = 0; ch < channels; ++ch)
        target[(size_t) ch] = ((bits >> ch) & 1u) != 0 ? 0.0f : 1.0f;

    if (capacitySamples == 0) // not prepared: nothing to glide from
        mix = target;
}

bool ChannelBypass::touches (int channel) const noexcept
{
    return mix[(size_t) channel] != 1.0f || target[(size_t) channel] != 1.0f;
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

        float m = mix[(size_t) ch];
        const float t = target[(size_t) ch];
        const float* x = dry.data() + (size_t) ch * (size_t) capacitySamples;
        float* out = buffers[ch];

        for (int k = 0; k < numSamples; ++k)
        {
            // The same one-pole glide as the bus's engage, landing exactly on its target.
            const float next = coeff * (m - t) + t;
            m = next == m ? t : next;
            out[k] = m == 0.0f ? x[k] : (m == 1.0f ? out[k] : x[k] + (out[k] - x[k]) * m);
        }

        mix[(size_t) ch] = m;
    }
}
} // namespace parvelin
