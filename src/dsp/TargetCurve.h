#pragma once

#include "dsp/FilterModel.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace parvelin
{

/** What a user aims a channel's response at (a house curve): flat, a tilt through 1 kHz with an optional low shelf,
    or a curve from a file. Levels are relative: the curve is levelled onto the response it is compared with. */
struct TargetCurve
{
    std::vector<double> hz, db; ///< a file's points; empty for a tilt
    double tiltDbPerOctave = 0.0;
    std::optional<BiquadCoeffs> bass; ///< a low shelf, designed once as the plug-in designs its own

    /** The curve's level at a frequency: a file's read between its points on a log axis, its first and last values
        holding beyond its ends. */
    double dbAt (double hz) const;

    static TargetCurve flat() { return {}; }

    /** "flat" or "tilt:DB_PER_OCTAVE[,bass:DB@HZ]"; none for anything else. */
    static std::optional<TargetCurve> named (std::string_view text);

    /** A house curve in REW's format: lines "frequency dB"; lines that do not begin with a number are ignored. A
        problem in the user's words when it holds fewer than two points or frequencies that do not rise. */
    static std::optional<TargetCurve> read (std::string_view text, std::string& problem);

    /** The offset that levels the curve onto levels at these frequencies: the mean of (level - curve) over the points
        from fromHz to toHz (0 when none lies there). */
    double offsetOnto (const std::vector<double>& hz, const std::vector<double>& db, double fromHz, double toHz) const;
};

/** A deviation's figures over a range: its RMS and its largest absolute value. */
struct Deviation
{
    double rmsDb = 0.0, maxDb = 0.0;
    int points = 0;
};

/** levels - (target + its offset onto them), over the points from fromHz to toHz. */
Deviation deviationFrom (const TargetCurve& target, const std::vector<double>& hz, const std::vector<double>& db,
                         double fromHz, double toHz);

/** A smoothing as the command line and the editor name it: "raw", "1/48" ... "1/3" or "var"; none for anything else.
    octaves is 0 for raw. */
struct Smoothing
{
    double octaves = 0.0;
    bool variable = false;

    static std::optional<Smoothing> named (std::string_view text);
};

} // namespace parvelin
