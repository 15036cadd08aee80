#pragma once

#include "dsp/CascadeKernel.h"
#include "dsp/ChannelProgram.h"
#include "dsp/Channels.h"
#include "dsp/Convolver.h"
#include "dsp/FilterModel.h"
#include "dsp/Glide.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace parvelin
{

/** Up to eight channels of the engine, side by side in one section bank (its lanes): per channel a whole-sample
    delay, up to 48 sections and a gain, blended against the dry input by a smoothed output trim and engage mix.
    EqCore runs as many as its channels need; a group plays the channels of a program from its first one on.

    Everything but setImpulse() and collectRetired() runs on the audio thread and never allocates, locks or waits.
*/
class EqGroup
{
public:
    using Kernel = cascade::Kernel;

    /** The channels a group holds at most: a section bank's lanes. */
    static constexpr int capacity = cascade::lanes;

    explicit EqGroup (int firstChannel);
    ~EqGroup();

    /** Makes the next prepare() use this kernel instead of the widest the CPU runs (tests and benchmarks). */
    void forceKernel (Kernel k) noexcept
    {
        forcedKernel = k;
        hasForcedKernel = true;
    }
    Kernel getKernel() const noexcept { return kernel; }

    /** Sizes the delay lines for 100 ms at this rate and clears all running state. Not on the audio thread. A rate
        or block size that EqCore::canRunAt refuses leaves the engine with no channels: it passes audio through untouched. */
    void prepare (double sampleRate, int maximumBlockSize, int numChannels);

    /** Where the engage glide stands after the last block: 1 engaged, 0 dry. Audio thread. */
    float engageLevel() const noexcept { return engageMix.getCurrentValue(); }

    /** Output trim (dB) and engage state as of this block; call before process(). */
    void setControls (float outputDb, bool enabled) noexcept;

    /** Processes the first min (numBuffers, prepared channels) buffers in place. Output that is not a finite number
        (input that held such samples, or a filter that overflowed) plays as silence, and its channel's filters and
        delay line start again from silence; so do filters that run away unheard, checked once a block. Returns a
        bit for each channel that was silenced so. */
    ChannelMask process (float* const* channels, int numBuffers, int numSamples) noexcept;

    /** Plays the group's channels of a program from now on (audio thread; EqCore hands them over). A mere retuning
        of a channel keeps its filter memory; anything else restarts it from silence. */
    void applyProgram (const FilterProgram& program) noexcept;

    /** Clears all filter memory and delay lines (audio thread). */
    void clearAllState() noexcept;

    // As EqCore's, for a channel of the group (0 to capacity - 1).
    void setImpulse (int channel, std::unique_ptr<Convolver> convolver);
    void collectRetired() noexcept;
    int getImpulseTaps (int channel) const noexcept;

    // Read-only views for diagnostics and tests (audio-thread state; read only while not processing).
    int getNumChannels() const noexcept { return numChannels; }
    int getDelaySamples (int channel) const noexcept { return delaySamples[(size_t) channel]; }
    int getDelayLineLength (int channel) const noexcept { return (int) delayLines[(size_t) channel].size(); }
    Biquad getSection (int channel, int index) const noexcept
    {
        const auto& s = bank[(size_t) index];
        const auto c = (size_t) channel;
        return { s.b0[c], s.b1[c], s.b2[c], s.a1[c], s.a2[c], s.z1[c], s.z2[c] };
    }

private:
    /** The channels a block plays and the depth of their cascades. */
    struct Lanes
    {
        int active = 0;
        std::int32_t counts[capacity] {};
        int deepest = 0;
        bool anyEmpty = false;
        bool anyImpulse = false;            ///< some channel plays or fades an impulse response
        int running = 0;                    ///< the channels up to the last with sections: those the cascades run
        int lanesPerChannel = 1;            ///< more than one: each running channel's sections across as many lanes
        int stride = cascade::lanes;        ///< values from one sample to the next in the scratch buffers
        int chunk = cascade::chunkCapacity; ///< samples a chunk: the scratch holds more of fewer channels
    };

    /** Samples of a chunk at most: the scratch holds chunkCapacity samples of eight channels, or more of fewer. */
    static constexpr int maxChunk = cascade::chunkCapacity * cascade::lanes;

    /** The output trim and engage mix for each sample of a chunk. */
    struct Controls
    {
        float gains[maxChunk], mixes[maxChunk];
        bool unity[maxChunk], dryOnly[maxChunk];
        bool allUnity = true;
    };

    // The stages of one chunk of a block, in the order process runs them (inline: defined and used in the engine's
    // own source only, where they fold back into one loop).
    inline void stepControls (Controls& controls, int n) noexcept;
    inline void takeInput (const float* const* channels, const Lanes& lanes, int start, int n, bool keepDry) noexcept;
    inline void runCascades (const Lanes& lanes, int n) noexcept;
    inline ChannelMask giveOutput (float* const* channels, const Lanes& lanes, const Controls& controls, int start,
                                   int n) noexcept;
    inline void catchRunawayFilters (const Lanes& lanes) noexcept;

    /** A channel's impulse response: the one it plays, the one it fades from, and the hand-overs both ways.

        Who owns a convolver: the publishing thread until it stores it in `incoming`; the audio thread from the
        moment it takes it from there, as `current` or `fading`; the publishing thread again once the audio thread
        puts it in `retired`, from where collectRetired() (or a later hand-over) frees it. One left in `incoming`
        when another is handed over is freed by the publisher: the audio thread never saw it. The audio thread
        never frees one. */
    struct ImpulseStage
    {
        std::atomic<Convolver*> incoming { nullptr };      // handed over, not yet taken
        std::array<std::atomic<Convolver*>, 4> retired {}; // finished with, not yet freed
        Convolver* current = nullptr;
        Convolver* fading = nullptr;
        int faded = 0; // samples of the fade played

        bool canRetire() const noexcept
        {
            for (const auto& r : retired)
                if (r.load() == nullptr)
                    return true;

            return false;
        }

        void retire (Convolver* c) noexcept
        {
            for (auto& r : retired)
                if (r.load() == nullptr)
                {
                    r.store (c);
                    return;
                }
        }

        void freeRetired() noexcept
        {
            for (auto& r : retired)
                delete r.exchange (nullptr);
        }
    };

    inline void takeNewImpulses() noexcept;
    inline void runImpulses (const Lanes& lanes, int n) noexcept;

    void clearSections (int channel, int from, int to) noexcept;
    void clearChannel (int channel) noexcept;

    float outputDb = 0.0f;
    bool enabled = true;
    std::int32_t appliedGeneration = -1;
    std::array<std::int32_t, capacity> eqCount {};
    std::array<std::int32_t, capacity> phaseCount {};
    std::array<std::int32_t, capacity> delaySamples {};
    std::array<std::int32_t, capacity> writePos {};
    static std::array<double, capacity> unityGains() noexcept
    {
        std::array<double, capacity> gains {};
        gains.fill (1.0);
        return gains;
    }

    std::array<double, capacity> channelGain = unityGains();
    std::array<cascade::SectionBank, maxSections> bank {}; // section by section, channels side by side

    // Scratch of the audio thread: one chunk of every channel, side by side (stride values a sample), on its way
    // through the cascades. A register's width of slack at the end lets a kernel load whole registers at the last
    // sample of a chunk of one channel.
    alignas (64) double work[maxChunk + cascade::lanes] {};
    alignas (64) double results[maxChunk + cascade::lanes] {};
    alignas (64) float dry[maxChunk] {};
    Controls chunkControls;
    std::array<std::vector<double>, capacity> delayLines;

    std::array<ImpulseStage, capacity> impulses;
    alignas (64) double fadeScratch[maxChunk] {};
    int fadeLength = 480;
    bool playedSincePrepare = false;

    Glide outputGain, engageMix;
    std::int32_t numChannels = capacity;
    int firstChannel = 0;

    Kernel kernel = Kernel::baseline;
    cascade::Function runCascade = &cascade::runBaseline;
    Kernel forcedKernel = Kernel::baseline;
    bool hasForcedKernel = false;
};

} // namespace parvelin
