#pragma once

#include "dsp/EqCore.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

struct ParvelinProcessorTestAccess;

namespace parvelin
{
enum class SourceKind : std::int32_t
{
    none = 0,
    rew = 1,
    ulvaCurrent = 2,
    ulvaNamed = 3
};

/** The name a saved state and the command line give a source: "none", "rew", "ulva-current" or "ulva-named". */
const char* sourceKindName (SourceKind kind);

/** A channel's impulse response as loaded: its taps at the file's rate, where they came from, and its magnitude for
    the curve. Never changed once made: slots, copies of them and the engine's hand-over share it. */
struct ImpulseSource
{
    std::vector<float> taps;
    double sampleRate = 0.0;
    juce::File file;
    int fileChannel = 0; ///< which of the file's channels
    ImpulseMagnitude magnitude;

    static std::shared_ptr<const ImpulseSource> make (std::vector<float> taps, double sampleRate,
                                                      const juce::File& file, int fileChannel);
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

    bool isCorrectionFile() const noexcept
    {
        return source == SourceKind::ulvaCurrent || source == SourceKind::ulvaNamed;
    }

    /** A slot holds a correction when it has EQ bands, came from a correction file or plays a response. */
    bool isLoaded() const noexcept { return ! eq.empty() || isCorrectionFile() || impulse != nullptr; }
};

/** An empty slot that keeps a slot's impulse response: what a new correction file or REW file starts from. */
inline ChannelSlot keepingImpulseOf (const ChannelSlot& slot)
{
    ChannelSlot fresh;
    fresh.impulse = slot.impulse;
    fresh.impulseModTime = slot.impulseModTime;
    fresh.impulseMissing = slot.impulseMissing;
    return fresh;
}

using ChannelSlots = std::array<ChannelSlot, maxChannels>;

/** Every channel's correction, the messages for the user, and the one lock that guards them.

    Loads, imports, the file watcher and saved state all change the slots through here, from the message thread or
    a host's own threads; each change recompiles and notifies through the Bus. Readers get copies. The audio thread
    never comes here: it sees only what the Bus compiled and handed to the engine.
*/
class Corrections
{
public:
    /** What the corrections need of the plug-in around them. */
    struct Bus
    {
        virtual ~Bus() = default;
        virtual int numActiveChannels() const = 0;
        virtual juce::String channelLabel (int channel) const = 0;
        virtual juce::String channelName (int channel) const = 0;

        /** Compiles the slots at this rate and hands them to the engine; called with the corrections locked. */
        virtual void compile (const ChannelSlots& slots, double sampleRate) = 0;

        /** Slots or messages changed: tell whoever shows them. */
        virtual void correctionsChanged() = 0;
    };

    explicit Corrections (Bus& bus);

    //==============================================================================
    // Copies for readers. Channels are clamped to 0..7.
    ChannelSlot slot (int channel) const;
    ChannelSlots slots() const;
    juce::StringArray messages() const;
    double sampleRate() const;
    int loadedChannelCount() const;
    juce::StringArray calibrationChannels (int channel) const;
    juce::String calibrationChannel (int channel) const;

    //==============================================================================
    // Changes. Operations on channels outside 0..7 do nothing.

    /** The rate the slots compile at; zero leaves the engine unprepared. Recompiles. */
    void prepare (double newSampleRate);

    /** Compiles every slot again (after "amount" changed, say). */
    void recompile();

    bool loadIntoSlot (const juce::File& file, int channel, bool notify);
    bool loadRewFile (const juce::File& file, int channel);
    int loadFiles (const juce::StringArray& paths, int startChannel);

    /** Loads an impulse response (WAV or AIFF): its channels in order from this one. Refused with a message and
        nothing changed: what the reader refuses, more channels than the bus has from here, more taps than a channel
        plays at the current rate. Returns the channels loaded. */
    int loadImpulse (const juce::File& file, int channel);

    /** What a drop of these files and folders onto a channel loads: the first correction file when there is one,
        else every REW file and impulse response (a folder gives its ".txt" files in name order). Returns the
        channels loaded. */
    int loadDropped (const juce::StringArray& paths, int channel);

    /** A user's import of a correction file; returns the channels it placed. */
    int importCorrection (const juce::File& file);

    /** Reloads a correction file into the channels already playing from it, quietly (the watcher's path). */
    bool refreshCorrection (const juce::File& file);

    void clearChannel (int channel);
    void copyChannelToAll (int channel);
    void setCalibrationChannel (int channel, const juce::String& fileChannelName);

    /** The watcher's look at every source file: reloads what changed, marks what went missing. */
    void checkSourceFiles();

    //==============================================================================
    /** Writes the channels into a state's "REW" element. */
    void writeState (juce::XmlElement& rew) const;

    /** Replaces every slot with what a state's "REW" element holds (any version), then recompiles. */
    void restoreState (const juce::XmlElement& rew);

private:
    int placeCorrection (const juce::File& file, bool refresh);
    int placeImpulse (const juce::File& file, int channel, bool notifyRefusal);
    bool refreshImpulse (int channel);
    void changed (bool recompileFirst);

    Bus& bus;
    mutable juce::CriticalSection lock;
    ChannelSlots slotArray;
    juce::StringArray messageList;
    double rate = 0.0;

    mutable std::atomic<int> sourceFileReads { 0 }; // how many source files were read, for diagnostics

    friend struct ::ParvelinProcessorTestAccess;

    JUCE_DECLARE_NON_COPYABLE (Corrections)
};
} // namespace parvelin
