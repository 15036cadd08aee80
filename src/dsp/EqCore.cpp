#include "dsp/EqCore.h"

#include "dsp/EqGroup.h"

#include <algorithm>
#include <cmath>

namespace parvelin
{

std::vector<EqCore::Kernel> EqCore::builtKernels()
{
#if defined(__x86_64__) || defined(_M_X64)
    return { Kernel::baseline, Kernel::avx2, Kernel::avx512 };
#else
    return { Kernel::baseline };
#endif
}

std::vector<EqCore::Kernel> EqCore::supportedKernels()
{
    std::vector<Kernel> kernels { Kernel::baseline };

#if (defined(__x86_64__) || defined(_M_X64)) && (defined(__GNUC__) || defined(__clang__))
    if (__builtin_cpu_supports ("avx2"))
        kernels.push_back (Kernel::avx2);
    if (__builtin_cpu_supports ("avx512f"))
        kernels.push_back (Kernel::avx512);
#endif

    return kernels;
}

const char* EqCore::nameOf (Kernel k)
{
    switch (k)
    {
        case Kernel::avx2: return "avx2";
        case Kernel::avx512: return "avx512";
        case Kernel::baseline: break;
    }

    return "baseline";
}

bool EqCore::canRunAt (double sampleRate, int maximumBlockSize) noexcept
{
    return std::isfinite (sampleRate) && sampleRate > 0.0 && sampleRate <= maxSampleRate && maximumBlockSize > 0
           && maximumBlockSize <= maxBlockSize;
}

EqCore::EqCore()
{
    for (int g = 0; g < numGroups; ++g)
        groups[(size_t) g] = std::make_unique<EqGroup> (g * groupChannels);
}

EqCore::~EqCore() = default;

void EqCore::forceKernel (Kernel k) noexcept
{
    for (auto& g : groups)
        g->forceKernel (k);
}

EqCore::Kernel EqCore::getKernel() const noexcept
{
    return groups[0]->getKernel();
}

void EqCore::prepare (double sampleRate, int maximumBlockSize, int channelCount)
{
    numChannels = canRunAt (sampleRate, maximumBlockSize) ? std::clamp (channelCount, 0, maxChannels) : 0;

    // Every group is prepared, the ones past the bus with no channels: they keep no delay lines.
    for (int g = 0; g < numGroups; ++g)
        groups[(size_t) g]->prepare (sampleRate, maximumBlockSize,
                                     std::clamp (numChannels - g * groupChannels, 0, groupChannels));
}

float EqCore::engageLevel() const noexcept
{
    return groups[0]->engageLevel();
}

void EqCore::setControls (float outputDb, bool enabled) noexcept
{
    // Every group glides alike, so that every channel of a block hears the same trim and mix.
    for (auto& g : groups)
        g->setControls (outputDb, enabled);
}

ChannelMask EqCore::process (float* const* channels, int numBuffers, int numSamples) noexcept
{
    if (resetPending.exchange (false))
        for (auto& g : groups)
            g->clearAllState();

    if ((latest.load() & freshProgram) != 0)
    {
        readIndex = latest.exchange (readIndex) & slotIndex;
        const auto& program = programs[(size_t) readIndex];

        for (auto& g : groups)
            g->applyProgram (program);

        appliedGeneration = program.generation;
    }

    const int m = std::min (numBuffers, numChannels);
    ChannelMask silenced = 0;

    // A group without buffers still takes its programs and moves its glides on, as a group of silent channels does.
    for (int g = 0; g < numGroups; ++g)
    {
        const int first = g * groupChannels;
        const int count = std::clamp (m - first, 0, groupChannels);
        silenced |= groups[(size_t) g]->process (count > 0 ? channels + first : nullptr, count, numSamples) << first;
    }

    return silenced;
}

void EqCore::publish (const FilterProgram& program) noexcept
{
    programs[(size_t) writeIndex] = program;
    writeIndex = latest.exchange (writeIndex | freshProgram) & slotIndex;
}

void EqCore::setImpulse (int channel, std::unique_ptr<Convolver> convolver)
{
    if (channel < 0 || channel >= maxChannels)
        return;

    groups[(size_t) (channel / groupChannels)]->setImpulse (channel % groupChannels, std::move (convolver));
}

void EqCore::collectRetired() noexcept
{
    for (auto& g : groups)
        g->collectRetired();
}

int EqCore::getImpulseTaps (int channel) const noexcept
{
    return groupOf (channel).getImpulseTaps (channel % groupChannels);
}

int EqCore::getNumChannels() const noexcept
{
    return numChannels;
}

int EqCore::getDelaySamples (int channel) const noexcept
{
    return groupOf (channel).getDelaySamples (channel % groupChannels);
}

int EqCore::getDelayLineLength (int channel) const noexcept
{
    return groupOf (channel).getDelayLineLength (channel % groupChannels);
}

Biquad EqCore::getSection (int channel, int index) const noexcept
{
    return groupOf (channel).getSection (channel % groupChannels, index);
}

} // namespace parvelin
