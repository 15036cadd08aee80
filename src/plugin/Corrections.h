#pragma once

#include "plugin/ChannelSlot.h"
#include "plugin/CorrectionsValue.h"
#include "plugin/ProgramCompiler.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <exception>
#include <functional>
#include <optional>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

struct ParvelinProcessorTestAccess;

namespace parvelin
{
class Worker;

namespace hcorr
{
struct File;
}

/** Every channel's correction in both sets, and the messages for the user, held as one value (CorrectionsValue).

    Loads, imports, the file watcher and saved state all change it through here, from the message thread, a host's own
    threads or the worker, and every change is one transaction: the value is copied, the copy changed and swapped in
    under the lock; then, with the lock let go, what plays is compiled and the change announced. Files are read, and
    responses prepared, before the lock is taken: nobody waits on a disk for it. Readers take the value that is current
    (a pointer: nothing is copied). The audio thread never comes here: it sees only what the compiler hands to the
    engine.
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

        /** The value changed to this one: tell whoever shows it. Any thread, never with the corrections' lock held;
            one announcement at a time, the latest value last. */
        virtual void correctionsChanged (const CorrectionsValue& now) = 0;
    };

    Corrections (Bus& bus, ProgramCompiler& compiler, Worker& worker);

    //==============================================================================
    /** The value as it is now: one consistent state, however long the reader holds it. */
    std::shared_ptr<const CorrectionsValue> current() const;

    /** What a window shows of the corrections, taken at once: the value, the history's next steps and the rate. */
    struct View
    {
        std::shared_ptr<const CorrectionsValue> value;
        juce::String undoName, redoName;
        double sampleRate = 0.0;
    };

    View view() const;

    // Readers of the current value. Channels are clamped to 0..7.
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
    bool isLevelMatched() const { return current()->levelMatched; }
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
        named in a message. A house curve is every channel's target, or this channel's own when ontoChannel (a drop
        onto its tab). Returns the channels and targets loaded by the time it returns. */
    int loadDropped (const juce::StringArray& paths, int channel, bool ontoChannel = false);

    /** Loads a measurement (REW's "Export measurement as text") onto a channel, beside its correction. Refused with a
        message, and nothing changed, when the file is no measurement. freshMessages: the messages of earlier actions
        go first (not so for a drop's later files). */
    bool loadMeasurement (const juce::File& file, int channel, bool freshMessages = true);

    void clearMeasurement (int channel);

    /** A user's import of a correction file: its channels go where they are pinned, then by name, then by position.
        Returns the channels it placed. */
    int loadHcorr (const juce::File& file);

    //==============================================================================
    // What the room is aimed at (the same for both sets) and the fit of bands to it: each change an undoable step.

    Aim aim() const;

    /** Loads a house curve in REW's format ("frequency dB" lines) as every channel's target (channel -1) or one
        channel's own. Refused with a message, and nothing changed, when the file is no house curve. */
    bool loadTarget (const juce::File& file, int channel, bool freshMessages = true);

    /** Aims every channel without a target of its own at a named target: "flat", "tilt:DB[,bass:DB@HZ]". Returns
        false, changing nothing, for a name it does not know. */
    bool setTarget (const juce::String& spec);

    /** A channel aims at every channel's target again. */
    void useBusTarget (int channel);

    /** The range the deviation is figured over and the fit works in (10 Hz to 24 kHz, rising). */
    void setFitRange (double fromHz, double toHz);

    /** How many bands a fit may design (1 to 32) and how far one may boost (0 to 24 dB). */
    void setFitLimits (int maxBands, double maxBoostDb);

    /** Bands fitted to a target for a channel. */
    struct FittedChannel
    {
        int channel = 0;
        std::vector<FilterSpec> bands;
    };

    /** Puts fitted bands in place of channels' EQ bands as one step: the rest of each correction stays, and its
        source is the fit's (saved as such, no file watched). */
    void putFitted (const std::vector<FittedChannel>& fits, const juce::String& stepName);

    /** Reloads a correction file into the channels already playing from it, writing no message (the watcher's way). */
    bool refreshHcorr (const juce::File& file);

    void clearChannel (int channel);
    void copyChannelToAll (int channel);

    /** Puts a correction on a channel of the playing set, whole, as an undoable step with this name: the one
        transaction every loader's result goes through, for a caller that made the correction itself. */
    void putChannel (int channel, ChannelSlot correction, const juce::String& stepName);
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

    /** What a state's "REW" element holds (any version), read whole into a value, with what is to be said about it
        as its messages; nothing is changed yet. Reads the correction files for the channels they offer. */
    CorrectionsValue readState (const juce::XmlElement& rew) const;

    /** Replaces the value with a state read whole, then compiles; responses are prepared on the worker when the
        engine already runs, and play what they played until then. Not a step of the history. */
    void applyState (CorrectionsValue&& restored);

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
    using Value = CorrectionsValue;
    using ValuePtr = std::shared_ptr<const Value>;

    /** One step of the history: the value before a user action, by name. */
    struct HistoryStep
    {
        juce::String name;
        ValuePtr value;
        std::optional<float> outputDb;

        // The responses the step started that are still on their way, and whether it changed anything else (or
        // one of them landed): a step that started only loads, all of them refused, is dropped.
        std::vector<std::uint64_t> loads;
        bool changedSomething = true;

        // The redos a step of loads alone displaced: they come back when all of its loads are refused.
        std::vector<HistoryStep> displacedRedos;
    };

    //==============================================================================
    /** What a transaction changed: nothing (the copy equals the value and is dropped), what is shown, or what plays
        as well. */
    enum class Outcome
    {
        none,
        shown,
        played
    };

    /** A transaction: copies the value, hands the copy to change, and swaps it in when it differs, all under the
        lock; then compiles what plays (when it changed) and announces, with the lock let go. Inside a user action
        on the thread that runs it, the compile and the announcement wait for the action's end: one each per action.
        atLeast announces a change shown beside the value (the history's ends, a channel's loading) even when the
        value stays. Returns what change returns. */
    template <typename Change>
    auto transact (Change&& change, Outcome atLeast = Outcome::none) -> decltype (change (std::declval<Value&>()));

    /** Swaps a copy in when it differs from the value (under the lock). */
    Outcome swapIn (std::shared_ptr<Value> next);

    /** Compiles what plays when it changed, and announces the value; or leaves both for the end of the user action
        under way on this thread. Never with the lock held. */
    void publish (Outcome) noexcept;
    void publishNow (bool recompile) noexcept;

    HistoryStep stepFrom (const juce::String& name, std::optional<float> outputDb) const;
    std::optional<float> step (std::vector<HistoryStep>& from, std::vector<HistoryStep>& to, float outputNow);

    /** A user action under way: the first to open records the value before it; nested ones (a drop's loads) join it.
        The step is kept when the action changed something or started a load; a refused file leaves none. Its
        transactions compile and announce once, at its end. */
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

    /** Where a response load ends, under the lock: every slot waiting for it, in both sets of the value and of every
        step of the history, gets its channel of the file (or stops waiting, when refused: no sources), and the step
        that started it is told. Returns the channels of the playing set it filled. */
    std::vector<Landing> landResponse (Value& value, std::uint64_t load,
                                       const std::vector<std::shared_ptr<const ImpulseSource>>& sources,
                                       juce::Time modTime);

    /** Tells the step that started a load that it ended; a step left with nothing done is dropped. Under the lock. */
    void finishStepLoad (std::uint64_t load, bool landed);
    void pushStep (HistoryStep&& before);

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

    /** What a correction file read anew does to the channels playing from it. Returns whether any was filled. */
    bool refreshHcorr (Value& value, const juce::File& file, const hcorr::File& parsed, juce::Time modTime) const;

    /** Puts a correction file's channels on the free channels of a set's slots (pinned ones first); with
        reportPositions, those placed by position get a message. Returns how many it filled. */
    int placeCorrection (Value& value, const juce::File& file, const hcorr::File& parsed, juce::Time modTime,
                         std::vector<bool> free, bool reportPositions) const;
    /** Reads, prepares and puts in a response on the worker; returns the channels it filled by the time this
        returns. */
    int queueImpulse (const juce::File& file, int channel, int room, bool byName, bool reportPlacement);
    void reloadImpulse (int channel, const juce::File& file, int fileChannel);

    /** Says which responses of the playing set are too long for the rate. */
    void noteUnplayableResponses (Value& value, double atRate) const;

    /** Reads a measurement file; none, with a message for the user in problem, when it is no measurement. */
    static std::shared_ptr<const MeasurementSource> readMeasurementFile (const juce::File& file, juce::String& problem);

    /** The watcher's look at the measurements' files. Returns whether anything changed. */
    bool checkMeasurementFiles();

    /** A house curve file read, or none with the user's words in problem; and a house curve's text. */
    static std::shared_ptr<const TargetSource> readTargetFile (const juce::File& file, juce::String& problem);
    static std::shared_ptr<const TargetSource> targetOfText (const juce::String& text, juce::String& problem);

    void changeAim (const juce::String& stepName, const std::function<void (Aim&)>& change);
    bool checkTargetFiles();
    static void writeAim (juce::XmlElement&, const Aim&, std::vector<juce::String>&);
    static Aim readAim (const juce::XmlElement&, juce::StringArray& messages);

    /** A set's part of a saved state, written into an element and read from one. */
    static void writeSet (juce::XmlElement&, const CorrectionSet&, std::vector<juce::String>&);
    CorrectionSet readSet (const juce::XmlElement&, juce::StringArray& messages) const;
    static void readMeasurements (const juce::XmlElement&, CorrectionSet&, juce::StringArray& messages);

    template <typename Operation>
    auto guarded (const juce::String& what, Operation&& operation) -> decltype (operation());

    Bus& bus;
    ProgramCompiler& compiler;
    Worker& worker;

    mutable juce::CriticalSection lock;
    ValuePtr value = std::make_shared<const Value>(); // under the lock; the pointer, never what it points to
    std::atomic<ChannelMask> bypass { 0 };            // the playing set's, for the audio thread
    double rate = 0.0;

    // One compile and announcement at a time, each of the value current then: the last one out is the latest.
    juce::CriticalSection publishing;

    // The watcher's reloads on their way, per channel; and the numbers that tell loads apart.
    std::array<int, maxChannels> reloadingResponses {};
    std::uint64_t loads = 0;

    mutable std::atomic<int> sourceFileReads { 0 }; // how many source files were read, for diagnostics

    std::vector<HistoryStep> undoSteps, redoSteps; // under the lock
    std::optional<HistoryStep> openStep;           // the value before the action under way (under the lock)

    // The user's action under way: its thread (none between actions), how deep its actions nest and what its
    // transactions left to do at its end. The user's actions come from one thread at a time.
    std::atomic<juce::Thread::ThreadID> stepThread { nullptr };
    int stepDepth = 0;
    bool stepRecompiles = false, stepAnnounces = false;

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

template <typename Change>
inline auto Corrections::transact (Change&& change, Outcome atLeast) -> decltype (change (std::declval<Value&>()))
{
    // Declared before the lock, so that it publishes after the lock is let go, and only what was swapped in.
    struct PublishAfter
    {
        Corrections& owner;
        Outcome outcome = Outcome::none;
        ~PublishAfter() { owner.publish (outcome); }
    } after { *this, atLeast };

    const juce::ScopedLock sl (lock);
    auto next = std::make_shared<Value> (*value);

    if constexpr (std::is_void_v<decltype (change (*next))>)
    {
        change (*next);
        after.outcome = std::max (swapIn (std::move (next)), atLeast);
    }
    else
    {
        auto result = change (*next);
        after.outcome = std::max (swapIn (std::move (next)), atLeast);
        return result;
    }
}
} // namespace parvelin
