#include "dsp/CorrectionResponse.h"

#include "dsp/FftPlans.h"

#include <algorithm>
#include <cmath>

namespace parvelin
{
namespace
{
constexpr double pi = 3.141592653589793238462643383279502884;

using Complex = std::complex<double>;

/** Where a frequency falls on a log grid: the point below it and how far towards the next. */
struct GridPlace
{
    size_t index = 0;
    double fraction = 0.0;
};

// The index never exceeds points - 2, so a caller may read index + 1, provided it has checked that
// the grid holds two points. For 100 Hz on five points from 10 to 1000 Hz, the logarithms' ratio
// is 0.5, times 4 gives index 2, fraction 0.
GridPlace placeOnGrid (double hz, double low, double high, size_t points) noexcept
{
    // Written as a negated test so that a NaN frequency also lands on the first point instead of
    // reaching the cast below.
    if (! (hz > low) || points < 2)
        return {};

    if (! (hz < high))
        return { points - 2, 1.0 };

    const double at = std::log (hz / low) / std::log (high / low) * (double) (points - 1);
    const auto i = std::min ((size_t) at, points - 2);
    return { i, at - (double) i };
}

std::vector<double> fftConvolve (const std::vector<double>& x, const std::vector<float>& h, int n)
{
    // A tap at n or later can only affect output past the n samples returned, so it is left out.
    const auto taps = std::min<size_t> (h.size(), (size_t) n);
    int size = 1;

    // The product of FFTs is a circular convolution; with room for n + taps samples no tail wraps
    // round onto the start. For n = 1000 and 300 taps the size becomes 2048.
    while ((size_t) size < (size_t) n + taps)
        size *= 2;

    const auto plans = FftPlans::forSize (size);
    std::unique_ptr<double, FftwFree> a (fftw_alloc_real ((size_t) size)), b (fftw_alloc_real ((size_t) size));
    std::unique_ptr<fftw_complex, FftwFree> A (fftw_alloc_complex ((size_t) size / 2 + 1)),
        B (fftw_alloc_complex ((size_t) size / 2 + 1));
    std::fill (a.get(), a.get() + size, 0.0);
    std::fill (b.get(), b.get() + size, 0.0);
    std::copy (x.begin(), x.begin() + std::min<std::ptrdiff_t> ((std::ptrdiff_t) x.size(), n), a.get());

    for (size_t i = 0; i < taps; ++i)
        b.get()[i] = (double) h[i];

    fftw_execute_dft_r2c (plans.forward, a.get(), A.get());
    fftw_execute_dft_r2c (plans.forward, b.get(), B.get());

    for (int k = 0; k <= size / 2; ++k)
    {
        const Complex product = Complex (A.get()[k][0], A.get()[k][1]) * Complex (B.get()[k][0], B.get()[k][1]);
        A.get()[k][0] = product.real();
        A.get()[k][1] = product.imag();
    }

    fftw_execute_dft_c2r (plans.inverse, A.get(), a.get());
    std::vector<double> y ((size_t) n);

    // FFTW's transforms are unnormalised: forward then inverse scales by size, which is divided
    // out here.
    for (int i = 0; i < n; ++i)
        y[(size_t) i] = a.get()[i] / size;

    return y;
}
} // namespace

std::complex<double> sectionResponse (const BiquadCoeffs& c, double hz, double sampleRate) noexcept
{
    const auto z1 = std::polar (1.0, -2.0 * pi * hz / sampleRate);
    const auto z2 = z1 * z1;
    return (c.b0 + c.b1 * z1 + c.b2 * z2) / (1.0 + c.a1 * z1 + c.a2 * z2);
}

double sectionGroupDelay (const BiquadCoeffs& c, double hz, double sampleRate) noexcept
{
    // For P(z) = sum p_k z^-k, the group delay is Re (sum k p_k z^-k / sum p_k z^-k): numerator's less denominator's.
    const auto z1 = std::polar (1.0, -2.0 * pi * hz / sampleRate);
    const auto z2 = z1 * z1;
    const auto numerator = c.b0 + c.b1 * z1 + c.b2 * z2;
    const auto denominator = 1.0 + c.a1 * z1 + c.a2 * z2;
    // Where a polynomial vanishes on the unit circle its delay is undefined; it counts as 0 rather
    // than dividing by zero.
    const auto delayOf = [] (Complex weighted, Complex sum)
    { return std::abs (sum) < 1.0e-300 ? 0.0 : (weighted / sum).real(); };
    return delayOf (c.b1 * z1 + 2.0 * c.b2 * z2, numerator) - delayOf (c.a1 * z1 + 2.0 * c.a2 * z2, denominator);
}

std::shared_ptr<const PlayingResponse> PlayingResponse::of (std::vector<float> taps, double sampleRate)
{
    auto r = std::make_shared<PlayingResponse>();
    r->sampleRate = sampleRate;
    r->highHz = sampleRate / 2.0;

    // At 20 Hz or below the grid would have no span. Both grids stay empty, which at() and
    // groupDelayAt() test for before reading.
    if (taps.empty() || ! (sampleRate > 2.0 * r->lowHz))
    {
        r->taps = std::move (taps);
        return r;
    }

    // Compared by magnitude, so an inverted response finds its peak too; among equal peaks the
    // first is taken.
    const auto peak =
        std::max_element (taps.begin(), taps.end(), [] (float a, float b) { return std::abs (a) < std::abs (b); });
    r->bulkDelay = (double) (peak - taps.begin());

    // Bins a quarter of a hertz apart or closer: what the bulk delay leaves of the phase turns little between two.
    int size = 1;

    // A tap d samples from the peak turns by d / size of a circle per bin. Twice the taps keeps
    // that under half a turn, within what std::arg can tell apart. At 48000 Hz a short response
    // gets 262144 points, bins about 0.18 Hz apart.
    while ((size_t) size < 2 * taps.size() || (double) size < 4.0 * sampleRate)
        size *= 2;

    const auto plans = FftPlans::forSize (size);
    std::unique_ptr<double, FftwFree> time (fftw_alloc_real ((size_t) size));
    std::unique_ptr<fftw_complex, FftwFree> bins (fftw_alloc_complex ((size_t) size / 2 + 1));
    std::fill (time.get(), time.get() + size, 0.0);
    std::copy (taps.begin(), taps.end(), time.get());
    fftw_execute_dft_r2c (plans.forward, time.get(), bins.get());

    // A bin with the bulk delay taken out.
    const auto bin = [&] (int k)
    {
        k = std::clamp (k, 0, size / 2);
        const Complex value (bins.get()[k][0], bins.get()[k][1]);
        return value * std::polar (1.0, 2.0 * pi * (double) k * r->bulkDelay / size);
    };

    r->spectrum.resize ((size_t) gridPoints);
    r->groupDelay.resize ((size_t) gridPoints);
    const double binHz = sampleRate / size;

    for (int g = 0; g < gridPoints; ++g)
    {
        const double hz = r->lowHz * std::pow (r->highHz / r->lowHz, (double) g / (gridPoints - 1));
        const double at = hz / binHz;
        // The last grid point falls on bin size / 2; capping i leaves t near 1 there, so the pair
        // below stays inside the spectrum.
        const int i = std::min ((int) at, size / 2 - 1);
        const double t = at - i;
        const auto below = bin (i), above = bin (i + 1);
        r->spectrum[(size_t) g] = std::complex<float> ((1.0 - t) * below + t * above);

        // What is left of the phase, differentiated across the two bins, and the bulk delay back.
        const double turn = std::arg (above * std::conj (below));
        // Delay is minus the phase slope, and one bin is 2 pi / size radians per sample. A lone
        // tap 100 samples after the bulk delay would turn by -2 pi * 100 / size, giving back +100
        // samples.
        r->groupDelay[(size_t) g] = (float) ((r->bulkDelay - turn / (2.0 * pi) * size) / sampleRate);
    }

    r->taps = std::move (taps);
    return r;
}

std::complex<double> PlayingResponse::at (double hz) const noexcept
{
    if (spectrum.size() < 2)
        return taps.empty() ? 0.0 : (double) taps.front();

    const auto place = placeOnGrid (hz, lowHz, highHz, spectrum.size());
    const Complex a (spectrum[place.index]), b (spectrum[place.index + 1]);
    // The delay's phase is put back at hz itself, not at the grid place, so beyond the grid only
    // the magnitude is held.
    return ((1.0 - place.fraction) * a + place.fraction * b)
           * std::polar (1.0, -2.0 * pi * hz * bulkDelay / sampleRate);
}

double PlayingResponse::groupDelayAt (double hz) const noexcept
{
    if (groupDelay.size() < 2)
        return 0.0;

    const auto place = placeOnGrid (hz, lowHz, highHz, groupDelay.size());
    return (1.0 - place.fraction) * groupDelay[place.index] + place.fraction * groupDelay[place.index + 1];
}

std::complex<double> PlayingResponse::exactAt (double hz, double* groupDelaySeconds) const noexcept
{
    // The taps' transform, summed with a turning phasor renewed every few thousand taps so that its rounding stays
    // far below what a float tap holds.
    Complex sum = 0.0, weighted = 0.0;
    const double w = -2.0 * pi * hz / sampleRate;
    const auto step = std::polar (1.0, w);
    Complex z = 1.0;

    for (size_t n = 0; n < taps.size(); ++n)
    {
        // Restarting from the exact angle discards the error that repeated multiplication by step
        // has built up.
        if (n % 4096 == 0)
            z = std::polar (1.0, w * (double) n);

        const Complex term = (double) taps[n] * z;
        sum += term;
        weighted += (double) n * term;
        z *= step;
    }

    if (groupDelaySeconds != nullptr)
        *groupDelaySeconds = std::abs (sum) > 1.0e-300 ? (weighted / sum).real() / sampleRate : 0.0;

    return sum;
}

// The delay and sections use the chain's sampleRate, the response its own, so the two must agree
// for the phases to fit together.
std::complex<double> CorrectionChain::at (double hz, bool exact) const noexcept
{
    Complex h = gain * std::polar (1.0, -2.0 * pi * hz * delaySamples / sampleRate);

    for (const auto& c : sections)
        h *= sectionResponse (c, hz, sampleRate);

    if (response != nullptr)
        h *= exact ? response->exactAt (hz) : response->at (hz);

    return h;
}

double CorrectionChain::levelDbAt (double hz) const noexcept
{
    double db = 20.0 * std::log10 (std::max (std::abs (gain), 1.0e-12));

    if (! sections.empty())
        db += levelDb (sections.data(), (int) sections.size(), hz, sampleRate);

    if (response != nullptr)
        db += 20.0 * std::log10 (std::max (std::abs (response->at (hz)), 1.0e-12));

    return std::max (db, -240.0);
}

// The gain plays no part: a constant factor, negative or not, does not change with frequency.
// Delay and sections add up in samples, the response in seconds, so only the former are divided by
// the rate.
double CorrectionChain::groupDelayAt (double hz, bool exact) const noexcept
{
    double samples = delaySamples;

    for (const auto& c : sections)
        samples += sectionGroupDelay (c, hz, sampleRate);

    double responseDelay = 0.0;

    if (response != nullptr)
    {
        if (exact)
            response->exactAt (hz, &responseDelay);
        else
            responseDelay = response->groupDelayAt (hz);
    }

    return samples / sampleRate + responseDelay;
}

std::vector<double> CorrectionChain::impulseResponse (int n) const
{
    n = std::max (0, n);
    std::vector<double> x ((size_t) n, 0.0);

    if (n == 0)
        return x;

    // A delay of n or more puts the impulse past the window, and the result is all zeros.
    if (delaySamples >= 0 && delaySamples < n)
        x[(size_t) delaySamples] = 1.0;

    for (const auto& c : sections)
    {
        double z1 = 0.0, z2 = 0.0;

        for (auto& v : x)
        {
            // Transposed direct form II, starting from silence for each section. The order
            // matters: y needs the old z1, z1 the old z2, and v is overwritten last because both
            // updates read the input.
            const double y = c.b0 * v + z1;
            z1 = c.b1 * v - c.a1 * y + z2;
            z2 = c.b2 * v - c.a2 * y;
            v = y;
        }
    }

    if (response != nullptr && ! response->taps.empty())
        x = fftConvolve (x, response->taps, n);

    for (auto& v : x)
        v *= gain;

    return x;
}

} // namespace parvelin
