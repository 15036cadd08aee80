#include "dsp/ChannelCorrection.h"

#include <algorithm>
#include <cmath>

namespace parvelin
{
namespace
{
BiquadCoeffs singlePrecision (const BiquadCoeffs& c) noexcept
{
    return { (double) (float) c.b0, (double) (float) c.b1, (double) (float) c.b2, (double) (float) c.a1,
             (double) (float) c.a2 };
}

/** The trim as a linear gain; a trim too large to play (only a crafted project holds one) plays at 0 dB. */
double linearGain (double gainDb) noexcept
{
    const double g = std::pow (10.0, (double) ((float) gainDb / 20.0f));
    return std::isfinite (g) ? g : 1.0;
}

/** Whole samples for a delay in ms, halves away from zero; absurd values are held where rounding is defined. */
std::int32_t delayInSamples (double delayMs, double rate) noexcept
{
    const double samples = (double) ((float) delayMs / 1000.0f) * rate;

    // Negated so that NaN also gives 0. Ordinary negative delays pass: -1 ms at 48000 Hz becomes
    // -48 samples, while 2.5 ms at 44100 Hz is 110.25 and becomes 110.
    if (! (samples > -1.0e9))
        return 0;

    return (std::int32_t) std::round (std::min (samples, 1.0e9));
}
} // namespace

FilterSpec scaledBand (FilterSpec band, double amount) noexcept
{
    if (isGainBearing (band.type))
        band.gain *= amount;

    return band;
}

double amountFraction (float percent) noexcept
{
    // Finite values are not clamped: 50 gives 0.5 and 150 gives 1.5.
    return std::isfinite (percent) ? (double) percent * 0.01 : 1.0;
}

std::vector<FilterSpec> scaledBands (std::vector<FilterSpec> eq, double amount)
{
    for (auto& band : eq)
        band = scaledBand (band, amount);

    return eq;
}

ChannelProgram programOf (const ChannelCorrection& correction, double sampleRate, double amount)
{
    ChannelProgram p;

    for (const auto& band : correction.eq)
    {
        if (p.eqCount >= maxEqSections)
            break;

        p.sections[(size_t) p.eqCount++] = singlePrecision (calculate (scaledBand (band, amount), sampleRate));
    }

    for (const auto& band : correction.phase)
    {
        if (p.phaseCount >= maxPhaseSections)
            break;

        // Relies on eqCount being final: with 3 EQ sections the first all-pass section lands at
        // index 3. Amount is not applied here.
        p.sections[(size_t) (p.eqCount + p.phaseCount++)] = singlePrecision (calculate (band, sampleRate));
    }

    p.delaySamples = delayInSamples (correction.delayMs, sampleRate);
    // A polarity of -1 makes the gain negative: -6 dB inverted is about -0.501.
    p.gain = linearGain (correction.gainDb) * correction.polarity;
    return p;
}

std::vector<double> sectionHzOf (const ChannelCorrection& correction)
{
    std::vector<double> hz;

    for (size_t k = 0; k < std::min (correction.eq.size(), (size_t) maxEqSections); ++k)
        hz.push_back (correction.eq[k].fc);

    for (size_t k = 0; k < std::min (correction.phase.size(), (size_t) maxPhaseSections); ++k)
        hz.push_back (correction.phase[k].fc);

    return hz;
}

CorrectionChain chainOf (const ChannelProgram& program, double sampleRate)
{
    CorrectionChain c;
    c.sampleRate = sampleRate;
    c.delaySamples = program.delaySamples;
    c.gain = program.gain;
    c.eqCount = program.eqCount;
    c.sections.assign (program.sections.begin(), program.sections.begin() + program.eqCount + program.phaseCount);
    return c;
}
} // namespace parvelin
