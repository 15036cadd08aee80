// The band fit against a reference of its own on rooms it was never tuned on: a bounded least-squares fit that, like
// the usual hand method, puts each new band where the deviation is largest and then tunes every band together
// (Levenberg-Marquardt on the residuals, each step held inside the bounds).

#include "ProcessorFixtures.h"

#include "dsp/CorrectionResponse.h"
#include "plugin/Aim.h"
#include "plugin/BandFit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace parvelin;

namespace
{
/** A room of modes and dips, with a ripple a fixed seed draws, on a 1/48-octave grid from 10 Hz to 24 kHz. */
Measurement heldOutRoom (std::vector<std::array<double, 3>> resonances, unsigned seed)
{
    Measurement m;
    std::mt19937 random (seed);
    std::normal_distribution<double> ripple (0.0, 0.6);

    for (double f = 10.0; f < 24000.0; f *= std::pow (2.0, 1.0 / 48.0))
    {
        double db = 80.0 + (f < 30.0 ? 12.0 * std::log2 (f / 30.0) : 0.0) + ripple (random);

        for (const auto& [hz, gain, width] : resonances)
            db += gain / (1.0 + std::pow (std::log2 (f / hz) / width, 2.0));

        m.hz.push_back (f);
        m.db.push_back (db);
    }

    return m;
}

/** What both fits are judged by: the deviation of the room with these bands, as the command line figures it. */
Deviation judged (const FitRequest& r, const std::vector<FilterSpec>& bands)
{
    CorrectionChain chain;
    chain.sampleRate = r.sampleRate;

    for (const auto& b : bands)
        chain.sections.push_back (calculate (b, r.sampleRate));

    chain.eqCount = (int) bands.size();
    return deviationOf (chain, r.measurement, r.target, r.smoothing, r.fromHz, r.toHz);
}

/** The reference: greedy placement, then a bounded Levenberg-Marquardt over every band, three numbers each (log fc,
    gain, log Q); a band is added while it improves the RMS by 0.02 dB. */
std::vector<FilterSpec> referenceFit (const FitRequest& r)
{
    std::vector<double> hz, base;

    for (double f = std::max (r.measurement.hz.front(), r.fromHz / 2.0); f <= r.toHz * 2.0;
         f *= std::pow (2.0, 1.0 / 96.0))
    {
        hz.push_back (f);
        base.push_back (r.measurement.dbAt (f));
    }

    std::vector<size_t> inside;

    for (size_t i = 0; i < hz.size(); ++i)
        if (hz[i] >= r.fromHz && hz[i] <= r.toHz)
            inside.push_back (i);

    const auto bandOf = [] (const double* x) {
        return FilterSpec { FilterType::peaking, std::exp (x[0]), x[1], std::exp (x[2]), true };
    };

    // The residuals: the smoothed prediction less the target, their mean over the range taken off (the levelling).
    const auto residuals = [&] (const std::vector<double>& x)
    {
        auto total = base;

        for (size_t b = 0; b < x.size() / 3; ++b)
        {
            const auto c = calculate (bandOf (&x[3 * b]), r.sampleRate);

            for (size_t i = 0; i < hz.size(); ++i)
                total[i] += levelDb (&c, 1, hz[i], r.sampleRate);
        }

        const auto smoothed = Measurement::smoothed (hz, total, r.smoothing.octaves, r.smoothing.variable);
        std::vector<double> e;

        for (const auto i : inside)
            e.push_back (smoothed[i] - r.target.dbAt (hz[i]));

        double mean = 0.0;
        for (const double v : e)
            mean += v / (double) e.size();
        for (double& v : e)
            v -= mean;

        return e;
    };

    const auto rms = [] (const std::vector<double>& e)
    {
        double s = 0.0;
        for (const double v : e)
            s += v * v;
        return std::sqrt (s / (double) e.size());
    };

    std::vector<double> x, low, high;
    double best = rms (residuals (x));

    while ((int) (x.size() / 3) < r.maxBands)
    {
        auto e = residuals (x);
        size_t worst = 0;

        for (size_t k = 0; k < e.size(); ++k)
            if (std::abs (e[k]) > std::abs (e[worst]))
                worst = k;

        auto tried = x, lo = low, hi = high;
        lo.insert (lo.end(), { std::log (r.fromHz), -20.0, std::log (0.5) });
        hi.insert (hi.end(), { std::log (r.toHz), r.maxBoostDb, std::log (16.0) });
        tried.insert (tried.end(),
                      { std::log (hz[inside[worst]]), std::clamp (-e[worst], -20.0, r.maxBoostDb), std::log (4.0) });

        const size_t n = tried.size();
        double lambda = 1.0e-2;
        e = residuals (tried);
        double cost = rms (e);

        for (int iteration = 0; iteration < 40; ++iteration)
        {
            // The Jacobian by forward differences.
            std::vector<std::vector<double>> J (e.size(), std::vector<double> (n));

            for (size_t j = 0; j < n; ++j)
            {
                auto step = tried;
                const double h = 1.0e-4 * (j % 3 == 1 ? 10.0 : 1.0);
                step[j] += h;
                const auto moved = residuals (step);

                for (size_t i = 0; i < e.size(); ++i)
                    J[i][j] = (moved[i] - e[i]) / h;
            }

            // (JᵀJ + λ diag JᵀJ) δ = -Jᵀe, by Gaussian elimination.
            std::vector<std::vector<double>> A (n, std::vector<double> (n + 1, 0.0));

            for (size_t a = 0; a < n; ++a)
            {
                for (size_t b = 0; b < n; ++b)
                    for (size_t i = 0; i < e.size(); ++i)
                        A[a][b] += J[i][a] * J[i][b];

                for (size_t i = 0; i < e.size(); ++i)
                    A[a][n] -= J[i][a] * e[i];
            }

            for (size_t a = 0; a < n; ++a)
                A[a][a] *= 1.0 + lambda;

            for (size_t c = 0; c < n; ++c)
            {
                size_t pivot = c;
                for (size_t k = c + 1; k < n; ++k)
                    if (std::abs (A[k][c]) > std::abs (A[pivot][c]))
                        pivot = k;
                std::swap (A[c], A[pivot]);

                if (std::abs (A[c][c]) < 1.0e-300)
                    continue;

                for (size_t k = c + 1; k < n; ++k)
                {
                    const double f = A[k][c] / A[c][c];
                    for (size_t j = c; j <= n; ++j)
                        A[k][j] -= f * A[c][j];
                }
            }

            std::vector<double> delta (n, 0.0);

            for (size_t c = n; c-- > 0;)
            {
                double s = A[c][n];
                for (size_t j = c + 1; j < n; ++j)
                    s -= A[c][j] * delta[j];
                delta[c] = std::abs (A[c][c]) < 1.0e-300 ? 0.0 : s / A[c][c];
            }

            auto next = tried;
            for (size_t j = 0; j < n; ++j)
                next[j] = std::clamp (next[j] + delta[j], lo[j], hi[j]);

            const auto nextE = residuals (next);
            const double nextCost = rms (nextE);

            if (nextCost < cost)
            {
                const bool settled = cost - nextCost < 1.0e-6;
                tried = next;
                e = nextE;
                cost = nextCost;
                lambda = std::max (1.0e-6, lambda / 3.0);

                if (settled)
                    break;
            }
            else
            {
                lambda *= 4.0;
            }
        }

        if (! (cost < best - 0.02))
            break;

        best = cost;
        x = tried;
        low = lo;
        high = hi;
    }

    std::vector<FilterSpec> bands;

    for (size_t b = 0; b < x.size() / 3; ++b)
        bands.push_back (bandOf (&x[3 * b]));

    return bands;
}
} // namespace

TEST (BandFit, onHeldOutRoomsComesAsCloseAsAGreedyBoundedLeastSquaresReference)
{
    const std::vector<std::pair<Measurement, TargetCurve>> rooms {
        { heldOutRoom ({ { 38.0, 11.0, 0.08 },
                         { 71.0, 6.0, 0.10 },
                         { 93.0, -8.0, 0.06 },
                         { 155.0, 7.0, 0.12 },
                         { 310.0, -5.0, 0.2 } },
                       1),
          *TargetCurve::named ("tilt:-0.5,bass:5@120") },
        { heldOutRoom ({ { 27.0, -6.0, 0.2 },
                         { 52.0, 13.0, 0.05 },
                         { 118.0, 9.0, 0.07 },
                         { 204.0, -10.0, 0.05 },
                         { 420.0, 4.0, 0.3 } },
                       2),
          TargetCurve::flat() },
    };

    for (size_t k = 0; k < rooms.size(); ++k)
    {
        FitRequest r;
        r.measurement = rooms[k].first;
        r.restDb = [] (double) { return 0.0; };
        r.target = rooms[k].second;
        r.smoothing = { 1.0 / 12.0, false };

        // Through the processor, as the editor's "Fit to target" and `parvelin fit` fit, on a channel of nothing else.
        auto p = parvelin::test::makeProcessor();
        const auto before = judged (r, {});
        const auto fittedBands = p->fitChannel (0, r.measurement, r.target, { r.smoothing, r.fromHz, r.toHz }).bands;
        const auto referenceBands = referenceFit (r);
        const auto fitted = judged (r, fittedBands);
        const auto reference = judged (r, referenceBands);
        std::printf ("room %zu: %.2f dB RMS; fit %.3f dB RMS (largest %.2f, %zu bands), reference %.3f dB RMS "
                     "(largest %.2f, %zu bands)\n",
                     k + 1, before.rmsDb, fitted.rmsDb, fitted.maxDb, fittedBands.size(), reference.rmsDb,
                     reference.maxDb, referenceBands.size());

        EXPECT_LT (fitted.rmsDb, 0.3 * before.rmsDb) << k;
        EXPECT_LE (fitted.rmsDb, reference.rmsDb + 0.005) << "room " << k + 1;
    }
}
