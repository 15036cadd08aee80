#include "dsp/Convolver.h"

#include "dsp/FftPlans.h"

#include <algorithm>
#include <cmath>
#include <cassert>

namespace parvelin
{
namespace
{
int ceilDiv (int a, int b) noexcept
{
    return (a + b - 1) / b;
}

std::size_t ringSizeFor (int atLeast) noexcept
{
    std::size_t n = 256;

    while (n < (std::size_t) atLeast)
        n *= 2;

    return n;
}
} // namespace

struct Convolver::Level
{
    int size = 0;   // samples a partition
    int count = 0;  // partitions
    int offset = 0; // the first tap
    int phase = 0;  // samples after a block's end that it is computed
    FftPlans plans;
    std::vector<double> spectra; // each partition's transform, scaled for the inverse, (re, im) pairs
    std::vector<double> inputs;  // the last count input blocks' transforms, a ring
    std::vector<double> pending; // the output, a ring read (and cleared) as samples go out
    std::vector<double> partial; // the next block's products with every partition but the first, summed so far
    int partialDone = 0;         // partitions (after the first) in it
    int partialStep = 1;         // partitions to add at each sub-block while the next block comes in
    int newest = 0;

    // The long sizes take their inverse transform one sub-block after the forward one: the sum waits here.
    std::unique_ptr<fftw_complex, FftwFree> summed;
    std::int64_t inverseAt = -1, inverseFor = 0;
};

struct Convolver::Scratch
{
    std::unique_ptr<double, FftwFree> time;
    std::unique_ptr<fftw_complex, FftwFree> spectrum, sum;
};

Convolver::Convolver (const float* taps, int count, int stagger) : numTaps (std::max (0, count))
{
    assert (count <= 0 || taps != nullptr);
    assert (count <= maxImpulseTaps); // longer responses are refused before they get here
    stagger = std::clamp (stagger, 0, 15);
    head.assign ((size_t) std::min (numTaps, headLength), 0.0);

    for (size_t i = 0; i < head.size(); ++i)
        head[i] = (double) taps[i];

    recent.assign ((size_t) (2 * headLength - 1), 0.0);

    // The partitions: each size takes as many as the next size needs before it may start (twice its own size in),
    // or all that remain when that is not many more.
    int offset = headLength, size = headLength, largest = headLength;

    while (offset < numTaps)
    {
        const int remaining = ceilDiv (numTaps - offset, size);
        const int needed = ceilDiv (2 * 4 * size - offset, size);

        Level level;
        level.size = size;
        level.count = remaining <= needed + 8 ? remaining : needed;
        level.offset = offset;
        // Sixteen channels take turns over sixteen slots where a slot is a whole number of sub-blocks, over eight
        // below that.
        const int slots = size >= 64 * headLength ? 16 : 8;
        level.phase =
            size == headLength ? 0 : size / 2 + (size >= 16 * headLength ? (stagger % slots) * size / (2 * slots) : 0);
        level.plans = FftPlans::forSize (2 * size);
        levels.push_back (std::move (level));

        largest = size;
        offset += levels.back().count * size;
        size *= 4;
    }

    history.assign (ringSizeFor (4 * largest), 0.0);

    scratch = std::make_unique<Scratch>();
    scratch->time.reset (fftw_alloc_real ((size_t) (2 * largest)));
    scratch->spectrum.reset (fftw_alloc_complex ((size_t) largest + 1));
    scratch->sum.reset (fftw_alloc_complex ((size_t) largest + 1));

    for (auto& level : levels)
    {
        const auto bins = (size_t) level.size + 1;
        level.spectra.assign (bins * 2 * (size_t) level.count, 0.0);
        level.inputs.assign (bins * 2 * (size_t) level.count, 0.0);
        level.pending.assign (ringSizeFor (level.offset + level.size + 2 * headLength), 0.0);
        level.partial.assign (bins * 2, 0.0);

        if (level.size >= 16 * headLength)
            level.summed.reset (fftw_alloc_complex (bins));

        // The products with the older blocks are known before the new block is: they are summed a few at each
        // sub-block in between, so the sub-block that completes the block does only its transforms and one product.
        const int between = std::max (1, level.size / headLength - 1);
        level.partialStep = std::max (1, (level.count - 1 + between - 1) / between);

        // The inverse transform is unscaled: the partitions carry its 1 / 2P.
        const double scale = 1.0 / (2.0 * level.size);
        auto* time = scratch->time.get();

        for (int p = 0; p < level.count; ++p)
        {
            std::fill (time, time + 2 * level.size, 0.0);
            const int first = level.offset + p * level.size;
            const int last = std::min (numTaps, first + level.size);

            for (int t = first; t < last; ++t)
                time[t - first] = (double) taps[t] * scale;

            fftw_execute_dft_r2c (level.plans.forward, time, scratch->spectrum.get());
            std::copy_n (&scratch->spectrum.get()[0][0], 2 * bins, level.spectra.data() + 2 * bins * (size_t) p);
        }
    }
}

Convolver::~Convolver() = default;

void Convolver::reset() noexcept
{
    std::fill (recent.begin(), recent.end(), 0.0);
    std::fill (history.begin(), history.end(), 0.0);

    for (auto& level : levels)
    {
        std::fill (level.inputs.begin(), level.inputs.end(), 0.0);
        std::fill (level.pending.begin(), level.pending.end(), 0.0);
        std::fill (level.partial.begin(), level.partial.end(), 0.0);
        level.partialDone = 0;
        level.newest = 0;
        level.inverseAt = -1;
    }

    now = 0;
    fill = 0;
}

void Convolver::process (double* samples, int n, int stride) noexcept
{
    assert (n >= 0 && stride >= 1);

    if (numTaps == 0)
        return;

    const auto historyMask = history.size() - 1;
    const int headTaps = (int) head.size();
    double out[headLength];

    for (int k = 0; k < n;)
    {
        const int run = std::min (n - k, headLength - fill);
        double* x = recent.data() + (headLength - 1) + fill;

        for (int r = 0; r < run; ++r)
        {
            const double v = samples[(k + r) * stride];
            x[r] = v;
            history[(size_t) (now + r) & historyMask] = v;
            out[r] = 0.0;
        }

        // The partitions' output in a fixed order, whenever each was computed: the sum is the same whatever the
        // stagger and the block sizes.
        for (auto& level : levels)
        {
            const auto mask = level.pending.size() - 1;

            for (int r = 0; r < run; ++r)
            {
                auto& due = level.pending[(size_t) (now + r) & mask];
                out[r] += due;
                due = 0.0;
            }
        }

        // Tap by tap over the run: each output sums in the same order whatever the run's length.
        for (int t = 0; t < headTaps; ++t)
        {
            const double h = head[(size_t) t];
            const double* from = x - t;

            for (int r = 0; r < run; ++r)
                out[r] += h * from[r];
        }

        for (int r = 0; r < run; ++r)
            samples[(k + r) * stride] = out[r];

        k += run;
        fill += run;
        now += run;

        if (fill == headLength)
        {
            std::copy (recent.begin() + headLength, recent.end(), recent.begin());
            fill = 0;
            computeLevels();
        }
    }
}

void Convolver::computeLevels() noexcept
{
    for (auto& level : levels)
        if (level.inverseAt == now)
            runInverse (level, level.summed.get(), level.inverseFor);

    for (auto& level : levels)
    {
        const auto completedAt = now - level.phase;

        if (completedAt >= level.size && completedAt % level.size == 0)
            runLevel (level, completedAt);
        else
            addProducts (level, std::min (level.count - 1, level.partialDone + level.partialStep));
    }
}

void Convolver::addProducts (Level& level, int upTo) noexcept
{
    // Partition p meets the block p before the new one, whose transform is in slot newest - (p - 1).
    const auto bins = (size_t) level.size + 1;
    double* sum = level.partial.data();

    for (; level.partialDone < upTo; ++level.partialDone)
    {
        const int p = level.partialDone + 1;
        const int slot = (level.newest - (p - 1) + level.count) % level.count;
        const double* a = level.inputs.data() + 2 * bins * (size_t) slot;
        const double* b = level.spectra.data() + 2 * bins * (size_t) p;

        for (size_t i = 0; i < bins; ++i)
        {
            const double ar = a[2 * i], ai = a[2 * i + 1], br = b[2 * i], bi = b[2 * i + 1];
            sum[2 * i] += ar * br - ai * bi;
            sum[2 * i + 1] += ar * bi + ai * br;
        }
    }
}

void Convolver::runLevel (Level& level, std::int64_t completedAt) noexcept
{
    const int P = level.size;
    const auto bins = (size_t) P + 1;
    const auto historyMask = history.size() - 1;
    auto* time = scratch->time.get();
    auto* spectrum = &scratch->spectrum.get()[0][0];
    auto* summed = level.summed != nullptr ? level.summed.get() : scratch->sum.get();
    auto* sum = &summed[0][0];

    // Overlap-save: the block just completed after the one before it.
    for (int i = 0; i < 2 * P; ++i)
        time[i] = history[(size_t) (completedAt - 2 * P + i) & historyMask];

    fftw_execute_dft_r2c (level.plans.forward, time, scratch->spectrum.get());

    // The older blocks' products first (whatever of them is not summed yet), then the new block's with the first
    // partition: the same sum in the same order whenever its parts were computed.
    addProducts (level, level.count - 1);
    level.newest = (level.newest + 1) % level.count;
    std::copy_n (spectrum, 2 * bins, level.inputs.data() + 2 * bins * (size_t) level.newest);

    const double* older = level.partial.data();
    const double* b = level.spectra.data();

    for (size_t i = 0; i < bins; ++i)
    {
        const double ar = spectrum[2 * i], ai = spectrum[2 * i + 1], br = b[2 * i], bi = b[2 * i + 1];
        sum[2 * i] = older[2 * i] + (ar * br - ai * bi);
        sum[2 * i + 1] = older[2 * i + 1] + (ar * bi + ai * br);
    }

    std::fill (level.partial.begin(), level.partial.end(), 0.0);
    level.partialDone = 0;

    // A long size's result is due at least half its length later: its inverse waits for the next sub-block, so the
    // two transforms never fall in the same one.
    if (level.summed != nullptr)
    {
        level.inverseAt = now + headLength;
        level.inverseFor = completedAt;
        return;
    }

    runInverse (level, summed, completedAt);
}

void Convolver::runInverse (Level& level, fftw_complex* summed, std::int64_t completedAt) noexcept
{
    const int P = level.size;
    const auto pendingMask = level.pending.size() - 1;
    auto* time = scratch->time.get();
    fftw_execute_dft_c2r (level.plans.inverse, summed, time);
    level.inverseAt = -1;

    // The second half is the block's linear convolution with each partition, due from offset - P after its end.
    const auto due = completedAt - P + level.offset;

    for (int i = 0; i < P; ++i)
        level.pending[(size_t) (due + i) & pendingMask] += time[P + i];
}

double ImpulseMagnitude::levelDb (double hz) const noexcept
{
    if (db.size() < 2 || ! (hz < highHz))
        return -120.0;

    const double at = std::max (0.0, std::log (hz / lowHz) / std::log (highHz / lowHz)) * (double) (db.size() - 1);
    const auto i = std::min ((size_t) at, db.size() - 2);
    const double t = std::min (1.0, at - (double) i);
    return (double) db[i] + ((double) db[i + 1] - (double) db[i]) * t;
}

ImpulseMagnitude ImpulseMagnitude::of (const float* taps, int numTaps, double sampleRate)
{
    ImpulseMagnitude m;

    if (numTaps <= 0 || ! (sampleRate > 20.0))
        return m;

    // A transform fine enough for a tenth of an octave at 10 Hz, and long enough for every tap.
    int size = 1;

    while (size < numTaps || (double) size < sampleRate)
        size *= 2;

    const auto plans = FftPlans::forSize (size);
    std::unique_ptr<double, FftwFree> time (fftw_alloc_real ((size_t) size));
    std::unique_ptr<fftw_complex, FftwFree> spectrum (fftw_alloc_complex ((size_t) size / 2 + 1));
    std::fill (time.get(), time.get() + size, 0.0);

    for (int i = 0; i < numTaps; ++i)
        time.get()[i] = (double) taps[i];

    fftw_execute_dft_r2c (plans.forward, time.get(), spectrum.get());

    constexpr int points = 1024;
    m.highHz = sampleRate / 2.0;
    m.db.resize (points);

    for (int k = 0; k < points; ++k)
    {
        const double hz = m.lowHz * std::pow (m.highHz / m.lowHz, (double) k / (points - 1));
        const double bin = std::min (hz / sampleRate * size, (double) size / 2);
        const auto i = std::min ((int) bin, size / 2 - 1);
        const double t = bin - i;
        const auto power = [&] (int b)
        { return spectrum.get()[b][0] * spectrum.get()[b][0] + spectrum.get()[b][1] * spectrum.get()[b][1]; };
        const double p = power (i) + (power (i + 1) - power (i)) * t;
        m.db[(size_t) k] = (float) (10.0 * std::log10 (std::max (p, 1.0e-12)));
    }

    return m;
}

} // namespace parvelin
