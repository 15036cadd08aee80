#pragma once

#include "dsp/Channels.h"
#include "dsp/CorrectionResponse.h"
#include "dsp/Measurement.h"
#include "dsp/TargetCurve.h"

#include <juce_core/juce_core.h>

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace parvelin
{
/** A target as the user chose it: a named one ("flat", "tilt:-0.5,bass:6@100") or a house curve file, whose text a
    saved state keeps whole. Never changed once made. */
struct TargetSource
{
    TargetCurve curve;
    juce::String spec; ///< the name, for a named target; empty for a file
    juce::File file;
    juce::String stateText; ///< a file's text, escaped as a saved state holds it

    /** "flat", "tilt -0.5 dB/oct, bass +6 dB below 100 Hz" or the file's name. */
    juce::String describe() const;

    /** A named target; none for a name TargetCurve does not know. */
    static std::shared_ptr<const TargetSource> named (const juce::String& spec);
};

/** A target with the watch state of its file. */
struct AimedTarget
{
    std::shared_ptr<const TargetSource> source; ///< none: flat for the bus, the bus's for a channel
    juce::Time modTime;
    bool missing = false;

    bool operator== (const AimedTarget& o) const
    {
        return source == o.source && modTime == o.modTime && missing == o.missing;
    }
};

/** What the user aims the room at and how a fit works, the same in both sets: the bus's target, any channel's own,
    the range the deviation is figured over and the fit's limits. Saved with the project. */
struct Aim
{
    AimedTarget bus;
    std::array<AimedTarget, maxChannels> channels;
    double fromHz = 20.0, toHz = 500.0;
    int maxBands = 10;
    double maxBoostDb = 6.0;

    /** A channel's target: its own, else the bus's, else flat. */
    TargetCurve targetFor (int channel) const;

    /** The source of a channel's target; none for flat. */
    const TargetSource* sourceFor (int channel) const;

    bool operator== (const Aim& o) const
    {
        return bus == o.bus && channels == o.channels && fromHz == o.fromHz && toHz == o.toHz && maxBands == o.maxBands
               && maxBoostDb == o.maxBoostDb;
    }

    bool operator!= (const Aim& o) const { return ! (*this == o); }
};

/** Whether text is a house curve rather than a measurement: its rows "frequency dB" alone, at most a few hundred of
    them, and no measurement's header. A house curve file holds a curve's corners; an export holds thousands of
    points. */
bool looksLikeTargetCurve (std::string_view text);

/** n frequencies evenly on a log scale, the first and last exactly at the bounds. */
std::vector<double> printedFrequencies (double from, double to, int n);

/** The predicted response at the measurement's own points: the measurement times the chain there, then smoothed.
    exact reads the chain summed over every tap of a response (the command line's contract); otherwise from the
    response's grid, and for a measurement of more than 3 000 points on a grid of about 1/250 octave, between whose
    points the product reads the chain (the editor's, many times a second). */
std::vector<double> predictedAtPoints (const CorrectionChain& chain, const Measurement& m, const Smoothing& smoothing,
                                       bool exact);

/** The predicted response at these frequencies: predictedAtPoints, exact, read at each frequency. */
std::vector<double> predictedAt (const CorrectionChain& chain, const Measurement& m, const Smoothing& smoothing,
                                 const std::vector<double>& hz);

/** A target levelled onto predicted levels (at a measurement's points) over a range, and how far they lie from it,
    figured at 512 points from 10 Hz to 20 kHz (at most half the rate): the command line's summary and the editor's
    figure. */
struct Aiming
{
    double offset = 0.0; ///< what levels the target onto the prediction
    Deviation deviation;
};

Aiming aimOnto (const std::vector<double>& hz, const std::vector<double>& predictedDb, const TargetCurve& target,
                double fromHz, double toHz, double sampleRate);

/** aimOnto's deviation for a chain's predicted response, read exactly. */
Deviation deviationOf (const CorrectionChain& chain, const Measurement& m, const TargetCurve& target,
                       const Smoothing& smoothing, double fromHz, double toHz);

/** Bands as REW writes a filter settings file, which PARVELIN and REW read back unchanged. */
std::string rewFilterFile (const std::vector<FilterSpec>& bands, const std::string& notes);

/** "±1.9 dB (RMS 0.8) 20–500 Hz". */
juce::String deviationText (const Deviation&, double fromHz, double toHz);

/** "500 Hz", "2 kHz", "2.5 kHz". */
juce::String rangeHzText (double hz);
} // namespace parvelin
