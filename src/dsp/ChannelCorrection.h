#pragma once

#include "dsp/CorrectionResponse.h"
#include "dsp/EqCore.h"

#include <cstdint>
#include <vector>

namespace parvelin
{

/** What a channel plays, as its file gives it: EQ bands (their gains before "amount"), all-pass bands, a delay, a
    trim and the polarity. */
struct ChannelCorrection
{
    std::vector<FilterSpec> eq, phase;
    double delayMs = 0.0;
    double gainDb = 0.0;
    std::int32_t polarity = 1;
};

/** "amount" (percent) as the fraction the gain-bearing bands are scaled by; what is not a number plays at 100 %. */
double amountFraction (float percent) noexcept;

/** A band with "amount" applied, when it bears a gain. */
FilterSpec scaledBand (FilterSpec band, double amount) noexcept;

/** The EQ bands with "amount" applied to the gain-bearing ones. */
std::vector<FilterSpec> scaledBands (std::vector<FilterSpec> eq, double amount);

/** The one arithmetic of a channel's correction, as the engine plays it: at most 32 EQ bands scaled by amount, then
    at most 16 all-pass bands, each designed at the rate and kept in single precision; the delay in whole samples; the
    trim and polarity as one gain. The compiler hands this to the engine, and every figure of a correction (the
    views, the level match, the headroom read-out, `parvelin response`) is read from it. */
ChannelProgram programOf (const ChannelCorrection& correction, double sampleRate, double amount);

/** The centre frequency of each of the program's sections, in the same order: where a level's peak is looked for. */
std::vector<double> sectionHzOf (const ChannelCorrection& correction);

/** The program as a chain for the views (without a response or "output"). */
CorrectionChain chainOf (const ChannelProgram& program, double sampleRate);

} // namespace parvelin
