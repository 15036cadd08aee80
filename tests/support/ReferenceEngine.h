#pragma once

// The engine's arithmetic written the plain way: sample by sample, channel by channel, section by section, in the
// designed order of operations. It knows nothing of how programs reach the audio thread, of clamping or of input
// that is not a number: its user says which program plays from when, and whether the channels restart from
// silence, as the engine's rules say they must. The production engine must match it bit for bit.

#include "dsp/EqCore.h"

#include <cmath>
#include <vector>

namespace parvelin::test
{

class ReferenceEngine
{
public:
    /** Delay lines of 100 ms, the controls' glides settled at 0 dB and engaged, as a prepared engine starts. */
    ReferenceEngine (double sampleRate, int numChannels)
        : coeff (static_cast<float> (std::exp (-1.0 / (0.001 * sampleRate * 10.0)))), channels ((size_t) numChannels)
    {
        for (auto& c : channels)
            c.line.assign (static_cast<size_t> (std::ceil (0.1 * sampleRate)) + 1, 0.0);
    }

    void setControls (float outputDb, bool enabled)
    {
        gainTarget = std::pow (10.0f, outputDb / 20.0f);
        mixTarget = enabled ? 1.0f : 0.0f;
    }

    /** The program plays from the next sample on; restart clears filter memory and delay lines first. */
    void apply (const FilterProgram& program, bool restart)
    {
        if (restart)
            clear();

        for (size_t ch = 0; ch < channels.size(); ++ch)
        {
            auto& c = channels[ch];
            const auto& p = program.channels[ch];
            c.sections.resize ((size_t) (p.eqCount + p.phaseCount));

            for (size_t i = 0; i < c.sections.size(); ++i)
            {
                const auto& s = p.sections[i];
                c.sections[i] = { s.b0, s.b1, s.b2, s.a1, s.a2, c.sections[i].z1, c.sections[i].z2 };
            }

            c.delay = p.delaySamples;
            c.gain = p.gain;
        }
    }

    void clear()
    {
        for (auto& c : channels)
        {
            for (auto& s : c.sections)
                s.z1 = s.z2 = 0.0;

            std::fill (c.line.begin(), c.line.end(), 0.0);
            c.pos = 0;
        }
    }

    /** Processes the first min (numBuffers, channels) buffers in place. */
    void process (float* const* buffers, int numBuffers, int numSamples)
    {
        for (int k = 0; k < numSamples; ++k)
        {
            advance (gain, gainTarget);
            advance (mix, mixTarget);
            const bool unity = mix == mixTarget && gain == gainTarget && gain == 1.0f && mix == 1.0f;

            for (size_t ch = 0; ch < channels.size() && (int) ch < numBuffers; ++ch)
            {
                auto& c = channels[ch];
                const float x = buffers[ch][k];
                double v = x;

                if (c.delay > 0)
                {
                    const double y = c.line[(size_t) c.pos];
                    c.line[(size_t) c.pos] = v;
                    c.pos = (c.pos + 1) % c.delay;
                    v = y;
                }

                for (auto& s : c.sections)
                {
                    const double out = s.b0 * v + s.z1;
                    s.z1 = s.b1 * v - s.a1 * out + s.z2;
                    s.z2 = s.b2 * v - s.a2 * out;
                    v = out;
                }

                const auto wet = static_cast<float> (v * c.gain);
                buffers[ch][k] = unity ? wet : (mix == 0.0f ? x : (wet * gain - x) * mix + x);
            }
        }
    }

private:
    struct Channel
    {
        std::vector<double> line;
        int pos = 0;
        int delay = 0;
        double gain = 1.0;
        std::vector<Biquad> sections;
    };

    /** One step of a control's glide, landing exactly on the target once a step no longer moves it. */
    void advance (float& current, float target) const
    {
        const float next = coeff * (current - target) + target;
        current = next == current ? target : next;
    }

    const float coeff;
    float gain = 1.0f, gainTarget = 1.0f, mix = 1.0f, mixTarget = 1.0f;
    std::vector<Channel> channels;
};

} // namespace parvelin::test
