#pragma once

#include <cstdint>

namespace parvelin
{

/** How many channels a bus carries at most. Everything per channel is sized from it: the engine, the bypass, the
    saved state and the corrections. */
constexpr int maxChannels = 16;

/** A bit per channel (bypasses, clipping, silenced channels). */
using ChannelMask = std::uint32_t;

static_assert (maxChannels > 0 && maxChannels <= 32, "a channel mask holds a bit per channel");

} // namespace parvelin
