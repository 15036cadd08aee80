/*
 * Turns filter settings into normalised biquad coefficients and measures how loud a cascade of
 * such sections gets. calculate answers with default coefficients for a band it cannot design, so
 * a bad band still fills its place in a cascade. peakLevelDb searches for the loudest frequency by
 * calling levelDb repeatedly on the same sections. The rest maps filter types to short codes and
 * list names through two tables indexed by the type's number. Nothing here keeps state between
 * calls.
 */
#include "dsp/FilterModel.h"

#include <algorithm>
#include <cmath>

namespace parvelin
{
namespace
{
// Both tables are indexed by the enum's numeric value, and typeFromCodeView casts an index back to
// a type, so their order must follow FilterType.
constexpr const char* codes[numFilterTypes] = { "LP", "HP", "PK", "NO", "LS", "HS", "AP", "A1" };
constexpr const char* listNames[numFilterTypes] = { "Low Pass",  "High Pass",  "Peaking",  "Notch",
                                                    "Low Shelf", "High Shelf", "All Pass", "All Pass 1st" };

constexpr double pi = 3.141592653589793238462643383279502884;

// A value outside the enum falls back to peaking, so the lookups never read past the tables.
int indexOf (FilterType type) noexcept
{
    const auto v = static_cast<std::int32_t> (type);
    return (v >= 0 && v < numFilterTypes) ? v : static_cast<int> (FilterType::peaking);
}

bool allFinite (const BiquadCoeffs& c) noexcept
{
    return std::isfinite (c.b0) && std::isfinite (c.b1) && std::isfinite (c.b2) && std::isfinite (c.a1)
           && std::isfinite (c.a2);
}
} // namespace

const char* codeOf (FilterType type) noexcept
{
    return codes[indexOf (type)];
}

const char* listNameOf (FilterType type) noexcept
{
    return listNames[indexOf (type)];
}

// Matches exactly, upper case included; on failure out keeps its former value.
bool typeFromCodeView (std::string_view code, FilterType& out) noexcept
{
    if (code.size() != 2)
        return false;

    for (int i = 0; i < numFilterTypes; ++i)
    {
        if (code == codes[i])
        {
            out = static_cast<FilterType> (i);
            return true;
        }
    }

    return false;
}

BiquadCoeffs calculate (FilterSpec spec, double sampleRate) noexcept
{
    // The comparisons are negated so that a NaN rate or frequency is refused too. At 48 kHz the
    // frequency must lie below 22800 Hz.
    if (! (sampleRate > 0.0) || ! spec.enabled || ! (spec.fc > 0.0) || ! (spec.fc < 0.475 * sampleRate))
        return {};

    // A band whose numbers are not numbers cannot be designed, just like one beyond Nyquist.
    if (! std::isfinite (spec.q) || (isGainBearing (spec.type) && ! std::isfinite (spec.gain)))
        return {};

    // Zero or negative q ends up at 0.0001, which keeps the divisions by q below finite.
    if (spec.q < 0.0001)
        spec.q = 0.0001;
    else if (spec.q > 100.0)
        spec.q = 100.0;

    const double w0 = 2.0 * pi * spec.fc / sampleRate;
    const double cosW = std::cos (w0);
    const double sinW = std::sin (w0);
    const double alpha = sinW / (2.0 * spec.q);

    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a0 = 1.0, a1 = 0.0, a2 = 0.0;

    switch (spec.type)
    {
        case FilterType::lowPass:
            a0 = 1.0 + alpha;
            b0 = b2 = (1.0 - cosW) / 2.0;
            b1 = 1.0 - cosW;
            a1 = -2.0 * cosW;
            a2 = 1.0 - alpha;
            break;

        case FilterType::highPass:
            a0 = 1.0 + alpha;
            b0 = b2 = (1.0 + cosW) / 2.0;
            b1 = -(1.0 + cosW);
            a1 = -2.0 * cosW;
            a2 = 1.0 - alpha;
            break;

        case FilterType::notch:
            a0 = 1.0 + alpha;
            b0 = b2 = 1.0;
            b1 = a1 = -2.0 * cosW;
            a2 = 1.0 - alpha;
            break;

        case FilterType::allPass:
            a0 = 1.0 + alpha;
            // The numerator is the denominator's coefficients in reverse order, which leaves the
            // magnitude at 1 and changes only the phase.
            b0 = a2 = 1.0 - alpha;
            b1 = a1 = -2.0 * cosW;
            b2 = a0;
            break;

        case FilterType::lowShelf:
        case FilterType::highShelf:
        {
            // A is the square root of the shelf's linear gain, hence 40 rather than 20: +6 dB
            // gives A of about 1.413, and the shelf settles at A squared, about 1.995.
            const double A = std::pow (10.0, spec.gain / 40.0);
            const double twoSqrtAAlpha = 2.0 * std::sqrt (A) * alpha;

            if (spec.type == FilterType::lowShelf)
            {
                a0 = (A + 1.0) + (A - 1.0) * cosW + twoSqrtAAlpha;
                b0 = A * ((A + 1.0) - (A - 1.0) * cosW + twoSqrtAAlpha);
                b1 = 2.0 * A * ((A - 1.0) - (A + 1.0) * cosW);
                b2 = A * ((A + 1.0) - (A - 1.0) * cosW - twoSqrtAAlpha);
                a1 = -2.0 * ((A - 1.0) + (A + 1.0) * cosW);
                a2 = (A + 1.0) + (A - 1.0) * cosW - twoSqrtAAlpha;
            }
            else
            {
                a0 = (A + 1.0) - (A - 1.0) * cosW + twoSqrtAAlpha;
                b0 = A * ((A + 1.0) + (A - 1.0) * cosW + twoSqrtAAlpha);
                b1 = -2.0 * A * ((A - 1.0) + (A + 1.0) * cosW);
                b2 = A * ((A + 1.0) + (A - 1.0) * cosW - twoSqrtAAlpha);
                a1 = 2.0 * ((A - 1.0) - (A + 1.0) * cosW);
                a2 = (A + 1.0) - (A - 1.0) * cosW - twoSqrtAAlpha;
            }
            break;
        }

        case FilterType::peaking:
        {
            // Boost widens the numerator, cut the denominator: a cut is the exact inverse of the same boost.
            const double K = std::tan (pi * spec.fc / sampleRate);
            const double V = std::pow (10.0, spec.gain / 20.0);
            // The gain at the centre is kn / kd, which equals V. At +6 dB kn is about 1.995 K/q
            // and kd is K/q; at -6 dB the two swap.
            const double kn = std::max (V, 1.0) * K / spec.q;
            const double kd = K / (std::min (V, 1.0) * spec.q);
            const double K2 = K * K;
            a0 = 1.0 + kd + K2;
            b0 = 1.0 + kn + K2;
            b1 = a1 = 2.0 * (K2 - 1.0);
            b2 = 1.0 - kn + K2;
            a2 = 1.0 - kd + K2;
            break;
        }

        case FilterType::allPass1:
        {
            // First order, so q plays no part, and p is already normalised. At a quarter of the
            // sample rate K is 1 and p is 0, which leaves a plain one-sample delay: 90 degrees of
            // lag at fc.
            const double K = std::tan (pi * spec.fc / sampleRate);
            const double p = (K - 1.0) / (K + 1.0);
            return { p, 1.0, 0.0, p, 0.0 };
        }

        default: return {};
    }

    // Dividing by a0 makes the leading denominator coefficient an implied 1. A finite but huge
    // gain can still overflow on the way here, and then the band falls back to the defaults.
    const BiquadCoeffs result { b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0 };
    return allFinite (result) ? result : BiquadCoeffs {};
}

// Multiplies the sections' squared magnitudes at one frequency and takes a single logarithm at the
// end; no sections gives 0 dB. The imaginary parts carry the opposite sign throughout, which
// squaring makes harmless.
double levelDb (const BiquadCoeffs* sections, int count, double hz, double sampleRate) noexcept
{
    const double w = 2.0 * pi * hz / sampleRate;
    const double c1 = std::cos (w), s1 = std::sin (w);
    const double c2 = 2.0 * c1 * c1 - 1.0, s2 = 2.0 * s1 * c1;
    double power = 1.0;

    for (int k = 0; k < count; ++k)
    {
        const auto& c = sections[k];
        const double dr = 1.0 + c.a1 * c1 + c.a2 * c2, di = c.a1 * s1 + c.a2 * s2;
        const double nr = c.b0 + c.b1 * c1 + c.b2 * c2, ni = c.b1 * s1 + c.b2 * s2;
        const double den = dr * dr + di * di;

        // A section with a pole practically on the unit circle at this frequency is left out
        // rather than divided by almost zero.
        if (den > 1.0e-24)
            power *= (nr * nr + ni * ni) / den;
    }

    // The floor turns a perfect null into -240 dB instead of minus infinity.
    return 10.0 * std::log10 (std::max (power, 1.0e-24));
}

// Highest level of the cascade between 10 Hz and just under Nyquist, found by a coarse scan and
// then a refinement around the best point. bandHz must hold count entries. No sections, or a rate
// too low to leave a range, gives 0 dB.
double peakLevelDb (const BiquadCoeffs* sections, const double* bandHz, int count, double sampleRate) noexcept
{
    if (count <= 0 || ! (sampleRate > 0.0))
        return 0.0;

    const double low = 10.0, high = 0.4999 * sampleRate;

    if (! (high > low))
        return 0.0;

    constexpr int gridPoints = 2048;
    const double ratio = std::log (high / low) / (gridPoints - 1);
    double bestHz = low, best = levelDb (sections, count, low, sampleRate);

    // Keeps the best level and its frequency together, since the refinement starts from bestHz.
    const auto consider = [&] (double hz)
    {
        if (const double level = levelDb (sections, count, hz, sampleRate); level > best)
        {
            best = level;
            bestHz = hz;
        }
    };

    // Steps are even in log frequency: at 48 kHz each is about 0.38 %, or 3.8 Hz near 1 kHz.
    for (int i = 1; i < gridPoints; ++i)
        consider (low * std::exp (ratio * i));

    // A very narrow peak can fall between grid points, so the bands' own frequencies are tried as
    // well.
    for (int k = 0; k < count; ++k)
        if (bandHz[k] > low && bandHz[k] < high)
            consider (bandHz[k]);

    // The level is smooth between grid points: narrow in on the top by golden sections, one grid step each side.
    const double step = std::exp (ratio);
    // The bracket is in log frequency and clamped to the scanned range.
    double a = std::log (std::max (low, bestHz / step)), b = std::log (std::min (high, bestHz * step));
    constexpr double g = 0.6180339887498949;

    // Each pass keeps about 0.618 of the bracket, so 40 passes shrink it by a factor of some 4e-9.
    for (int i = 0; i < 40; ++i)
    {
        const double x1 = b - g * (b - a), x2 = a + g * (b - a);

        if (levelDb (sections, count, std::exp (x1), sampleRate)
            >= levelDb (sections, count, std::exp (x2), sampleRate))
            b = x2;
        else
            a = x1;
    }

    // Going through consider means the refined point counts only if it beats the scan's best.
    consider (std::exp (0.5 * (a + b)));
    return best;
}

} // namespace parvelin
