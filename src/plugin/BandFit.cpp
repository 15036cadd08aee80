#include "plugin/BandFit.h"

#include "formats/RewParser.h"
#include "plugin/Aim.h"

#include <nlopt.h>

#include <algorithm>
#include <cmath>

namespace parvelin
{
namespace
{
constexpr int maxFitBands = 32;

/** The measurement and the rest of the correction on a 1/96-octave grid an octave past the range each way (power
    read between the file's points as the smoothing reads it), where the bands are tried. */
struct Problem
{
    const FitRequest& request;
    std::vector<double> hz, baseDb; // measurement plus the rest of the correction

    explicit Problem (const FitRequest& r) : request (r)
    {
        const auto& m = r.measurement;
        const double low = std::max (m.hz.front(), r.fromHz / 2.0), high = std::min (m.hz.back(), r.toHz * 2.0);

        for (double f = low; f <= high * 1.0000001; f *= std::pow (2.0, 1.0 / 96.0))
        {
            hz.push_back (f);
            baseDb.push_back (m.dbAt (f) + r.restDb (f));
        }
    }

    static FilterSpec band (const double* x)
    {
        return { FilterType::peaking, std::exp (x[0]), x[1], std::exp (x[2]), true };
    }

    /** The smoothed prediction with these bands, three numbers each (log fc, gain, log Q). */
    std::vector<double> smoothedWith (const double* x, int bands) const
    {
        auto total = baseDb;
        BiquadCoeffs sections[maxFitBands];

        for (int b = 0; b < bands; ++b)
            sections[b] = calculate (band (x + 3 * b), request.sampleRate);

        // Every band at once at each point: the angle's cosine and sine once, not once a band.
        if (bands > 0)
            for (size_t i = 0; i < hz.size(); ++i)
                total[i] += levelDb (sections, bands, hz[i], request.sampleRate);

        return Measurement::smoothed (hz, total, request.smoothing.octaves, request.smoothing.variable);
    }

    /** The RMS deviation from the levelled target with these bands. */
    double rms (const double* x, int bands) const
    {
        return deviationFrom (request.target, hz, smoothedWith (x, bands), request.fromHz, request.toHz).rmsDb;
    }

    /** Where the smoothed prediction with these bands lies furthest from the levelled target, and by how much. */
    /** Passed over: the points within a sixth of an octave of where a band was tried and did not help. */
    std::pair<double, double> worst (const double* x, int bands, const std::vector<double>& passedOver) const
    {
        const auto smoothed = smoothedWith (x, bands);
        const double offset = request.target.offsetOnto (hz, smoothed, request.fromHz, request.toHz);
        double at = hz.front(), by = 0.0;
        const auto near = [&] (double f)
        {
            return std::any_of (passedOver.begin(), passedOver.end(),
                                [f] (double p) { return std::abs (std::log2 (f / p)) < 1.0 / 6.0; });
        };

        for (size_t i = 0; i < hz.size(); ++i)
            if (hz[i] >= request.fromHz && hz[i] <= request.toHz && ! near (hz[i]))
            {
                const double e = smoothed[i] - (request.target.dbAt (hz[i]) + offset);

                if (std::abs (e) > std::abs (by))
                {
                    at = hz[i];
                    by = e;
                }
            }

        return { at, by };
    }
};

struct Tuning
{
    const Problem* problem;
    int bands;
};

double objective (unsigned, const double* x, double*, void* data)
{
    const auto& t = *static_cast<const Tuning*> (data);
    return t.problem->rms (x, t.bands);
}
/** Tunes every band together inside the bounds (NLopt's BOBYQA), from x; returns the RMS it reached. */
double tune (const Problem& problem, std::vector<double>& x, std::vector<double>& low, std::vector<double>& high,
             int evaluations)
{
    const int bands = (int) x.size() / 3;
    Tuning tuning { &problem, bands };
    auto* opt = nlopt_create (NLOPT_LN_BOBYQA, (unsigned) x.size());
    nlopt_set_lower_bounds (opt, low.data());
    nlopt_set_upper_bounds (opt, high.data());
    nlopt_set_min_objective (opt, objective, &tuning);
    nlopt_set_maxeval (opt, evaluations);
    nlopt_set_xtol_rel (opt, 1.0e-5);

    // First steps of a fraction of an octave, a couple of dB and a third of Q's range.
    std::vector<double> steps;

    for (int b = 0; b < bands; ++b)
        steps.insert (steps.end(), { 0.05, 1.0, 0.3 });

    nlopt_set_initial_step (opt, steps.data());
    double value = problem.rms (x.data(), bands);
    const auto start = x;

    if (nlopt_optimize (opt, x.data(), &value) < 0)
    {
        x = start;
        value = problem.rms (x.data(), bands);
    }

    nlopt_destroy (opt);
    return value;
}
} // namespace

std::vector<FilterSpec> fitBands (const FitRequest& request)
{
    if (request.measurement.size() < 2 || ! (request.toHz > request.fromHz))
        return {};

    const Problem problem (request);

    if (problem.hz.size() < 4)
        return {};

    std::vector<double> x, lower, upper;
    double best = problem.rms (x.data(), 0);
    int bands = 0;

    std::vector<double> passedOver;

    // A band that does not help where the deviation is largest is tried at the next worst place, three times at most.
    while (bands < std::min (request.maxBands, maxFitBands) && passedOver.size() < 3)
    {
        // The next band where the deviation is largest, against it.
        const auto [at, by] = problem.worst (x.data(), bands, passedOver);
        auto tried = x;
        tried.insert (tried.end(), { std::log (at), std::clamp (-by, -20.0, request.maxBoostDb), std::log (4.0) });
        auto low = lower, high = upper;
        low.insert (low.end(), { std::log (request.fromHz), -20.0, std::log (0.5) });
        high.insert (high.end(), { std::log (request.toHz), request.maxBoostDb, std::log (16.0) });

        for (size_t i = 0; i < tried.size(); ++i)
            tried[i] = std::clamp (tried[i], low[i], high[i]);

        const double value = tune (problem, tried, low, high, 400 + 150 * bands);

        if (! (value < best - 0.02))
        {
            passedOver.push_back (at);
            continue;
        }

        passedOver.clear();
        best = value;
        x = tried;
        lower = low;
        upper = high;
        ++bands;
    }

    // Every band tuned together once more, for longer: the greedy steps each stop early.
    if (bands > 0)
        tune (problem, x, lower, upper, 4000);

    std::vector<FilterSpec> result;

    for (int b = 0; b < bands; ++b)
    {
        auto spec = Problem::band (x.data() + 3 * b);
        // As REW writes them: a tenth of a hertz and of a dB, a thousandth of Q.
        spec.fc = std::round (spec.fc * 10.0) / 10.0;
        spec.gain = std::round (spec.gain * 10.0) / 10.0;
        spec.q = std::round (spec.q * 1000.0) / 1000.0;
        result.push_back (spec);
    }

    std::sort (result.begin(), result.end(), [] (const auto& a, const auto& b) { return a.fc < b.fc; });

    // Each number as a REW file's reader takes it back, to the last bit: the bands a user exports are the bands
    // that play.
    auto read = rew::parse (rewFilterFile (result, {}));
    return read.filters.size() == result.size() ? read.filters : result;
}

} // namespace parvelin
