#pragma once

#include <string>
#include <vector>

namespace parvelin
{

/** A loudspeaker's measured frequency response: frequency, level and, when the export had it, phase. Shown beside
    the correction; it never changes what plays. */
struct Measurement
{
    std::vector<double> hz, db, phaseDegrees; ///< phaseDegrees empty when the file had none
    std::string name;                         ///< from the file's "Measurement:" line, when it has one

    bool hasPhase() const noexcept { return ! phaseDegrees.empty(); }
    int size() const noexcept { return (int) hz.size(); }

    /** The level at a frequency, read between points on a log axis; the edge's level outside them. */
    double dbAt (double frequency) const noexcept { return levelAt (hz, db, frequency); }

    /** The same reading of any levels at rising frequencies (smoothed ones, say). */
    static double levelAt (const std::vector<double>& hz, const std::vector<double>& db, double frequency) noexcept;

    /** The phase at a frequency in degrees, the short way round between points; 0 without phase. */
    double phaseAt (double frequency) const noexcept { return phaseAt (hz, phaseDegrees, frequency); }

    /** The same reading of any phases at rising frequencies. */
    static double phaseAt (const std::vector<double>& hz, const std::vector<double>& degrees,
                           double frequency) noexcept;

    /** The levels smoothed over a band of octaves centred on each point (1/48 ... 1/3, or 0 for none): the mean of
        power over the band in log frequency, power taken as straight between the points and as the edge's beyond
        them, so that the result does not depend on where the points fall. variable: 1/48 octave up to 100 Hz, 1/3
        from 10 kHz, and between them a width that changes linearly in log frequency through 1/6 at 1 kHz. */
    std::vector<double> smoothedDb (double octaves, bool variable = false) const;

    /** The same smoothing of any levels at rising frequencies. */
    static std::vector<double> smoothed (const std::vector<double>& hz, const std::vector<double>& db, double octaves,
                                         bool variable = false);

    /** What a measurement taken after a correction would show with the same smoothing: at each of the
        measurement's own points its level plus the correction's (the magnitude of their complex product), then
        smoothed. correctionHz and correctionDb are the correction's levels on a grid, read between its points. */
    std::vector<double> predictedDb (const std::vector<double>& correctionHz, const std::vector<double>& correctionDb,
                                     double octaves, bool variable = false) const;
};

} // namespace parvelin
