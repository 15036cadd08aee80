#include "dsp/EqGroup.h"

#include "dsp/EqCore.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <type_traits>

namespace parvelin
{
namespace
{
int widthOf (EqGroup::Kernel k) noexcept
{
    return k == EqGroup::Kernel::avx512 ? 8 : (k == EqGroup::Kernel::avx2 ? 4 : 2);
}

cascade::Function functionOf (EqGroup::Kernel k) noexcept
{
#if defined(__x86_64__) || defined(_M_X64)
    if (k == EqGroup::Kernel::avx512)
        return &cascade::runAvx512;
    if (k == EqGroup::Kernel::avx2)
        return &cascade::runAvx2;
#endif

    (void) k;
    return &cascade::runBaseline;
}
} // namespace

EqGroup::EqGroup (int first) : firstChannel (first)
{
    for (int ch = 0; ch < capacity; ++ch)
        clearSections (ch, 0, maxSections);

    // No response is a convolver without taps: a fade from or to it passes the signal through.
    for (auto& stage : impulses)
        stage.current = new Convolver (nullptr, 0);
}

EqGroup::~EqGroup()
{
    for (auto& stage : impulses)
    {
        delete stage.incoming.exchange (nullptr);
        stage.freeRetired();
        delete stage.current;
        delete stage.fading;
    }
}

void EqGroup::setImpulse (int channel, std::unique_ptr<Convolver> convolver)
{
    assert (channel >= 0 && channel < capacity);

    if (channel < 0 || channel >= capacity)
        return;

    if (convolver == nullptr)
        convolver = std::make_unique<Convolver> (nullptr, 0);

    collectRetired();
    delete impulses[(size_t) channel].incoming.exchange (convolver.release());
}

void EqGroup::collectRetired() noexcept
{
    for (auto& stage : impulses)
        stage.freeRetired();
}

int EqGroup::getImpulseTaps (int channel) const noexcept
{
    return impulses[(size_t) channel].current->taps();
}

void EqGroup::clearSections (int channel, int from, int to) noexcept
{
    const auto c = (size_t) channel;

    for (int i = from; i < to; ++i)
    {
        auto& s = bank[(size_t) i];
        s.b0[c] = 1.0;
        s.b1[c] = s.b2[c] = s.a1[c] = s.a2[c] = 0.0;
        s.z1[c] = s.z2[c] = 0.0;
    }
}

void EqGroup::prepare (double sampleRate, int maximumBlockSize, int channelCount)
{
    if (! EqCore::canRunAt (sampleRate, maximumBlockSize))
    {
        // No audio runs at such a rate: the engine passes every buffer through untouched until prepared again.
        numChannels = 0;

        for (auto& line : delayLines)
            std::vector<double>().swap (line);

        return;
    }

    numChannels = std::clamp (channelCount, 0, capacity);

    // Chosen once here, never on the audio path: the widest kernel this CPU runs, unless one was asked for.
    const auto supported = EqCore::supportedKernels();
    kernel = hasForcedKernel && std::find (supported.begin(), supported.end(), forcedKernel) != supported.end()
                 ? forcedKernel
                 : supported.back();
    runCascade = functionOf (kernel);

    outputGain.setCurrentAndTarget (std::pow (10.0f, outputDb / 20.0f));
    engageMix.setCurrentAndTarget (enabled ? 1.0f : 0.0f);
    outputGain.setTime (sampleRate, 10.0);
    engageMix.setTime (sampleRate, 10.0);

    const auto length = static_cast<size_t> (std::ceil (0.1 * sampleRate)) + 1;

    for (int ch = 0; ch < capacity; ++ch)
    {
        auto& line = delayLines[(size_t) ch];

        if (ch < numChannels)
            line.assign (length, 0.0);
        else
            std::vector<double>().swap (line);

        writePos[(size_t) ch] = 0;
        delaySamples[(size_t) ch] = std::clamp (delaySamples[(size_t) ch], 0, std::max (0, (int) line.size() - 1));
    }

    for (auto& s : bank)
        std::fill (std::begin (s.z1), std::end (s.z1), 0.0), std::fill (std::begin (s.z2), std::end (s.z2), 0.0);

    // Nothing plays now: what was fading is done with, and a response handed over plays from the first sample.
    fadeLength = std::max (1, (int) std::lround (0.01 * sampleRate));
    playedSincePrepare = false;

    for (auto& stage : impulses)
    {
        stage.freeRetired();
        delete stage.fading;
        stage.fading = nullptr;
        stage.current->reset();
    }
}

void EqGroup::setControls (float newOutputDb, bool isEnabled) noexcept
{
    outputDb = newOutputDb;
    enabled = isEnabled;
    outputGain.setTarget (std::pow (10.0f, outputDb / 20.0f));
    engageMix.setTarget (enabled ? 1.0f : 0.0f);
}

void EqGroup::clearAllState() noexcept
{
    for (auto& s : bank)
        std::fill (std::begin (s.z1), std::end (s.z1), 0.0), std::fill (std::begin (s.z2), std::end (s.z2), 0.0);

    for (int ch = 0; ch < capacity; ++ch)
    {
        std::fill (delayLines[(size_t) ch].begin(), delayLines[(size_t) ch].end(), 0.0);
        writePos[(size_t) ch] = 0;
    }

    for (auto& stage : impulses)
        for (auto* c : { stage.current, stage.fading })
            if (c != nullptr)
                c->reset();
}

inline void EqGroup::takeNewImpulses() noexcept
{
    for (auto& stage : impulses)
    {
        // One fade at a time, and only with room to give back what it fades from.
        if (stage.fading != nullptr || ! stage.canRetire() || stage.incoming.load() == nullptr)
            continue;

        auto* next = stage.incoming.exchange (nullptr);

        if (! playedSincePrepare || stage.current->taps() + next->taps() == 0)
        {
            stage.retire (stage.current);
        }
        else
        {
            stage.fading = stage.current;
            stage.faded = 0;
        }

        stage.current = next;
    }
}

inline void EqGroup::runImpulses (const Lanes& lanes, int n) noexcept
{
    const int stride = lanes.stride;

    for (int ch = 0; ch < lanes.active; ++ch)
    {
        auto& stage = impulses[(size_t) ch];
        double* x = results + ch;

        if (stage.fading == nullptr)
        {
            stage.current->process (x, n, stride);
            continue;
        }

        // From the old response's output to the new one's, in a straight line over the fade.
        for (int k = 0; k < n; ++k)
            fadeScratch[k] = x[k * stride];

        stage.fading->process (x, n, stride);
        stage.current->process (fadeScratch, n, 1);

        for (int k = 0; k < n; ++k)
        {
            const int step = stage.faded + k + 1;
            const double from = x[k * stride], to = fadeScratch[k];
            x[k * stride] = step >= fadeLength ? to : from + (to - from) * ((double) step / fadeLength);
        }

        stage.faded += n;

        if (stage.faded >= fadeLength)
        {
            stage.retire (stage.fading);
            stage.fading = nullptr;
        }
    }
}

void EqGroup::applyProgram (const FilterProgram& p) noexcept
{
    const auto oldGeneration = appliedGeneration;
    appliedGeneration = p.generation;

    for (size_t ch = 0; ch < (size_t) capacity; ++ch)
    {
        const auto index = (size_t) firstChannel + ch;

        if (index >= p.channels.size())
            break;

        const auto& cp = p.channels[index];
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
            auto& s = bank[i];
            const auto& c = cp.sections[i];
            s.b0[ch] = c.b0;
            s.b1[ch] = c.b1;
            s.b2[ch] = c.b2;
            s.a1[ch] = c.a1;
            s.a2[ch] = c.a2;

            if (! retune)
                s.z1[ch] = s.z2[ch] = 0.0;
        }

        // Sections a channel does not use run beside its neighbours' as quiet identities; their output is never taken.
        clearSections ((int) ch, e + ph, maxSections);

        if (! retune)
        {
            if (d > 0)
                std::fill (delayLines[ch].begin(), delayLines[ch].begin() + d, 0.0);

            writePos[ch] = 0;
        }
    }
}

ChannelMask EqGroup::process (float* const* channels, int numBuffers, int numSamples) noexcept
{
    assert (numSamples >= 0 && (numBuffers <= 0 || channels != nullptr));

    takeNewImpulses();

    const int m = std::min (numBuffers, (int) numChannels);

    if (numSamples <= 0)
        return 0;

    playedSincePrepare = true;

    if (m <= 0)
    {
        for (int k = 0; k < numSamples && (outputGain.isSmoothing() || engageMix.isSmoothing()); ++k)
        {
            outputGain.getNextValue();
            engageMix.getNextValue();
        }
        return 0;
    }

    Lanes lanes;
    lanes.active = m;

    for (int ch = 0; ch < m; ++ch)
    {
        lanes.counts[ch] = eqCount[(size_t) ch] + phaseCount[(size_t) ch];
        lanes.deepest = std::max (lanes.deepest, (int) lanes.counts[ch]);
        lanes.anyEmpty = lanes.anyEmpty || lanes.counts[ch] == 0;

        if (lanes.counts[ch] > 0)
            lanes.running = ch + 1;

        const auto& stage = impulses[(size_t) ch];
        lanes.anyImpulse = lanes.anyImpulse || stage.fading != nullptr || stage.current->taps() > 0;
    }

    // Channels at the end without sections (the two a 5.1 track leaves on an eight-channel bus) take no lanes: on
    // the narrower kernels they would cost a register's cascade each. Channels that would leave a register's lanes
    // empty spread their sections over them instead, each over as many lanes as fit; and fewer channels hold more
    // samples in the scratch, so their pipelines fill and drain less often.
    const int width = widthOf (kernel);

    while (lanes.running > 0 && lanes.running * lanes.lanesPerChannel * 2 <= width)
        lanes.lanesPerChannel *= 2;

    // The channels-across kernels take eight values a sample; otherwise as few as the channels need.
    if (lanes.lanesPerChannel > 1 || lanes.running == 0)
    {
        lanes.stride = m <= 1 ? 1 : (m <= 2 ? 2 : (m <= 4 ? 4 : cascade::lanes));
        lanes.chunk = maxChunk / lanes.stride;
    }

    ChannelMask silenced = 0;

    for (int start = 0; start < numSamples; start += lanes.chunk)
    {
        const int n = std::min (lanes.chunk, numSamples - start);

        stepControls (chunkControls, n);
        takeInput (channels, lanes, start, n, ! chunkControls.allUnity);
        runCascades (lanes, n);

        if (lanes.anyImpulse)
            runImpulses (lanes, n);

        silenced |= giveOutput (channels, lanes, chunkControls, start, n);
    }

    catchRunawayFilters (lanes);
    return silenced;
}

inline void EqGroup::stepControls (Controls& c, int n) noexcept
{
    // The smoothers move once per sample, whatever the channel count; once landed a step leaves them where they are,
    // so they are not stepped at all. Settled at unity, as a correction mostly plays, the output is the wet signal
    // alone and the dry is not kept.
    c.allUnity = true;

    if (! outputGain.isSmoothing() && ! engageMix.isSmoothing())
    {
        const float g = outputGain.getCurrentValue(), m = engageMix.getCurrentValue();
        c.allUnity = g == 1.0f && m == 1.0f;

        if (! c.allUnity)
        {
            std::fill (c.gains, c.gains + n, g);
            std::fill (c.mixes, c.mixes + n, m);
            std::fill (c.unity, c.unity + n, false);
            std::fill (c.dryOnly, c.dryOnly + n, m == 0.0f);
        }

        return;
    }

    for (int k = 0; k < n; ++k)
    {
        const float g = outputGain.getNextValue(), m = engageMix.getNextValue();
        c.gains[k] = g;
        c.mixes[k] = m;
        c.unity[k] = ! outputGain.isSmoothing() && ! engageMix.isSmoothing() && g == 1.0f && m == 1.0f;
        c.dryOnly[k] = m == 0.0f; // only when settled: the glide never lands on 0 before its end
        c.allUnity = c.allUnity && c.unity[k];
    }
}

inline void EqGroup::takeInput (const float* const* channels, const Lanes& lanes, int start, int n,
                                bool keepDry) noexcept
{
    // Channels side by side, as the cascades take them, each through its delay line; the dry input is kept the same
    // way for the blend.
    const int stride = lanes.stride;

    for (int ch = 0; ch < lanes.active; ++ch)
    {
        const float* in = channels[ch] + start;
        const auto D = delaySamples[(size_t) ch];

        if (D > 0)
        {
            auto* line = delayLines[(size_t) ch].data();
            auto pos = writePos[(size_t) ch];

            // In runs up to the end of the line, so the loop carries no wrap test.
            for (int k = 0; k < n;)
            {
                const int run = std::min (n - k, D - pos);

                for (int r = 0; r < run; ++r)
                {
                    work[(k + r) * stride + ch] = line[pos + r];
                    line[pos + r] = (double) in[k + r];
                }

                k += run;
                pos += run;

                if (pos == D)
                    pos = 0;
            }

            writePos[(size_t) ch] = pos;
        }
        else
        {
            for (int k = 0; k < n; ++k)
                work[k * stride + ch] = (double) in[k];
        }

        if (keepDry)
            for (int k = 0; k < n; ++k)
                dry[k * stride + ch] = in[k];
    }
}

inline void EqGroup::runCascades (const Lanes& lanes, int n) noexcept
{
    const int m = lanes.running;
    const int width = widthOf (kernel);

    // A register may hold channels beyond those that run in this block; their filters must not move. (Spread over
    // the lanes, the cascades touch no lane beyond the channels that run.)
    const int spareEnd =
        lanes.lanesPerChannel > 1 ? m : std::min ((int) cascade::lanes, (m + width - 1) / width * width);
    double spare[maxSections][2][cascade::lanes];

    for (int i = 0; i < lanes.deepest; ++i)
        for (int c = m; c < spareEnd; ++c)
            spare[i][0][c] = bank[(size_t) i].z1[c], spare[i][1][c] = bank[(size_t) i].z2[c];

    // Each channel with sections takes its output at its last one; one without passes its input on.
    if (lanes.anyEmpty)
        std::copy (work, work + n * lanes.stride, results);

    cascade::Job job;
    job.bank = bank.data();
    job.counts = lanes.counts;
    job.numSections = lanes.deepest;
    job.numLanes = m;
    job.samples = work;
    job.results = results;
    job.numSamples = n;
    job.lanesPerChannel = lanes.lanesPerChannel;
    job.stride = lanes.stride;

    if (m > 0)
        runCascade (job);

    for (int i = 0; i < lanes.deepest; ++i)
        for (int c = m; c < spareEnd; ++c)
            bank[(size_t) i].z1[c] = spare[i][0][c], bank[(size_t) i].z2[c] = spare[i][1][c];
}

inline ChannelMask EqGroup::giveOutput (float* const* channels, const Lanes& lanes, const Controls& controls, int start,
                                        int n) noexcept
{
    // The channel gain and the blend, all lanes at once (the same operations per lane as one at a time).
    alignas (32) double gain[cascade::lanes];

    for (int c = 0; c < cascade::lanes; ++c)
        gain[c] = c < lanes.active ? channelGain[(size_t) c] : 1.0;

    // The output is formed in place of the dry signal, then handed out channel by channel. Each lane's sum is finite
    // unless one of its samples is not (or the sum overflows): a cheap first look for such samples. Only the lanes
    // of the channels that play are formed: a fixed count, so the loops stay vector code.
    alignas (32) float sums[cascade::lanes] {};

    const auto form = [&] (auto laneCount, auto strideCount)
    {
        constexpr int used = decltype (laneCount)::value, stride = decltype (strideCount)::value;

        if (controls.allUnity)
        {
            for (int k = 0; k < n; ++k)
                for (int c = 0; c < used; ++c)
                {
                    dry[k * stride + c] = static_cast<float> (results[k * stride + c] * gain[c]);
                    sums[c] += dry[k * stride + c];
                }
        }
        else
        {
            for (int k = 0; k < n; ++k)
            {
                for (int c = 0; c < used; ++c)
                {
                    const float x = dry[k * stride + c];
                    const auto wet = static_cast<float> (results[k * stride + c] * gain[c]);
                    const float blend = (wet * controls.gains[k] - x) * controls.mixes[k] + x;
                    dry[k * stride + c] = controls.unity[k] ? wet : (controls.dryOnly[k] ? x : blend);
                    sums[c] += dry[k * stride + c];
                }
            }
        }
    };

    // The stride is either the count of lanes in use or eight.
    using Eight = std::integral_constant<int, cascade::lanes>;
    const auto formUsing = [&] (auto laneCount)
    {
        if (lanes.stride == decltype (laneCount)::value)
            form (laneCount, laneCount);
        else
            form (laneCount, Eight {});
    };

    if (lanes.active <= 1)
        formUsing (std::integral_constant<int, 1> {});
    else if (lanes.active <= 2)
        formUsing (std::integral_constant<int, 2> {});
    else if (lanes.active <= 4)
        formUsing (std::integral_constant<int, 4> {});
    else
        form (Eight {}, Eight {});

    ChannelMask silenced = 0;

    for (int ch = 0; ch < lanes.active; ++ch)
    {
        float* out = channels[ch] + start;

        for (int k = 0; k < n; ++k)
            out[k] = dry[k * lanes.stride + ch];

        // A sample that is no number (an upstream glitch) or output that overflowed plays as silence, and the
        // channel starts again from silence rather than carry it in its filters and delay line for ever.
        if (! std::isfinite (sums[ch]))
        {
            bool found = false;

            for (int k = 0; k < n; ++k)
            {
                if (! std::isfinite (out[k]))
                {
                    out[k] = 0.0f;
                    found = true;
                }
            }

            if (found)
            {
                clearChannel (ch);
                silenced |= 1u << ch;
            }
        }
    }

    return silenced;
}

inline void EqGroup::catchRunawayFilters (const Lanes& lanes) noexcept
{
    // Filters that run away while their output is not heard (disengaged) are caught here, once a block: a lane's
    // memory sums to a finite number unless some of it is not (or the sum overflows, and a closer look finds none).
    alignas (64) double memory[cascade::lanes] {};

    for (int i = 0; i < lanes.deepest; ++i)
        for (int c = 0; c < cascade::lanes; ++c)
            memory[c] += bank[(size_t) i].z1[c] + bank[(size_t) i].z2[c];

    for (int ch = 0; ch < lanes.active; ++ch)
    {
        if (std::isfinite (memory[ch]))
            continue;

        const auto c = (size_t) ch;

        for (int i = 0; i < lanes.counts[ch]; ++i)
            if (! std::isfinite (bank[(size_t) i].z1[c]) || ! std::isfinite (bank[(size_t) i].z2[c]))
            {
                clearChannel (ch);
                break;
            }
    }
}

void EqGroup::clearChannel (int channel) noexcept
{
    const auto c = (size_t) channel;

    for (auto& s : bank)
        s.z1[c] = s.z2[c] = 0.0;

    std::fill (delayLines[c].begin(), delayLines[c].end(), 0.0);

    for (auto* conv : { impulses[c].current, impulses[c].fading })
        if (conv != nullptr)
            conv->reset();
}

} // namespace parvelin
