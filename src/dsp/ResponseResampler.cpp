#include "dsp/ResponseResampler.h"

#include "dsp/FftPlans.h"

#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <memory>
#include <numeric>

namespace parvelin
{
namespace
{
using Complex = std::complex<double>;

/** A rate ratio as the smallest whole numbers from : to, or none when a rate is not whole or the numbers are too
    large for a transform of reasonable size. */
struct Ratio
{
    std::int64_t from = 0, to = 0;

    bool valid() const noexcept { return from > 0 && to > 0; }
};

Ratio ratioOf (double fromRate, double toRate)
{
    const auto a = (std::int64_t) fromRate, b = (std::int64_t) toRate;

    if ((double) a != fromRate || (double) b != toRate || a <= 0 || b <= 0)
        return {};

    const auto g = std::gcd (a, b);
    constexpr std::int64_t largest = 1 << 14; // 44.1 to 48 kHz is 147 : 160

    if (a / g > largest || b / g > largest)
        return {};

    return { a / g, b / g };
}

/** The SoX resampler's linear-phase conversion of the taps after pad zeros, scaled so that the filter keeps its gain;
    empty when it refuses. */
std::vector<double> soxLinearPhase (const std::vector<float>& taps, std::int64_t pad, double fromRate, double toRate)
{
    std::vector<double> in ((size_t) pad, 0.0);
    in.insert (in.end(), taps.begin(), taps.end());
    std::vector<double> out ((size_t) std::ceil ((double) in.size() * toRate / fromRate));
    size_t written = 0;
    const auto io = soxr_io_spec (SOXR_FLOAT64_I, SOXR_FLOAT64_I);
    const auto quality = soxr_quality_spec (SOXR_VHQ, SOXR_LINEAR_PHASE);

    // One thread: the library's OpenMP pool would outlive a plug-in binary a host unloads.
    const auto runtime = soxr_runtime_spec (1);

    if (soxr_oneshot (fromRate, toRate, 1, in.data(), in.size(), nullptr, out.data(), out.size(), &written, &io,
                      &quality, &runtime)
        != nullptr)
        return {};

    out.resize (written);
    const double scale = fromRate / toRate;

    for (auto& v : out)
        v *= scale;

    return out;
}

/** Real transforms of one size over arrays of their own. */
struct Transform
{
    explicit Transform (std::int64_t n)
        : size (n), plans (FftPlans::forSize ((int) n)), time (fftw_alloc_real ((size_t) n)),
          spectrum (fftw_alloc_complex ((size_t) n / 2 + 1))
    {
    }

    Complex* bins() noexcept { return reinterpret_cast<Complex*> (spectrum.get()); }
    void forward() noexcept { fftw_execute_dft_r2c (plans.forward, time.get(), spectrum.get()); }
    void inverse() noexcept { fftw_execute_dft_c2r (plans.inverse, spectrum.get(), time.get()); } // times size

    std::int64_t size;
    FftPlans plans;
    std::unique_ptr<double, FftwFree> time;
    std::unique_ptr<fftw_complex, FftwFree> spectrum;
};

/** The causal path: see the header. */
std::vector<float> causalResample (const std::vector<float>& taps, Ratio ratio, double fromRate, double toRate)
{
    const auto length = (std::int64_t) taps.size();
    const auto outLength = (std::int64_t) std::ceil ((double) length * toRate / fromRate);

    // Grids whose bins fall on the same frequencies at both rates, long enough that the response and its
    // correction neither wrap round.
    std::int64_t m = 1;

    while (ratio.from * m < 2 * length || ratio.to * m < 2 * outLength)
        m *= 2;

    Transform original (ratio.from * m), result (ratio.to * m), correction (ratio.to * m);
    const auto n1 = original.size, n2 = result.size;

    std::fill (original.time.get(), original.time.get() + n1, 0.0);
    std::copy (taps.begin(), taps.end(), original.time.get());
    original.forward();

    // The spectrum on the new grid: held at the old band's edge above it, cut at the new one's (the bin there real).
    const auto* h = original.bins();
    auto* y = result.bins();

    for (std::int64_t k = 0; k <= n2 / 2; ++k)
        y[k] = h[std::min (k, n1 / 2)];

    if (n2 / 2 <= n1 / 2)
        y[n2 / 2] = Complex (y[n2 / 2].real(), 0.0);

    const std::vector<Complex> wanted (y, y + n2 / 2 + 1);
    result.inverse();

    auto* t = result.time.get();

    for (std::int64_t i = 0; i < n2; ++i)
        t[i] = i < outLength ? t[i] / (double) n2 : 0.0;

    // What the cut took from the magnitude, as a minimum-phase filter: the real cepstrum of the magnitude ratio,
    // folded onto positive time. The ratio counts up to 0.455 of the lower rate and fades to none at its half.
    result.forward();
    const auto band = (std::int64_t) std::floor (0.455 * std::min (fromRate, toRate) / toRate * (double) n2);
    const auto edge =
        std::min (n2 / 2, (std::int64_t) std::floor (0.5 * std::min (fromRate, toRate) / toRate * (double) n2));
    double peak = 0.0;

    for (std::int64_t k = 0; k <= band; ++k)
        peak = std::max (peak, std::abs (wanted[(size_t) k]));

    const double floor = std::max (peak * 1.0e-5, 1.0e-300); // below this the ratio is noise
    auto* c = correction.bins();

    for (std::int64_t k = 0; k <= n2 / 2; ++k)
    {
        double logRatio = 0.0;

        if (k <= edge)
        {
            const double weight = k <= band ? 1.0
                                            : 0.5
                                                  + 0.5
                                                        * std::cos (M_PI * (double) (k - band)
                                                                    / (double) std::max<std::int64_t> (1, edge - band));
            logRatio = weight * std::log ((std::abs (wanted[(size_t) k]) + floor) / (std::abs (y[k]) + floor));
        }

        c[k] = Complex (logRatio, 0.0);
    }

    correction.inverse();
    auto* cepstrum = correction.time.get();

    for (std::int64_t i = 0; i < n2; ++i)
    {
        const double v = cepstrum[i] / (double) n2;
        cepstrum[i] = (i == 0 || i == n2 / 2) ? v : (i < n2 / 2 ? 2.0 * v : 0.0);
    }

    correction.forward();

    for (std::int64_t k = 0; k <= n2 / 2; ++k)
        y[k] *= std::exp (c[k]);

    result.inverse();

    std::vector<float> out ((size_t) outLength);

    for (std::int64_t i = 0; i < outLength; ++i)
        out[(size_t) i] = (float) (t[i] / (double) n2);

    return out;
}
} // namespace

ResampledResponse resampleResponse (const std::vector<float>& taps, double fromRate, double toRate)
{
    if (fromRate == toRate)
        return { taps, ResampledResponse::Method::none };

    if (! (fromRate > 0.0 && toRate > 0.0 && std::isfinite (fromRate) && std::isfinite (toRate)) || taps.empty())
        return { {}, ResampledResponse::Method::linearPhase };

    const auto outLength = (size_t) std::ceil ((double) taps.size() * toRate / fromRate);
    const auto ratio = ratioOf (fromRate, toRate);

    if (ratio.valid())
    {
        // What the linear-phase filter would put before the first tap, found from the response's start (the filter
        // reaches a few hundred samples at most) behind silence a whole number of samples long at both rates:
        // nothing to speak of (-120 dB of the response's energy) keeps that filter's result.
        std::int64_t k = 0;

        while (ratio.to * k < (std::int64_t) (0.05 * toRate) + 1024)
            ++k;

        const auto padIn = ratio.from * k, padOut = ratio.to * k;
        const std::vector<float> start (taps.begin(),
                                        taps.begin() + (std::ptrdiff_t) std::min<size_t> (taps.size(), 16384));
        const auto lead = soxLinearPhase (start, padIn, fromRate, toRate);
        double before = 0.0, total = 0.0;

        for (size_t i = 0; i < lead.size() && i < (size_t) padOut; ++i)
            before += lead[i] * lead[i];

        for (const float tap : taps)
            total += (double) tap * tap;

        // Resampled, the taps' energy scales by the ratio of the rates (more or fewer of them, each scaled down or up).
        if (before > 1.0e-12 * total * fromRate / toRate)
            return { causalResample (taps, ratio, fromRate, toRate), ResampledResponse::Method::causal };
    }

    const auto linear = soxLinearPhase (taps, 0, fromRate, toRate);

    if (linear.empty())
        return { {}, ResampledResponse::Method::linearPhase };

    // As long as the original's duration at the new rate, to the sample (the resampler may end one short).
    std::vector<float> out (outLength, 0.0f);

    for (size_t i = 0; i < out.size() && i < linear.size(); ++i)
        out[i] = (float) linear[i];

    return { std::move (out), ResampledResponse::Method::linearPhase };
}

} // namespace parvelin
