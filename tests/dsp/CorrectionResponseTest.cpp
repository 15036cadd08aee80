#include "dsp/CorrectionResponse.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <utility>
#include <random>
#include <vector>

using namespace parvelin;

namespace
{
constexpr double pi = 3.141592653589793238462643383279502884;
constexpr double rate = 48000.0;

using Complex = std::complex<double>;

/** The transform of a sequence at a frequency, summed directly. */
Complex dft (const std::vector<double>& h, double hz)
{
    Complex sum = 0.0;

    for (size_t n = 0; n < h.size(); ++n)
        sum += h[n] * std::polar (1.0, -2.0 * pi * hz * (double) n / rate);

    return sum;
}

/** A sequence's group delay at a frequency in seconds: the weighted transform over the transform, directly. */
double dftGroupDelay (const std::vector<double>& h, double hz)
{
    Complex weighted = 0.0;

    for (size_t n = 0; n < h.size(); ++n)
        weighted += (double) n * h[n] * std::polar (1.0, -2.0 * pi * hz * (double) n / rate);

    return (weighted / dft (h, hz)).real() / rate;
}

/** The angle between two responses, in degrees. */
double degreesBetween (Complex a, Complex b)
{
    return std::abs (std::arg (a * std::conj (b))) * 180.0 / pi;
}

/** The impulse response of a chain's delay, sections and gain, run sample by sample as written on paper. */
std::vector<double> directImpulse (const CorrectionChain& c, int n)
{
    std::vector<double> x ((size_t) n, 0.0);
    x[(size_t) c.delaySamples] = c.gain;

    for (const auto& s : c.sections)
    {
        std::vector<double> y ((size_t) n, 0.0);

        for (int i = 0; i < n; ++i)
        {
            const auto at = [&] (const std::vector<double>& v, int k) { return k >= 0 ? v[(size_t) k] : 0.0; };
            y[(size_t) i] = s.b0 * at (x, i) + s.b1 * at (x, i - 1) + s.b2 * at (x, i - 2) - s.a1 * at (y, i - 1)
                            - s.a2 * at (y, i - 2);
        }

        x = y;
    }

    return x;
}

const std::vector<double> probes { 20.0, 47.0, 100.0, 333.0, 1000.0, 2500.0, 7000.0, 15000.0, 20000.0 };
} // namespace

TEST (CorrectionResponse, aDelayAnInversionAndSectionsReadAsTheirDirectTransform)
{
    struct Case
    {
        const char* what;
        int delay;
        double gain;
        std::vector<FilterSpec> bands;
    };

    const std::vector<Case> cases {
        { "a pure delay", 96, 1.0, {} },
        { "an inverted polarity", 0, -1.0, {} },
        { "a trim with a delay", 7, 0.5, {} },
        { "all-pass sections", 0, 1.0, { { FilterType::allPass, 80.0, 0.0, 2.0 }, { FilterType::allPass1, 900.0 } } },
        { "EQ, all-pass, delay and an inversion",
          48,
          -0.8,
          { { FilterType::peaking, 60.0, -8.0, 4.0 },
            { FilterType::highShelf, 3000.0, 3.0 },
            { FilterType::highPass, 25.0, 0.0, 0.7 },
            { FilterType::allPass, 200.0, 0.0, 0.9 } } },
    };

    for (const auto& c : cases)
    {
        CorrectionChain chain;
        chain.sampleRate = rate;
        chain.delaySamples = c.delay;
        chain.gain = c.gain;

        for (const auto& band : c.bands)
            chain.sections.push_back (calculate (band, rate));

        // Long enough that every section has died away to nothing.
        const auto h = directImpulse (chain, 1 << 15);

        for (const double hz : probes)
        {
            const auto expected = dft (h, hz), got = chain.at (hz);
            EXPECT_NEAR (20.0 * std::log10 (std::abs (got)), 20.0 * std::log10 (std::abs (expected)), 1.0e-6)
                << c.what << " at " << hz << " Hz";
            EXPECT_LT (degreesBetween (got, expected), 1.0e-4) << c.what << " at " << hz << " Hz";
            EXPECT_NEAR (chain.groupDelayAt (hz), dftGroupDelay (h, hz), 1.0e-7) << c.what << " at " << hz << " Hz";
        }

        const auto computed = chain.impulseResponse (4096);

        for (int i = 0; i < 4096; ++i)
            ASSERT_NEAR (computed[(size_t) i], h[(size_t) i], 1.0e-12) << c.what << " at sample " << i;
    }
}

TEST (CorrectionResponse, aPureDelayAndAnInversionHaveTheirTextbookPhase)
{
    CorrectionChain chain;
    chain.delaySamples = 48; // 1 ms
    chain.gain = -1.0;

    for (const double hz : probes)
    {
        // An inversion turns by half a cycle; a millisecond turns by hz / 1000 cycles.
        const double expected = pi - 2.0 * pi * hz * 0.001;
        EXPECT_LT (degreesBetween (chain.at (hz), std::polar (1.0, expected)), 1.0e-9) << hz;
        EXPECT_DOUBLE_EQ (chain.groupDelayAt (hz), 0.001);
    }
}

TEST (CorrectionResponse, anImpulseResponseReadsAsItsTransformWithItsDelay)
{
    // A linear-phase low-pass delaying by 2000 samples, and a decaying, minimum-phase-like response with its peak
    // near the start: the two forms users bring.
    std::vector<float> linear (4001);

    for (int i = 0; i < 4001; ++i)
    {
        const double t = i - 2000.0, fc = 0.2;
        const double sinc = t == 0.0 ? 2.0 * fc : std::sin (2.0 * pi * fc * t) / (pi * t);
        linear[(size_t) i] =
            (float) (sinc * (0.42 - 0.5 * std::cos (2.0 * pi * i / 4000.0) + 0.08 * std::cos (4.0 * pi * i / 4000.0)));
    }

    std::vector<float> decaying (6000);
    // Normal noise by the polar method over the engine's raw output, as libstdc++ draws it, written out so that every
    // standard library gives these samples (their distributions differ; the tolerances below hold for this noise).
    std::mt19937 gen (5);
    const auto uniform = [&gen] { return std::min ((float) gen() / 4294967296.0f, 0x1.fffffep-1f); };
    float spare = 0.0f;
    bool hasSpare = false;
    const auto normal = [&]
    {
        if (std::exchange (hasSpare, false))
            return spare;

        float x, y, r2;

        do
        {
            x = 2.0f * uniform() - 1.0f;
            y = 2.0f * uniform() - 1.0f;
            r2 = x * x + y * y;
        } while (r2 > 1.0f || r2 == 0.0f);

        const float mult = std::sqrt (-2.0f * std::log (r2) / r2);
        spare = x * mult;
        hasSpare = true;
        return y * mult;
    };

    decaying[3] = 1.0f;

    for (size_t i = 4; i < decaying.size(); ++i)
        decaying[i] = normal() * 0.05f * std::exp (-(float) i / 600.0f);

    for (const auto* taps : { &linear, &decaying })
    {
        CorrectionChain chain;
        chain.sampleRate = rate;
        chain.delaySamples = 10;
        chain.sections.push_back (calculate ({ FilterType::peaking, 120.0, -6.0, 3.0 }, rate));
        chain.response = PlayingResponse::of (*taps, rate);

        std::vector<double> h ((size_t) 1 << 14, 0.0);
        const auto sectionsOnly = directImpulse (chain, 1 << 14);

        for (size_t i = 0; i < h.size(); ++i)
            for (size_t t = 0; t < taps->size() && t <= i; ++t)
                h[i] += sectionsOnly[i - t] * (double) (*taps)[t];

        for (const double hz : probes)
        {
            const auto expected = dft (h, hz);

            if (std::abs (expected) < 1.0e-3) // deep in a stop band: no phase to speak of
                continue;

            // Summed exactly, as the command line prints it; read from the grid, as the views draw it.
            const auto exact = chain.at (hz, true), drawn = chain.at (hz);
            EXPECT_NEAR (20.0 * std::log10 (std::abs (exact)), 20.0 * std::log10 (std::abs (expected)), 1.0e-6) << hz;
            EXPECT_LT (degreesBetween (exact, expected), 1.0e-4) << hz;
            EXPECT_NEAR (chain.groupDelayAt (hz, true), dftGroupDelay (h, hz), 1.0e-8) << hz;

            EXPECT_NEAR (20.0 * std::log10 (std::abs (drawn)), 20.0 * std::log10 (std::abs (expected)), 0.05) << hz;
            EXPECT_LT (degreesBetween (drawn, expected), 0.5) << hz;
            // The noise's group delay swings by milliseconds within a few hertz: drawn, it is read within half of one.
            EXPECT_NEAR (chain.groupDelayAt (hz), dftGroupDelay (h, hz), taps == &linear ? 2.0e-5 : 5.0e-4) << hz;
        }

        const auto computed = chain.impulseResponse (1 << 14);

        for (size_t i = 0; i < h.size(); ++i)
            ASSERT_NEAR (computed[i], h[i], 1.0e-9) << "sample " << i;
    }
}
