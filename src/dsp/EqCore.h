#pragma once

#include "dsp/CascadeKernel.h"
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

// The cascades run every channel side by side, a lane each, in one bank.
static_assert (maxChannels <= cascade::lanes, "a bus wider than a section bank needs the cascades run in groups");

constexpr int maxEqSections = 32;
constexpr int maxPhaseSections = 16;
constexpr int maxSections = maxEqSections + maxPhaseSections;

/** One channel of a compiled program: EQ sections first, then phase sections; unused entries are identity. */
struct ChannelProgram
{
    std::int32_t eqCount = 0;
    std::int32_t phaseCount = 0;
    std::array<BiquadCoeffs, maxSections> sections {};
    std::int32_t delaySamples = 0;
    double gain = 1.0;
};

/** A flat, trivially copyable snapshot of every channel's correction, handed to the audio thread by value. */
struct FilterProgram
{
    std::array<ChannelProgram, maxChannels> channels {};
    std::int32_t generation = 0;
};

static_assert (std::is_trivially_copyable_v<FilterProgram>);

/** The real-time half of the plug-in: per channel a whole-sample delay, up to 48 sections and a gain, blended
    against the dry input by a smoothed output trim and engage mix.

    process() and setControls() run on the audio thread and never allocate, lock or wait. Programs arrive through
    publish(), which the owner serialises; the audio thread takes the newest at the start of a block.
*/
class EqCore
{
public:
    /** The cascade kernels: channels side by side in registers of 2, 4 or 8 doubles, bit-identical to each other. */
    enum class Kernel
    {
        baseline, ///< SSE2 on x86-64, NEON on ARM64
        avx2,
        avx512
    };

    EqCore();
    ~EqCore();

    /** The kernels this build has for its architecture, and those of them this CPU can run, narrowest first. */
    static std::vector<Kernel> builtKernels();
    static std::vector<Kernel> supportedKernels();
    static const char* nameOf (Kernel);

    /** Makes the next prepare() use this kernel instead of the widest the CPU runs (tests and benchmarks). */
    void forceKernel (Kernel k) noexcept
    {
        forcedKernel = k;
        hasForcedKernel = true;
    }
    Kernel getKernel() const noexcept { return kernel; }

    /** Sizes the delay lines for 100 ms at this rate and clears all running state. Not on the audio thread. A rate
        or block size that canRunAt refuses leaves the engine with no channels: it passes audio through untouched. */
    void prepare (double sampleRate, int maximumBlockSize, int numChannels);

    static constexpr double maxSampleRate = 1.0e6;
    static constexpr int maxBlockSize = 1 << 20;

    /** A finite rate above 0 and up to 1 MHz, and a block size from 1 to maxBlockSize. */
    static bool canRunAt (double sampleRate, int maximumBlockSize) noexcept;

    /** Where the engage glide stands after the last block: 1 engaged, 0 dry. Audio thread. */
    float engageLevel() const noexcept { return engageMix.getCurrentValue(); }

    /** Output trim (dB) and engage state as of this block; call before process(). */
    void setControls (float outputDb, bool enabled) noexcept;

    /** Processes the first min (numBuffers, prepared channels) buffers in place. Output that is not a finite number
        (input that held such samples, or a filter that overflowed) plays as silence, and its channel's filters and
        delay line start again from silence; so do filters that run away unheard, checked once a block. Returns a
        bit for each channel that was silenced so. */
    ChannelMask process (float* const* channels, int numBuffers, int numSamples) noexcept;

    /** Hands a new snapshot to the audio thread. Callers must serialise publishers. */
    void publish (const FilterProgram& program) noexcept;

    /** Hands a channel's impulse response to the audio thread (none: no response), which fades from what the
        channel played to it over 10 ms; the first after prepare() plays from the first sample. Not on the audio
        thread; callers must serialise it with publish(). A response handed over before the last one was taken
        replaces it. */
    void setImpulse (int channel, std::unique_ptr<Convolver> convolver);

    /** Frees the responses the audio thread has finished with. Not on the audio thread; serialised as setImpulse. */
    void collectRetired() noexcept;

    /** Taps of the response a channel plays (audio-thread state; read only while not processing). */
    int getImpulseTaps (int channel) const noexcept;

    /** Clears all filter memory and delay lines at the next block. Any thread. */
    void requestReset() noexcept { resetPending.store (true); }

    // Read-only views for diagnostics and tests (audio-thread state; read only while not processing).
    int getNumChannels() const noexcept { return numChannels; }
    std::int32_t getAppliedGeneration() const noexcept { return appliedGeneration; }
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
        std::int32_t counts[maxChannels] {};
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

    void takeNewProgram() noexcept;
    void clearAllState() noexcept;
    void clearSections (int channel, int from, int to) noexcept;
    void clearChannel (int channel) noexcept;

    float outputDb = 0.0f;
    bool enabled = true;
    std::int32_t appliedGeneration = -1;
    std::array<std::int32_t, maxChannels> eqCount {};
    std::array<std::int32_t, maxChannels> phaseCount {};
    std::array<std::int32_t, maxChannels> delaySamples {};
    std::array<std::int32_t, maxChannels> writePos {};
    static std::array<double, maxChannels> unityGains() noexcept
    {
        std::array<double, maxChannels> gains {};
        gains.fill (1.0);
        return gains;
    }

    std::array<double, maxChannels> channelGain = unityGains();
    std::array<cascade::SectionBank, maxSections> bank {}; // section by section, channels side by side

    // Scratch of the audio thread: one chunk of every channel, side by side (stride values a sample), on its way
    // through the cascades. A register's width of slack at the end lets a kernel load whole registers at the last
    // sample of a chunk of one channel.
    alignas (64) double work[maxChunk + cascade::lanes] {};
    alignas (64) double results[maxChunk + cascade::lanes] {};
    alignas (64) float dry[maxChunk] {};
    Controls chunkControls;
    std::array<std::vector<double>, maxChannels> delayLines;

    std::array<ImpulseStage, maxChannels> impulses;
    alignas (64) double fadeScratch[maxChunk] {};
    int fadeLength = 480;
    bool playedSincePrepare = false;

    // The three-slot hand-over: the publisher writes into its own slot and swaps it into `latest`, marked as fresh; the
    // audio thread swaps its slot out of `latest` only when the mark says there is something new. Each side owns the
    // slot it holds, the third is the one in between.
    static constexpr int freshProgram = 4; ///< the mark on `latest`, beside the slot's index
    static constexpr int slotIndex = 3;    ///< the index's bits
    std::array<FilterProgram, 3> programs {};
    std::atomic<int> latest { 1 };
    int writeIndex = 2;
    int readIndex = 0;
    std::atomic<bool> resetPending { false };

    Glide outputGain, engageMix;
    std::int32_t numChannels = maxChannels;

    Kernel kernel = Kernel::baseline;
    cascade::Function runCascade = &cascade::runBaseline;
    Kernel forcedKernel = Kernel::baseline;
    bool hasForcedKernel = false;
};

} // namespace parvelin
