#pragma once

#include <vector>

namespace parvelin
{

/** An impulse response taken to another rate, and how. */
struct ResampledResponse
{
    enum class Method
    {
        none,        ///< the rates are the same: the taps as they were
        linearPhase, ///< the SoX resampler's linear-phase filter (very high quality)
        causal       ///< the spectrum carried over exactly, then the magnitude made whole by a minimum-phase fix
    };

    std::vector<float> taps; ///< empty when the rates cannot be converted
    Method method = Method::none;
};

/** One channel of a response at another rate, as long as the original's duration at the new rate, keeping the
    filter it describes: its gain and its timing (nothing added in front of its first tap).

    A linear-phase resampler smears each tap over both sides. Where a response starts gently (a linear-phase filter
    with its peak in the middle), nothing reaches back before its first tap and that resampler is exact, so it is
    used. Where it starts at once (a Dirac, a minimum-phase filter, most mixed-phase ones), what would land before
    the first tap is part of the response, and cutting it would lose a dB or two across the band. Those take the
    causal path instead: the response's own spectrum is sampled on the new rate's grid (held flat above the old
    band, cut at the new band's edge), turned back into taps from the first tap on, and what the cut took from the
    magnitude is given back by a minimum-phase correction, which adds no delay. The magnitude then holds to a few
    thousandths of a dB up to 0.45 of the lower rate; the phase moves by a few degrees at most, near the band's top.

    Not for the audio thread. */
ResampledResponse resampleResponse (const std::vector<float>& taps, double fromRate, double toRate);

} // namespace parvelin
