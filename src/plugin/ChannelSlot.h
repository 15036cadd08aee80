#pragma once

#include "dsp/ChannelCorrection.h"
#include "dsp/EqCore.h"
#include "dsp/Measurement.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace parvelin
{
enum class SourceKind : std::int32_t
{
    none = 0,
    rew = 1,
    ulvaCurrent = 2,
    ulvaNamed = 3,
    fit = 4 ///< bands fitted to a target in place of the EQ bands of whatever the channel held
};

/** The name a saved state and the command line give a source: "none", "rew", "ulva-current", "ulva-named" or "fit". */
const char* sourceKindName (SourceKind kind);

/** A channel's impulse response as loaded: its taps at the file's rate, where they came from, and what the editor
    and a saved state need of it, worked out once. Never changed once made: slots, copies of them and the engine's
    hand-over share it. */
struct ImpulseSource
{
    std::vector<float> taps;
    double sampleRate = 0.0;
    juce::File file;
    int fileChannel = 0; ///< which of the file's channels
    ImpulseMagnitude magnitude;
    int peakIndex = 0;      ///< the tap of the largest magnitude: how far a linear-phase filter delays
    juce::String stateText; ///< the taps as a saved state holds them

    /** How many taps it plays at a rate (its own count at its own rate, or before any rate is known). */
    int tapsAt (double rate) const noexcept;

    /** Where its peak lies, in ms. */
    double peakMs() const noexcept { return sampleRate > 0.0 ? 1000.0 * peakIndex / sampleRate : 0.0; }

    /** Works out the rest from the taps; the state's text is encoded here unless it is given (a restored state
        already holds it). */
    static std::shared_ptr<const ImpulseSource> make (std::vector<float> taps, double sampleRate,
                                                      const juce::File& file, int fileChannel,
                                                      juce::String stateText = {});
};

/** One channel's correction with its source file and calibration choice. */
struct ChannelSlot
{
    std::vector<FilterSpec> eq;
    std::vector<FilterSpec> phase;
    double delayMs = 0.0;
    double gainDb = 0.0;
    std::int32_t polarity = 1;
    double calibratedAt = 0.0;
    juce::File file;
    juce::Time modTime;
    juce::StringArray warnings;
    bool missing = false;
    SourceKind source = SourceKind::none;
    juce::String name;
    juce::String calChannel;
    juce::StringArray calChannels;

    std::shared_ptr<const ImpulseSource> impulse; ///< played after the sections, before the gain; none when null
    juce::Time impulseModTime;
    bool impulseMissing = false;

    /** A response on its way to this channel: the load it waits for (0 when none) and which of the file's channels
        it takes. Kept in the slot so that the response lands wherever the slot has gone meanwhile: the set that
        waits, or a step of the history. */
    std::uint64_t pendingLoad = 0;
    int pendingFileChannel = 0;

    bool isCorrectionFile() const noexcept
    {
        return source == SourceKind::ulvaCurrent || source == SourceKind::ulvaNamed;
    }

    /** Whether the slot plays its delay, phase bands, gain and polarity: a correction file's, kept by a fit. */
    bool playsWhole() const noexcept { return isCorrectionFile() || source == SourceKind::fit; }

    /** What the slot plays besides its response: a REW file's bands alone; a correction file's all of it. */
    ChannelCorrection correction() const
    {
        if (! playsWhole())
            return { eq, {}, 0.0, 0.0, 1 };

        return { eq, phase, delayMs, gainDb, polarity };
    }

    /** A slot holds a correction when it has EQ bands, came from a correction file or plays a response. */
    bool isLoaded() const noexcept { return ! eq.empty() || playsWhole() || impulse != nullptr; }
};

/** An empty slot that keeps a slot's impulse response: what a new correction file or REW file starts from. */
inline ChannelSlot keepingImpulseOf (const ChannelSlot& slot)
{
    ChannelSlot fresh;
    fresh.impulse = slot.impulse;
    fresh.impulseModTime = slot.impulseModTime;
    fresh.impulseMissing = slot.impulseMissing;
    fresh.pendingLoad = slot.pendingLoad;
    fresh.pendingFileChannel = slot.pendingFileChannel;
    return fresh;
}

using ChannelSlots = std::array<ChannelSlot, maxChannels>;

/** A measurement as loaded: its points, its file and the file's text as a saved state keeps it whole (escaped once,
    when it is read: a save only copies it). Never changed once made. */
struct MeasurementSource
{
    Measurement data;
    juce::File file;
    juce::String stateText;
};

/** A channel's measurement, beside its correction: loading, clearing or copying a correction leaves it alone, and
    it never changes what plays. */
struct MeasuredChannel
{
    std::shared_ptr<const MeasurementSource> source; ///< none when null
    juce::Time modTime;
    bool missing = false;
};

using MeasuredChannels = std::array<MeasuredChannel, maxChannels>;

/** Whether two lists hold the same bands, to the last bit of every number. */
bool sameBands (const std::vector<FilterSpec>& a, const std::vector<FilterSpec>& b);

/** Whether two slots hold the same correction, files and watch state (a response by identity, as slots share it). */
bool sameSlot (const ChannelSlot& a, const ChannelSlot& b);

/** Whether two sets' slots, measurements and bypasses are the same, wherever they are held. */
bool sameCorrections (const ChannelSlots& slotsA, const MeasuredChannels& measuredA, ChannelMask bypassA,
                      const ChannelSlots& slotsB, const MeasuredChannels& measuredB, ChannelMask bypassB);

/** A complete correction set, as A and B each are: every channel's slot, measurement and bypass. */
struct CorrectionSet
{
    ChannelSlots slots;
    MeasuredChannels measurements;
    ChannelMask bypass = 0;

    bool isEmpty() const noexcept
    {
        for (size_t ch = 0; ch < slots.size(); ++ch)
            if (slots[ch].isLoaded() || slots[ch].file != juce::File() || measurements[ch].source != nullptr)
                return false;

        return bypass == 0;
    }

    /** Whether the two hold the same slots, measurements and bypasses. */
    bool sameAs (const CorrectionSet& other) const;

    /** Whether a channel plays its dry input. */
    bool isBypassed (int channel) const noexcept
    {
        return channel >= 0 && channel < maxChannels && ((bypass >> channel) & 1u) != 0;
    }
};

} // namespace parvelin
