#pragma once

#include "dsp/FilterModel.h"
#include "dsp/Measurement.h"
#include "dsp/TargetCurve.h"

#include <functional>
#include <vector>

namespace parvelin
{

/** What the bands are fitted to: a raw measurement, the rest of the channel's correction (its levels in dB at a
    frequency: delay, phase bands, response, gain, polarity), a target, a smoothing and a range. */
struct FitRequest
{
    Measurement measurement;
    std::function<double (double)> restDb;
    TargetCurve target;
    Smoothing smoothing;
    double fromHz = 20.0, toHz = 500.0;
    int maxBands = 10;
    double maxBoostDb = 6.0;
    double sampleRate = 48000.0;
};

/** At most maxBands peaking bands, centred in the range and boosting at most maxBoostDb, that bring the predicted
    response (the measurement times the whole correction, then smoothed) closest to the levelled target in the
    least-squares sense: placed one at a time where the deviation is largest, all tuned together after each (NLopt's
    BOBYQA), and once more at the end. A band that does not improve the RMS by 0.02 dB is tried at the next worst
    place (three times at most) and then not added. */
std::vector<FilterSpec> fitBands (const FitRequest& request);

} // namespace parvelin
