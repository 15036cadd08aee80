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

double Measurement::phaseAt (const std::vector<double>& hz, const std::vector<double>& phaseDegrees,
                             double frequency) noexcept
{
    if (phaseDegrees.empty() || phaseDegrees.size() != hz.size())
        return 0.0;

    if (! (frequency > hz.front()))
        return phaseDegrees.front();

    if (! (frequency < hz.back()))
        return phaseDegrees.back();

    const auto above = (size_t) (std::upper_bound (hz.begin(), hz.end(), frequency) - hz.begin());
    const auto below = above - 1;
    const double t = std::log (frequency / hz[below]) / std::log (hz[above] / hz[below]);
    auto step = phaseDegrees[above] - phaseDegrees[below];
    step -= 360.0 * std::round (step / 360.0); // the short way round between two points
    return phaseDegrees[below] + step * t;
}

std::vector<double> Measurement::smoothedDb (double octaves, bool variable) const
{
    return smoothed (hz, db, octaves, variable);
}

std::vector<double> Measurement::predictedDb (const std::vector<double>& correctionHz,
                                              const std::vector<double>& correctionDb, double octaves,
                                              bool variable) const
{
    auto product = db;

    for (size_t i = 0; i < product.size(); ++i)
        product[i] += levelAt (correctionHz, correctionDb, hz[i]);

    return smoothed (hz, product, octaves, variable);
}

std::vector<double> Measurement::smoothed (const std::vector<double>& hz, const std::vector<double>& db, double octaves,
                                           bool variable)
{
    const size_t n = hz.size();

    if ((! variable && ! (octaves > 0.0)) || n < 2 || db.size() != n)
        return db;

    // Power as a function of log frequency, straight between the points and held beyond the ends, and its running
    // integral: a band's mean is then a difference of two integrals, whichever points its edges fall between.
    std::vector<double> x (n), power (n), area (n, 0.0);

    for (size_t i = 0; i < n; ++i)
    {
        x[i] = std::log2 (hz[i]);
        power[i] = std::pow (10.0, db[i] / 10.0);

        if (i > 0)
            area[i] = area[i - 1] + 0.5 * (power[i - 1] + power[i]) * (x[i] - x[i - 1]);
    }

    const auto integralTo = [&] (double t)
    {
        if (! (t > x.front()))
            return (t - x.front()) * power.front();

        if (! (t < x.back()))
            return area.back() + (t - x.back()) * power.back();

        const auto k = (size_t) (std::upper_bound (x.begin(), x.end(), t) - x.begin()) - 1;
        const double dx = t - x[k], span = x[k + 1] - x[k];
        const double at = span > 0.0 ? power[k] + (power[k + 1] - power[k]) * dx / span : power[k];
        return area[k] + 0.5 * (power[k] + at) * dx;
    };

    std::vector<double> result (n);

    for (size_t i = 0; i < n; ++i)
    {
        double width = octaves;

        if (variable)
        {
            // 1/48 octave up to 100 Hz, 1/3 from 10 kHz, and between them a width that changes linearly in log
            // frequency through 1/6 at 1 kHz.
            const double decades = std::clamp (std::log10 (hz[i] / 100.0), 0.0, 2.0);
            width = decades <= 1.0 ? 1.0 / 48.0 + (1.0 / 6.0 - 1.0 / 48.0) * decades
                                   : 1.0 / 6.0 + (1.0 / 3.0 - 1.0 / 6.0) * (decades - 1.0);
        }

        const double mean = (integralTo (x[i] + width / 2.0) - integralTo (x[i] - width / 2.0)) / width;
        result[i] = 10.0 * std::log10 (std::max (1.0e-30, mean));
    }

    return result;
}

} // namespace parvelin
