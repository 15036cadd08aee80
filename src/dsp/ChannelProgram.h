#pragma once

#include "dsp/Channels.h"
#include "dsp/FilterModel.h"

#include <array>
#include <cstdint>
#include <type_traits>

namespace parvelin
{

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

} // namespace parvelin
