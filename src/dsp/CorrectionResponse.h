#pragma once

#include "dsp/FilterModel.h"

#include <algorithm>
#include <complex>
#include <memory>
#include <vector>

namespace parvelin
{

/** An impulse response as it plays, for the views: its taps at the rate it plays at, and its spectrum on a
    logarithmic grid from 10 Hz to half that rate, read from one long FFT. The spectrum is kept with the response's
    bulk delay (its peak) taken out, so that it turns slowly enough from one grid point to the next to be read
    between them; reading puts the delay back. Made once per response and rate, off the audio thread. */
struct PlayingResponse
{
    double sampleRate = 0.0;
    std::vector<float> taps;
    double bulkDelay = 0.0; ///< samples: the peak's place
    double lowHz = 10.0, highHz = 0.0;
    std::vector<std::complex<float>> spectrum; ///< on the grid, bulk delay taken out
    std::vector<float> groupDelay;             ///< seconds, on the grid, bulk delay included

    /** The response at a frequency (up to half the rate; beyond its grid it holds the edge's value), read between
        grid points: for drawing. */
    std::complex<double> at (double hz) const noexcept;

    /** Its group delay at a frequency, in seconds, read between grid points. */
    double groupDelayAt (double hz) const noexcept;

    /** The response and its group delay (seconds) at a frequency, summed over every tap: exact, and as slow as the
        response is long. */
    std::complex<double> exactAt (double hz, double* groupDelaySeconds = nullptr) const noexcept;

    static std::shared_ptr<const PlayingResponse> of (std::vector<float> taps, double sampleRate);

    static constexpr int gridPoints = 32768;
};

/** A channel's whole correction as it plays, for the views and the command line's `response`: its delay in whole
    samples, its sections as compiled (EQ with "amount" applied, then all-pass), its response and its gain (trim,
    polarity and "output" together). */
struct CorrectionChain
{
    double sampleRate = 48000.0;
    int delaySamples = 0;
    std::vector<BiquadCoeffs> sections; ///< the EQ bands' first, then the phase bands'
    int eqCount = 0;
    std::shared_ptr<const PlayingResponse> response;
    double gain = 1.0;

    /** The same chain without its EQ bands: what a fit of the bands works against. */
    CorrectionChain withoutEq() const
    {
        auto rest = *this;
        rest.sections.erase (rest.sections.begin(), rest.sections.begin() + std::min (eqCount, (int) sections.size()));
        rest.eqCount = 0;
        return rest;
    }

    /** The complex response at a frequency; exact sums the response over its taps rather than read its grid. */
    std::complex<double> at (double hz, bool exact = false) const noexcept;

    /** The magnitude at a frequency in dB, as |at (hz)| gives it but without complex arithmetic (the delay has none):
        what the views and the predictions read, many thousand times a frame. */
    double levelDbAt (double hz) const noexcept;

    /** The group delay at a frequency, in seconds: the delay, every section's and the response's. */
    double groupDelayAt (double hz, bool exact = false) const noexcept;

    /** The first n samples of the impulse response, computed as the engine computes it (delay, sections in double
        precision, the response's taps, the gain). */
    std::vector<double> impulseResponse (int n) const;
};

/** A section's complex response at a frequency. */
std::complex<double> sectionResponse (const BiquadCoeffs& c, double hz, double sampleRate) noexcept;

/** A section's group delay at a frequency, in samples. */
double sectionGroupDelay (const BiquadCoeffs& c, double hz, double sampleRate) noexcept;

} // namespace parvelin
