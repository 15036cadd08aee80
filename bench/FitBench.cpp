// What a fit of one channel costs one core: the editor's "Fit to target" and the command line's fit, through the
// processor, on a room exported at 1/48 octave and on one of 65 536 linearly spaced points.

#include "BenchSupport.h"

#include "dsp/TargetCurve.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
/** A room of five modes and dips with a ripple, at these frequencies. */
parvelin::Measurement room (const std::vector<double>& hz)
{
    parvelin::Measurement m;
    juce::Random random (11);

    for (const double f : hz)
    {
        double db = 80.0 + 0.8 * (random.nextDouble() - 0.5);

        for (const auto& [at, gain, width] : { std::array<double, 3> { 41.0, 10.0, 0.08 },
                                               { 66.0, -7.0, 0.06 },
                                               { 130.0, 8.0, 0.1 },
                                               { 240.0, -9.0, 0.05 },
                                               { 380.0, 5.0, 0.2 } })
            db += gain / (1.0 + std::pow (std::log2 (f / at) / width, 2.0));

        m.hz.push_back (f);
        m.db.push_back (db);
    }

    return m;
}

void BM_FitOneChannel (benchmark::State& state)
{
    std::vector<double> hz;

    if (state.range (0) == 0)
        for (double f = 10.0; f < 24000.0; f *= std::pow (2.0, 1.0 / 48.0))
            hz.push_back (f);
    else
        for (int i = 1; i <= 65536; ++i)
            hz.push_back (24000.0 * i / 65536.0);

    const auto measurement = room (hz);
    const auto target = *parvelin::TargetCurve::named ("tilt:-0.5,bass:4@100");
    ParvelinProcessor processor;
    processor.setLoadsInBackground (false);
    parvelin::bench::prepareEightChannels (processor);
    size_t bands = 0;

    for (auto _ : state)
    {
        const auto fit = processor.fitChannel (0, measurement, target, {});
        bands = fit.bands.size();
        benchmark::DoNotOptimize (fit.after.rmsDb);
    }

    state.counters["bands"] = (double) bands;
    state.counters["points"] = (double) hz.size();
}
} // namespace

BENCHMARK (BM_FitOneChannel)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond)->Iterations (3);
