#pragma once

#include "dsp/CascadeKernel.h"
#include "dsp/ChannelProgram.h"
#include "dsp/Channels.h"
#include "dsp/Convolver.h"
#include "dsp/FilterModel.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace parvelin
{

class EqGroup;

/** The real-time half of the plug-in: per channel a whole-sample delay, up to 48 sections and a gain, blended
    against the dry input by a smoothed output trim and engage mix. The channels run in groups of a section bank's
    eight lanes (EqGroup), each group as the engine of eight channels runs, so that a channel plays the same
    samples on a bus of any width.

    process() and setControls() run on the audio thread and never allocate, lock or wait. Programs arrive through
    publish(), which the owner serialises; the audio thread takes the newest at the start of a block.
*/
class EqCore
{
public:
    /** The cascade kernels: channels side by side in registers of 2, 4 or 8 doubles, bit-identical to each other. */
    using Kernel = cascade::Kernel;

    EqCore();
    ~EqCore();

    /** The kernels this build has for its architecture, and those of them this CPU can run, narrowest first. */
    static std::vector<Kernel> builtKernels();
    static std::vector<Kernel> supportedKernels();
    static const char* nameOf (Kernel);

    /** Makes the next prepare() use this kernel instead of the widest the CPU runs (tests and benchmarks). */
    void forceKernel (Kernel k) noexcept;
    Kernel getKernel() const noexcept;

    /** Sizes the delay lines for 100 ms at this rate and clears all running state. Not on the audio thread. A rate
        or block size that canRunAt refuses leaves the engine with no channels: it passes audio through untouched. */
    void prepare (double sampleRate, int maximumBlockSize, int numChannels);

    static constexpr double maxSampleRate = 1.0e6;
    static constexpr int maxBlockSize = 1 << 20;

    /** A finite rate above 0 and up to 1 MHz, and a block size from 1 to maxBlockSize. */
    static bool canRunAt (double sampleRate, int maximumBlockSize) noexcept;

    /** Where the engage glide stands after the last block: 1 engaged, 0 dry. Audio thread. */
    float engageLevel() const noexcept;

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
    int getNumChannels() const noexcept;
    std::int32_t getAppliedGeneration() const noexcept { return appliedGeneration; }
    int getDelaySamples (int channel) const noexcept;
    int getDelayLineLength (int channel) const noexcept;
    Biquad getSection (int channel, int index) const noexcept;

private:
    static constexpr int groupChannels = cascade::lanes;
    static constexpr int numGroups = (maxChannels + groupChannels - 1) / groupChannels;

    const EqGroup& groupOf (int channel) const noexcept { return *groups[(size_t) (channel / groupChannels)]; }

    std::array<std::unique_ptr<EqGroup>, numGroups> groups;
    int numChannels = maxChannels;
    std::int32_t appliedGeneration = -1;

    // The three-slot hand-over, for every group at once, so that no block plays half of one program: the publisher
    // writes into its own slot and swaps it into `latest`, marked as fresh; the audio thread swaps its slot out of
    // `latest` only when the mark says there is something new. Each side owns the slot it holds, the third is the
    // one in between.
    static constexpr int freshProgram = 4; ///< the mark on `latest`, beside the slot's index
    static constexpr int slotIndex = 3;    ///< the index's bits
    std::array<FilterProgram, 3> programs {};
    std::atomic<int> latest { 1 };
    int writeIndex = 2;
    int readIndex = 0;
    std::atomic<bool> resetPending { false };
};

} // namespace parvelin
