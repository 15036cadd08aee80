#pragma once

// The engine's per-sample loop written the plain, obviously correct way: sample by sample, channel by channel,
// section by section, in the designed order of operations. The production engine must match it bit for bit.

#include "dsp/EqCore.h"

#include <algorithm>
#include <cmath>

namespace parvelin::test
{
namespace reference_detail
{
inline void advance (float& current, float target, float coeff) noexcept
{
    float next = coeff * (current - target) + target;

    // Once a step no longer moves the value, land exactly on the target.
    if (next == current)
        next = target;

    current = next;
}
} // namespace reference_detail

using reference_detail::advance;

class ReferenceEngine
{
public:
    ReferenceEngine() = default;

    /** Sizes the delay lines for 100 ms at this rate and clears all running state. Not on the audio thread. */
    void prepare (double sampleRate, int maximumBlockSize, int numChannels);

    /** Output trim (dB) and engage state as of this block; call before process(). */
    void setControls (float outputDb, bool enabled) noexcept;

    /** Processes the first min (numBuffers, prepared channels) buffers in place. */
    void process (float* const* channels, int numBuffers, int numSamples) noexcept;

    /** Hands a new snapshot to the audio thread. Callers must serialise publishers. */
    void publish (const FilterProgram& program) noexcept;

    /** Clears all filter memory and delay lines at the next block. Any thread. */
    void requestReset() noexcept { resetPending.store (true); }

    // Read-only views for diagnostics and tests (audio-thread state; read only while not processing).
    int getNumChannels() const noexcept { return numChannels; }
    std::int32_t getAppliedGeneration() const noexcept { return appliedGeneration; }
    int getDelaySamples (int channel) const noexcept { return delaySamples[(size_t) channel]; }
    int getDelayLineLength (int channel) const noexcept { return (int) delayLines[(size_t) channel].size(); }
    const Biquad& getSection (int channel, int index) const noexcept
    {
        return sections[(size_t) channel][(size_t) index];
    }

private:
    void takeNewProgram() noexcept;
    void clearAllState() noexcept;

    float outputDb = 0.0f;
    bool enabled = true;
    std::int32_t appliedGeneration = -1;
    std::array<std::int32_t, maxChannels> eqCount {};
    std::array<std::int32_t, maxChannels> phaseCount {};
    std::array<std::int32_t, maxChannels> delaySamples {};
    std::array<std::int32_t, maxChannels> writePos {};
    std::array<double, maxChannels> channelGain { 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0 };
    std::array<std::array<Biquad, maxSections>, maxChannels> sections {};
    std::array<std::vector<double>, maxChannels> delayLines;

    std::array<FilterProgram, 3> programs {};
    std::atomic<int> latest { 1 };
    int writeIndex = 2;
    int readIndex = 0;
    std::atomic<bool> resetPending { false };

    float gainCurrent = 0.0f, gainTarget = 0.0f, gainCoeff = 0.0f;
    float mixCurrent = 0.0f, mixTarget = 0.0f, mixCoeff = 0.0f;
    std::int32_t numChannels = maxChannels;
};


inline void ReferenceEngine::prepare (double sampleRate, int /*maximumBlockSize*/, int channelCount)
{
    numChannels = std::min (channelCount, maxChannels);

    gainCurrent = gainTarget = std::pow (10.0f, outputDb / 20.0f);
    mixCurrent = mixTarget = enabled ? 1.0f : 0.0f;

    const auto coeff = static_cast<float> (std::exp (-1.0 / (0.001 * sampleRate * 10.0)));
    gainCoeff = mixCoeff = coeff;

    const auto length = static_cast<size_t> (std::ceil (0.1 * sampleRate)) + 1;

    for (int ch = 0; ch < maxChannels; ++ch)
    {
        auto& line = delayLines[(size_t) ch];

        if (ch < numChannels)
            line.assign (length, 0.0);
        else
            std::vector<double>().swap (line);

        writePos[(size_t) ch] = 0;
        delaySamples[(size_t) ch] = std::clamp (delaySamples[(size_t) ch], 0, std::max (0, (int) line.size() - 1));

        for (auto& s : sections[(size_t) ch])
            s.z1 = s.z2 = 0.0;
    }
}

inline void ReferenceEngine::setControls (float newOutputDb, bool isEnabled) noexcept
{
    outputDb = newOutputDb;
    enabled = isEnabled;
    gainTarget = std::pow (10.0f, outputDb / 20.0f);
    mixTarget = enabled ? 1.0f : 0.0f;
}

inline void ReferenceEngine::publish (const FilterProgram& program) noexcept
{
    programs[(size_t) writeIndex] = program;
    writeIndex = latest.exchange (writeIndex | 4) & 3;
}

inline void ReferenceEngine::clearAllState() noexcept
{
    for (int ch = 0; ch < maxChannels; ++ch)
    {
        for (auto& s : sections[(size_t) ch])
            s.z1 = s.z2 = 0.0;

        std::fill (delayLines[(size_t) ch].begin(), delayLines[(size_t) ch].end(), 0.0);
        writePos[(size_t) ch] = 0;
    }
}

inline void ReferenceEngine::takeNewProgram() noexcept
{
    readIndex = latest.exchange (readIndex) & 3;
    const auto& p = programs[(size_t) readIndex];

    const auto oldGeneration = appliedGeneration;
    appliedGeneration = p.generation;

    for (size_t ch = 0; ch < (size_t) maxChannels; ++ch)
    {
        const auto& cp = p.channels[ch];
        const auto e = std::clamp (cp.eqCount, 0, maxEqSections);
        const auto ph = std::clamp (cp.phaseCount, 0, maxPhaseSections);
        const auto lineLength = (std::int32_t) delayLines[ch].size();
        auto d = cp.delaySamples;

        if (d > lineLength - 1)
            d = lineLength - 1;
        if (d < 0)
            d = 0;

        // A mere retuning keeps filter memory; anything else restarts the channel from silence.
        const bool retune = appliedGeneration == oldGeneration && e == eqCount[ch] && ph == phaseCount[ch]
                            && d == delaySamples[ch] && cp.gain == channelGain[ch];

        eqCount[ch] = e;
        phaseCount[ch] = ph;
        delaySamples[ch] = d;
        channelGain[ch] = cp.gain;

        for (size_t i = 0; i < (size_t) (e + ph); ++i)
        {
            auto& s = sections[ch][i];
            const auto& c = cp.sections[i];
            s.b0 = c.b0;
            s.b1 = c.b1;
            s.b2 = c.b2;
            s.a1 = c.a1;
            s.a2 = c.a2;

            if (! retune)
                s.z1 = s.z2 = 0.0;
        }

        if (! retune)
        {
            if (d > 0)
                std::fill (delayLines[ch].begin(), delayLines[ch].begin() + d, 0.0);

            writePos[ch] = 0;
        }
    }
}

inline void ReferenceEngine::process (float* const* channels, int numBuffers, int numSamples) noexcept
{
    if (resetPending.exchange (false))
        clearAllState();

    if ((latest.load() & 4) != 0)
        takeNewProgram();

    const int m = std::min (numBuffers, (int) numChannels);

    if (numSamples <= 0)
        return;

    if (m <= 0)
    {
        for (int k = 0; k < numSamples; ++k)
        {
            advance (gainCurrent, gainTarget, gainCoeff);
            advance (mixCurrent, mixTarget, mixCoeff);
        }
        return;
    }

    for (int k = 0; k < numSamples; ++k)
    {
        advance (gainCurrent, gainTarget, gainCoeff);
        advance (mixCurrent, mixTarget, mixCoeff);

        const bool unity = mixCurrent == mixTarget && gainCurrent == gainTarget && gainCurrent == 1.0f
                           && mixCurrent == 1.0f;

        for (size_t ch = 0; ch < (size_t) m; ++ch)
        {
            const float x = channels[ch][k];
            double v = x;

            if (const auto D = delaySamples[ch]; D > 0)
            {
                auto& line = delayLines[ch];
                auto& pos = writePos[ch];
                const double y = line[(size_t) pos];
                line[(size_t) pos] = v;

                if (++pos == D)
                    pos = 0;

                v = y;
            }

            auto* s = sections[ch].data();
            const auto count = eqCount[ch] + phaseCount[ch];

            for (std::int32_t i = 0; i < count; ++i, ++s)
            {
                const double out = s->b0 * v + s->z1;
                s->z1 = s->b1 * v - s->a1 * out + s->z2;
                s->z2 = s->b2 * v - s->a2 * out;
                v = out;
            }

            const auto wet = static_cast<float> (v * channelGain[ch]);
            channels[ch][k] = unity ? wet : (mixCurrent == 0.0f ? x : (wet * gainCurrent - x) * mixCurrent + x);
        }
    }
}

} // namespace parvelin::test
