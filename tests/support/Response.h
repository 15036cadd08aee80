/*
 * Evaluates a biquad section's coefficients as a filter: one complex response per frequency, from
 * which the level in decibels and the phase in degrees follow.
 */
#pragma once

#include "dsp/FilterModel.h"

#include <cmath>
#include <complex>

namespace parvelin::test
{

/** The section's transfer function evaluated on the unit circle at frequency hz. */
inline std::complex<double> response (const BiquadCoeffs& c, double hz, double sampleRate)
{
    const double w = 2.0 * 3.141592653589793 * hz / sampleRate;
    const std::complex<double> z1 = std::polar (1.0, -w);
    // A delay of one sample turns the phase by -w: at a quarter of the sample rate z1 is -j and z2
    // is -1.
    const std::complex<double> z2 = z1 * z1;
    return (c.b0 + c.b1 * z1 + c.b2 * z2) / (1.0 + c.a1 * z1 + c.a2 * z2);
}

inline double magnitudeDb (const BiquadCoeffs& c, double hz, double sampleRate)
{
    return 20.0 * std::log10 (std::abs (response (c, hz, sampleRate)));
}

inline double phaseDegrees (const BiquadCoeffs& c, double hz, double sampleRate)
{
    // std::arg wraps, so the result stays between -180 and 180.
    return std::arg (response (c, hz, sampleRate)) * 180.0 / 3.141592653589793;
}

inline bool isIdentity (const BiquadCoeffs& c)
{
    return c.b0 == 1.0 && c.b1 == 0.0 && c.b2 == 0.0 && c.a1 == 0.0 && c.a2 == 0.0;
}

inline FilterSpec band (FilterType type, double fc, double gain = 0.0, double q = 0.7071067811865476,
                        bool enabled = true)
{
    return { type, fc, gain, q, enabled };
}

} // namespace parvelin::test
