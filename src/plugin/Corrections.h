#pragma once

#include "plugin/ChannelSlot.h"
#include "plugin/ProgramCompiler.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <exception>
#include <optional>
#include <memory>
#include <new>
#include <vector>

struct ParvelinProcessorTestAccess;

namespace parvelin
{
class Worker;

namespace hcorr
{
struct File;
}

/** Every channel's correction, the messages for the user, and the one lock that guards them.

    Loads, imports, the file watcher and saved state all change the slots through here, from the message thread, a
    host's own threads or the worker; each change is compiled and announced. Files are read, and responses prepared,
    before the lock is taken: nobody waits on a disk for it. Readers get copies. The audio thread never comes here: it
    sees only what the compiler hands to the engine.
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

        /** Slots or messages changed: tell whoever shows them. Any thread. */
        virtual void correctionsChanged() = 0;
    };

    Corrections (Bus& bus, ProgramCompiler& compiler, Worker& worker);

    //==============================================================================
    // Copies for readers. Channels are clamped to 0..7.
    ChannelSlot slot (int channel) const;
    ChannelSlots slots() const;
    juce::StringArray messages() const;
    double sampleRate() const;
    int loadedChannelCount() const;
    juce::StringArray getCalibrationChannels (int channel) const;
    juce::String getCalibrationChannel (int channel) const;

    /** A channel's measurement (none when it has none). */
    MeasuredChannel measurement (int channel) const;

    /** Whether a channel's correction is bypassed: it plays its dry input, gliding there as "enabled" does for the bus.
        Saved with the project; no host parameter. */
    bool isBypassed (int channel) const noexcept;
    void setBypassed (int channel, bool bypassed);

    /** Every channel's bypass, a bit each: what the audio thread reads. */
    ChannelMask bypassBits() const noexcept { return bypass.load (std::memory_order_relaxed); }

    //==============================================================================
    // Two complete correction sets, A (0) and B (1): the one that plays is the slots above; the other waits whole.

    int playingSet() const;

    /** Plays the other set (at once: the processor makes the switch click-free). Not a step of the history. */
    void playSet (int set);

    /** Copies one set over the other ("Copy A → B"), an undoable step. */
    void copySet (int from);

    /** The set that does not play, for readers. */
    CorrectionSet idleSet() const;

    /** Level-matched comparison: set B plays trimmed so that its average level equals A's (the processor works the
        trim out). Saved with the project. */
    bool isLevelMatched() const noexcept { return levelMatched.load(); }
    void setLevelMatched (bool matched);

    /** Whether a response is being read or prepared for a channel: it plays what it played until then. */
    bool isLoadingResponse (int channel) const;

    //==============================================================================
    // Changes. Operations on channels outside 0..7 do nothing.

    /** The rate the slots compile at; zero leaves the engine unprepared. Compiles, responses before it returns. */
    void prepare (double newSampleRate);

    /** Compiles every slot again (after "amount" changed, say). */
    void recompile();

    bool loadIntoSlot (const juce::File& file, int channel, bool notify);
    bool loadRewFile (const juce::File& file, int channel);
    int loadFiles (const juce::StringArray& paths, int startChannel);

    /** Loads an impulse response: its channels in order from this one. It is read and prepared on the worker, and
        lands when ready. Refused there with a message, and nothing changed: what the reader refuses, more channels
        than the bus has from here, more taps than a channel plays at the current rate. Returns the channels loaded
        by the time it returns (none while the worker has it). */
    int loadImpulse (const juce::File& file, int channel);

    /** What a drop of these files and folders onto a channel loads: the first correction file when there is one,
        else every REW file and impulse response (a folder gives its ".txt" files in name order). Any other file is
        named in a message. Returns the channels loaded by the time it returns. */
    int loadDropped (const juce::StringArray& paths, int channel);

    /** Loads a measurement (REW's "Export measurement as text") onto a channel, beside its correction. Refused with a
        message, and nothing changed, when the file is no measurement. freshMessages: the messages of earlier actions
        go first (not so for a drop's later files). */
    bool loadMeasurement (const juce::File& file, int channel, bool freshMessages = true);

    void clearMeasurement (int channel);

    /** A user's import of a correction file: its channels go where they are pinned, then by name, then by position.
        Returns the channels it placed. */
    int loadHcorr (const juce::File& file);

    /** Reloads a correction file into the channels already playing from it, writing no message (the watcher's way). */
    bool refreshHcorr (const juce::File& file);

    void clearChannel (int channel);
    void copyChannelToAll (int channel);
    void setCalibrationChannel (int channel, const juce::String& fileChannelName);

    /** The watcher's look at every source file: reloads what changed, marks what went missing. */
    void checkSourceFiles();

    /** Waits until every response being loaded has landed or been refused. Not from the worker. */
    void finishLoading();

    //==============================================================================
    /** Writes the channels into a state's "REW" element. The large texts (each response's taps, each measurement's
        file) go in as placeholders, their kept saved form in texts in the same order, for state::writeDocument:
        writing 50 MB of text through the XML writer would stall a host's every save. */
    void writeState (juce::XmlElement& rew, std::vector<juce::String>& texts) const;

    /** What a state's "REW" element holds (any version), read whole, with what is to be said about it; nothing is
        changed yet. Reads the correction files for the channels they offer. */
    struct RestoredState
    {
        CorrectionSet playing, idle;
        int playingSet = 0;
        bool levelMatched = false;
        juce::StringArray messages;
    };

    RestoredState readState (const juce::XmlElement& rew) const;

    /** Replaces every slot with a state read whole, then compiles; responses are prepared on the worker when the
        engine already runs, and play what they played until then. */
    void applyState (RestoredState&& restored);

    /** Both of the above. */
    void restoreState (const juce::XmlElement& rew);

    //==============================================================================
    // Undo and redo of the user's actions on the corrections: loads, drops, imports, clears, copies, calibration
    // pins, measurements (and Trim, through the processor). A step restores everything as it was before the action:
    // the slots with their responses, sources and watch state, the measurements, the bypasses and the messages;
    // nothing is read from disk again. At most maxSteps are kept; they live with the processor, not in the project.

    static constexpr int maxSteps = 50;

    bool canUndo() const;
    bool canRedo() const;

    /** What the next undo or redo would undo or redo, as "load of 'Left filters.txt' on L"; empty when nothing. */
    juce::String undoName() const;
    juce::String redoName() const;

    /** Marks the start of a user action the corrections do not make themselves (Trim), with what to give back on
        its undo. */
    void rememberStep (const juce::String& name, std::optional<float> outputDb);

    /** Undoes or redoes a step; outputNow is "output" as it is, for the step that goes the other way. Returns the
        "output" the step restores, when it kept one. */
    std::optional<float> undo (float outputNow);
    std::optional<float> redo (float outputNow);

    /** Adds a message and announces it (a host's call that failed, say). */
    void report (const juce::String& message);

    /** Takes back a message that no longer holds (a device that came back, say); announces it when it was shown. */
    void withdraw (const juce::String& message);

    /** Clears the messages, as the user's dismissal of them; announces it when there were any. */
    void dismissMessages();

private:
    struct Snapshot
    {
        juce::String name;
        ChannelSlots slots;
        MeasuredChannels measurements;
        ChannelMask bypass = 0;
        CorrectionSet idle;
        int playingSet = 0;
        juce::StringArray messages;
        std::optional<float> outputDb;

        // The responses the step started that are still on their way, and whether it changed anything else (or
        // one of them landed): a step that started only loads, all of them refused, is dropped.
        std::vector<std::uint64_t> loads;
        bool changedSomething = true;

        // The redos a step of loads alone displaced: they come back when all of its loads are refused.
        std::vector<Snapshot> displacedRedos;
    };

    Snapshot snapshot (const juce::String& name, std::optional<float> outputDb) const;
    std::optional<float> step (std::vector<Snapshot>& from, std::vector<Snapshot>& to, float outputNow);
    void restore (Snapshot&&);

    /** A user action under way: the first to open records the state before it; nested ones (a drop's loads) join it.
        The step is kept when the action changed something or started a load; a refused file leaves none. */
    struct Step
    {
        Step (Corrections&, const juce::String& name);
        ~Step();
        Corrections& owner;
    };

    struct Landing
    {
        int channel, fileChannel;
    };

    /** Where a response load ends, under the lock: every slot waiting for it, in both sets and in every step of the
        history, gets its channel of the file (or stops waiting, when refused: no sources), and the step that started
        it is told. Returns the channels of the playing set it filled. */
    std::vector<Landing> landResponse (std::uint64_t load,
                                       const std::vector<std::shared_ptr<const ImpulseSource>>& sources,
                                       juce::Time modTime);

    /** Tells the step that started a load that it ended; a step left with nothing done is dropped. Under the lock. */
    void finishStepLoad (std::uint64_t load, bool landed);
    void pushStep (Snapshot&& before);

    juce::String channelName (int channel) const;
    /** A message about one channel's file, led by the channel it was for ("L: …"). */
    juce::String aboutChannel (int channel, const juce::String& message) const;
    juce::String filesName (const juce::StringArray& paths) const;

    struct Naming
    {
        int count = 0;
        juce::StringArray labels, names;
    };

    Naming naming() const;

    bool refreshHcorr (const juce::File& file, const hcorr::File& parsed, juce::Time modTime);

    /** Puts a correction file's channels on the free channels (pinned ones first); with reportPositions, those placed
        by position get a message. Returns how many it filled. Called with the lock held. */
    int placeCorrection (const juce::File& file, const hcorr::File& parsed, juce::Time modTime, std::vector<bool> free,
                         bool reportPositions);
    /** Reads, prepares and puts in a response on the worker; returns the channels it filled by the time this
        returns. */
    int queueImpulse (const juce::File& file, int channel, int room, bool byName, bool reportPlacement);
    void reloadImpulse (int channel, const juce::File& file, int fileChannel);
    void noteUnplayableResponses();

    /** Reads a measurement file; none, with a message for the user in problem, when it is no measurement. */
    static std::shared_ptr<const MeasurementSource> readMeasurementFile (const juce::File& file, juce::String& problem);

    /** The watcher's look at the measurements' files. Returns whether anything changed. */
    bool checkMeasurementFiles();

    /** A set's part of a saved state, written into an element and read from one. */
    static void writeSet (juce::XmlElement&, const CorrectionSet&, std::vector<juce::String>&);
    CorrectionSet readSet (const juce::XmlElement&, juce::StringArray& messages) const;
    static void readMeasurements (const juce::XmlElement&, CorrectionSet&, juce::StringArray& messages);
    void changed (bool recompileFirst);

    template <typename Operation>
    auto guarded (const juce::String& what, Operation&& operation) -> decltype (operation());

    Bus& bus;
    ProgramCompiler& compiler;
    Worker& worker;

    mutable juce::CriticalSection lock;
    ChannelSlots slotArray;
    MeasuredChannels measured;
    std::atomic<ChannelMask> bypass { 0 };

    // The set that does not play (A or B), whole, and which of the two plays.
    CorrectionSet idle;
    int playing = 0;
    std::atomic<bool> levelMatched { false };
    juce::StringArray messageList;
    double rate = 0.0;

    // The watcher's reloads on their way, per channel; and the numbers that tell loads apart.
    std::array<int, maxChannels> reloadingResponses {};
    std::uint64_t loads = 0;

    mutable std::atomic<int> sourceFileReads { 0 }; // how many source files were read, for diagnostics

    std::vector<Snapshot> undoSteps, redoSteps; // under the lock
    int stepDepth = 0;                          // the user's actions come from one thread at a time
    std::optional<Snapshot> openStep;           // the state before the action under way (under the lock)

    friend struct ::ParvelinProcessorTestAccess;

    JUCE_DECLARE_NON_COPYABLE (Corrections)
};

template <typename Operation>
inline auto Corrections::guarded (const juce::String& what, Operation&& operation) -> decltype (operation())
{
    // Whatever a hostile file or a full memory throws stops here, with the slots as they were: nothing is replaced
    // before everything it is replaced with has been read.
    try
    {
        return operation();
    }
    catch (const std::bad_alloc&)
    {
        report (what + " needs more memory than there is; nothing was changed");
    }
    catch (const std::exception& e)
    {
        report (what + " failed (" + juce::String (e.what()) + "); nothing was changed");
    }

    return decltype (operation()) {};
}
} // namespace parvelin
