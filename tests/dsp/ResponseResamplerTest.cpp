// An impulse response taken to another rate keeps the filter it describes: its magnitude, and its timing.

#include "dsp/FilterModel.h"
#include "dsp/ResponseResampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>
#include <vector>

using namespace parvelin;

namespace
{
constexpr double pi = 3.141592653589793;

std::complex<double> dtft (const std::vector<float>& h, double hz, double rate)
{
    std::complex<double> sum = 0.0;
    const auto step = std::polar (1.0, -2.0 * pi * hz / rate);
    std::complex<double> turn = 1.0;

    for (const float tap : h)
    {
        sum += (double) tap * turn;
        turn *= step;
    }

    return sum;
}

/** An impulse through these bands, as REW exports its EQ's response: minimum phase, or mixed with all-passes. */
std::vector<float> throughBands (const std::vector<FilterSpec>& bands, double rate, double seconds)
{
    std::vector<double> x ((size_t) (seconds * rate), 0.0);
    x[0] = 1.0;

    for (const auto& band : bands)
    {
        const auto c = calculate (band, rate);
        double z1 = 0.0, z2 = 0.0;

        for (auto& v : x)
        {
            const double y = c.b0 * v + z1;
            z1 = c.b1 * v - c.a1 * y + z2;
            z2 = c.b2 * v - c.a2 * y;
            v = y;
        }
    }

    return std::vector<float> (x.begin(), x.end());
}

/** A linear-phase shelf as rePhase makes them: +3 dB below 120 Hz, a windowed sinc centred in 8 191 taps. */
std::vector<float> linearPhaseShelf (double rate)
{
    const int taps = 8191, centre = taps / 2;
    const double cutoff = 120.0 / rate, lift = std::pow (10.0, 3.0 / 20.0) - 1.0;
    std::vector<float> h ((size_t) taps);

    for (int i = 0; i < taps; ++i)
    {
        const double t = i - centre;
        const double sinc = t == 0.0 ? 2.0 * cutoff : std::sin (2.0 * pi * cutoff * t) / (pi * t);
        const double w =
            0.42 - 0.5 * std::cos (2.0 * pi * i / (taps - 1)) + 0.08 * std::cos (4.0 * pi * i / (taps - 1));
        h[(size_t) i] = (float) (lift * sinc * w + (i == centre ? 1.0 : 0.0));
    }

    return h;
}

std::vector<float> response (const std::string& kind, double rate)
{
    using T = FilterType;

    if (kind == "Dirac")
    {
        std::vector<float> h ((size_t) (0.05 * rate), 0.0f);
        h[0] = 0.5f;
        return h;
    }

    if (kind == "minimum-phase")
        return throughBands ({ { T::peaking, 50, -8, 4 },
                               { T::peaking, 120, 5, 2 },
                               { T::peaking, 2000, -3, 1 },
                               { T::highShelf, 9000, 4 },
                               { T::peaking, 15000, -6, 2 } },
                             rate, 0.2);

    if (kind == "mixed-phase")
        return throughBands ({ { T::peaking, 50, -8, 4 },
                               { T::allPass, 80, 0, 0.7 },
                               { T::allPass, 300, 0, 1.5 },
                               { T::peaking, 9000, 4, 0.7 } },
                             rate, 0.2);

    return linearPhaseShelf (rate);
}

struct Error
{
    double magnitudeDb = 0.0, phaseDegrees = 0.0;
};

/** The largest differences of the resampled response from the original, 20 Hz to 0.45 of the lower rate. */
Error errorOf (const std::vector<float>& original, double from, const std::vector<float>& resampled, double to)
{
    Error e;
    const double top = 0.45 * std::min (from, to);

    for (int k = 0; k < 120; ++k)
    {
        const double hz = 20.0 * std::pow (top / 20.0, k / 119.0);
        const auto ratio = dtft (resampled, hz, to) / dtft (original, hz, from);
        e.magnitudeDb = std::max (e.magnitudeDb, std::abs (20.0 * std::log10 (std::abs (ratio))));
        e.phaseDegrees = std::max (e.phaseDegrees, std::abs (std::arg (ratio)) * 180.0 / pi);
    }

    return e;
}
} // namespace

TEST (ResponseResampler, keepsTheMagnitudeOfEveryKindOfResponseWithoutAddingDelay)
{
    const struct
    {
        const char* kind;
        ResampledResponse::Method method;
        double phaseDegrees; // what the causal path moves the phase by (a shift of a microsecond or two)
    } kinds[] = {
        { "Dirac", ResampledResponse::Method::causal, 0.001 },
        { "minimum-phase", ResampledResponse::Method::causal, 15.0 },
        { "mixed-phase", ResampledResponse::Method::causal, 6.0 },
        { "linear-phase", ResampledResponse::Method::linearPhase, 0.001 },
    };

    const std::pair<double, double> rates[] = { { 44100.0, 48000.0 }, { 48000.0, 96000.0 }, { 96000.0, 48000.0 } };

    for (const auto& k : kinds)
    {
        for (const auto& rate : rates)
        {
            const double from = rate.first, to = rate.second;
            const auto what =
                std::string (k.kind) + " " + std::to_string ((int) from) + " -> " + std::to_string ((int) to);
            const auto original = response (k.kind, from);
            const auto resampled = resampleResponse (original, from, to);

            EXPECT_EQ (resampled.method, k.method) << what;
            ASSERT_EQ (resampled.taps.size(), (size_t) std::ceil (original.size() * to / from)) << what;

            const auto error = errorOf (original, from, resampled.taps, to);
            EXPECT_LT (error.magnitudeDb, 0.1) << what;
            EXPECT_LT (error.phaseDegrees, k.phaseDegrees) << what;

            // No delay added: the group delay at 1 kHz moves by less than 10 µs (a linear-phase resampler that kept
            // what it puts before the first tap would add milliseconds).
            const auto phaseAt = [&] (double hz)
            { return std::arg (dtft (resampled.taps, hz, to) / dtft (original, hz, from)); };
            const double addedDelay = -(phaseAt (1001.0) - phaseAt (1000.0)) / (2.0 * pi);
            EXPECT_LT (std::abs (addedDelay), 10.0e-6) << what;
        }
    }
}

TEST (ResponseResampler, aDiracStaysASingleTapOfTheSameGain)
{
    // The linear-phase resampler alone turns a Dirac of 0.5 at 44.1 kHz into 0.41 at 48 kHz, spread both ways.
    std::vector<float> dirac (441, 0.0f);
    dirac[0] = 0.5f;

    for (const double to : { 48000.0, 96000.0, 22050.0 })
    {
        const auto resampled = resampleResponse (dirac, 44100.0, to).taps;
        ASSERT_FALSE (resampled.empty());
        EXPECT_NEAR (resampled[0], 0.5f, 1.0e-6f) << to;

        for (size_t i = 1; i < resampled.size(); ++i)
            ASSERT_NEAR (resampled[i], 0.0f, 1.0e-6f) << to << " tap " << i;
    }
}

TEST (ResponseResampler, aBandLimitedResponseEqualsItsShapeSampledAtTheNewRate)
{
    // A low-pass response described by a smooth, band-limited function of time: sampled at 44.1 kHz, resampled to
    // 48 kHz, it must equal the same function sampled at 48 kHz (scaled by 44.1 / 48, so that the gain holds).
    const auto shape = [] (double seconds)
    {
        const double t = seconds - 0.004; // the peak 4 ms in: nothing rings before the first tap
        const double fc = 6000.0;         // well inside both rates' pass bands
        const double sinc = std::abs (t) < 1e-12 ? 1.0 : std::sin (2.0 * pi * fc * t) / (2.0 * pi * fc * t);
        return sinc * std::exp (-0.5 * std::pow (t / 0.0006, 2.0)); // a Gaussian window keeps it band-limited
    };

    const double from = 44100.0, to = 48000.0;
    std::vector<float> taps (441); // 10 ms

    for (size_t i = 0; i < taps.size(); ++i)
        taps[i] = (float) shape ((double) i / from);

    const auto resampled = resampleResponse (taps, from, to);
    ASSERT_EQ (resampled.taps.size(), 480u) << "the same 10 ms";
    EXPECT_EQ (resampled.method, ResampledResponse::Method::linearPhase);

    double worst = 0.0;

    for (size_t i = 0; i < resampled.taps.size(); ++i)
        worst = std::max (worst, std::abs (resampled.taps[i] - shape ((double) i / to) * from / to));

    // The resampler's very-high-quality setting is stated to 28 bits (4e-9 of full scale); the taps in and out are
    // floats, which round at 6e-8.
    EXPECT_LT (worst, 1.0e-7) << "largest difference from the response sampled at 48 kHz";

    EXPECT_EQ (resampleResponse (taps, from, from).taps, taps) << "the same rate changes nothing";
    EXPECT_TRUE (resampleResponse ({}, from, to).taps.empty());
    EXPECT_TRUE (resampleResponse (taps, 0.0, to).taps.empty());
}
