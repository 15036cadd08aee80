/*
 * Reads a measured response between its points and smooths its levels. Both readers find the two
 * neighbouring points by binary search and interpolate in log frequency, so hz has to be positive
 * and rising. Smoothing returns a new list with one level per point, which levelAt can read with
 * the same hz.
 */
#include "dsp/Measurement.h"

#include <algorithm>
#include <cmath>

namespace parvelin
{
double Measurement::levelAt (const std::vector<double>& hz, const std::vector<double>& db, double frequency) noexcept
{
    if (hz.empty() || hz.size() != db.size())
        return 0.0;

    // Negated so that NaN also ends here and does not reach the search.
    if (! (frequency > hz.front()))
        return db.front();

    if (! (frequency < hz.back()))
        return db.back();

    // The frequency is now strictly inside the range, so above is at least 1, and hz[below] <
    // hz[above] keeps the divisor below off zero.
    const auto above = (size_t) (std::upper_bound (hz.begin(), hz.end(), frequency) - hz.begin());
    const auto below = above - 1;
    const double t = std::log (frequency / hz[below]) / std::log (hz[above] / hz[below]);
    return db[below] + (db[above] - db[below]) * t;
}

double Measurement::phaseAt (double frequency) const noexcept
{
    if (! hasPhase())
        return 0.0;

    if (! (frequency > hz.front()))
        return phaseDegrees.front();

    if (! (frequency < hz.back()))
        return phaseDegrees.back();

    const auto above = (size_t) (std::upper_bound (hz.begin(), hz.end(), frequency) - hz.begin());
    const auto below = above - 1;
    const double t = std::log (frequency / hz[below]) / std::log (hz[above] / hz[below]);
    auto step = phaseDegrees[above] - phaseDegrees[below];
    // From 170 to -170 degrees the step of -340 becomes +20, so halfway reads 180.
    step -= 360.0 * std::round (step / 360.0); // the short way round between two points
    return phaseDegrees[below] + step * t;
}

std::vector<double> Measurement::smoothedDb (double octaves, bool variable) const
{
    if (! variable && ! (octaves > 0.0))
        return db;

    // Power summed along the points, so that each band's average is a difference of two sums.
    std::vector<double> power (hz.size() + 1, 0.0);
    std::vector<double> weight (hz.size() + 1, 0.0);

    for (size_t i = 0; i < hz.size(); ++i)
    {
        // Each point stands for the stretch of log frequency halfway to its neighbours.
        const double left = i > 0 ? std::log (hz[i] / hz[i - 1]) : 0.0;
        const double right = i + 1 < hz.size() ? std::log (hz[i + 1] / hz[i]) : 0.0;
        // The floor gives a lone point, which has no neighbours, a weight above zero.
        const double w = std::max (1.0e-12, 0.5 * (left + right));
        power[i + 1] = power[i] + w * std::pow (10.0, db[i] / 10.0);
        weight[i + 1] = weight[i] + w;
    }

    std::vector<double> smoothed (hz.size());

    for (size_t i = 0; i < hz.size(); ++i)
    {
        double width = octaves;

        if (variable)
        {
            // 1/48 octave up to 100 Hz, 1/6 at 1 kHz, 1/3 from 10 kHz: evenly in log frequency between them.
            const double decades = std::clamp (std::log10 (hz[i] / 100.0), 0.0, 2.0);
            width = decades <= 1.0 ? std::pow (8.0, decades) / 48.0 : std::pow (2.0, decades - 1.0) / 6.0;
        }

        // Half the width on each side: 1/3 octave around 1 kHz spans about 891 to 1122 Hz.
        const double lowHz = hz[i] * std::pow (2.0, -width / 2.0), highHz = hz[i] * std::pow (2.0, width / 2.0);
        const auto first = (size_t) (std::lower_bound (hz.begin(), hz.end(), lowHz) - hz.begin());
        const auto last = std::max (first + 1, (size_t) (std::upper_bound (hz.begin(), hz.end(), highHz) - hz.begin()));
        const double w = weight[last] - weight[first];
        // The floor of -300 dB keeps the logarithm defined when the difference of sums comes out
        // as zero or, by rounding, below it.
        smoothed[i] = w > 0.0 ? 10.0 * std::log10 (std::max (1.0e-30, (power[last] - power[first]) / w)) : db[i];
    }

    return smoothed;
}

} // namespace parvelin
