/*
 * Holds the undo and redo history of the corrections, and lands a response that finishes loading
 * into each place that waits for it. A Step takes a snapshot when the outermost one opens; when it
 * ends, that snapshot goes on the undo stack if the state differs or a load is still on its way.
 * Undo and redo move a snapshot between the two stacks, leaving one of the present state on the
 * other. Both stacks, the open step and the live and idle sets are guarded by the same lock, and
 * landResponse counts on its caller to hold it.
 */
#include "plugin/Corrections.h"

#include <algorithm>

namespace parvelin
{
namespace
{
// The sources are compared as pointers, so a file read again counts as a change even when its
// content is the same.
bool sameMeasurement (const MeasuredChannel& a, const MeasuredChannel& b)
{
    return a.source == b.source && a.modTime == b.modTime && a.missing == b.missing;
}

bool sameBands (const std::vector<FilterSpec>& a, const std::vector<FilterSpec>& b)
{
    // With both end iterators given, lists of different length are unequal rather than read past
    // the end. Order counts too: the same two filters swapped are a difference. Values are
    // compared exactly, which is enough because an untouched copy holds identical numbers.
    return std::equal (a.begin(), a.end(), b.begin(), b.end(),
                       [] (const FilterSpec& x, const FilterSpec& y) {
                           return x.type == y.type && x.fc == y.fc && x.gain == y.gain && x.q == y.q
                                  && x.enabled == y.enabled;
                       });
}
} // namespace

// The impulse is compared by pointer, which spares comparing taps; two loads of one file are
// therefore different.
bool sameSlot (const ChannelSlot& a, const ChannelSlot& b)
{
    // A response still on its way is no difference yet: when it lands, the step it belongs to is told.
    return sameBands (a.eq, b.eq) && sameBands (a.phase, b.phase) && a.delayMs == b.delayMs && a.gainDb == b.gainDb
           && a.polarity == b.polarity && a.calibratedAt == b.calibratedAt && a.file == b.file && a.modTime == b.modTime
           && a.warnings == b.warnings && a.missing == b.missing && a.source == b.source && a.name == b.name
           && a.calChannel == b.calChannel && a.calChannels == b.calChannels && a.impulse == b.impulse
           && a.impulseModTime == b.impulseModTime && a.impulseMissing == b.impulseMissing;
}

bool sameCorrections (const ChannelSlots& slotsA, const MeasuredChannels& measuredA, ChannelMask bypassA,
                      const ChannelSlots& slotsB, const MeasuredChannels& measuredB, ChannelMask bypassB)
{
    if (bypassA != bypassB)
        return false;

    for (size_t ch = 0; ch < slotsA.size(); ++ch)
        if (! sameSlot (slotsA[ch], slotsB[ch]) || ! sameMeasurement (measuredA[ch], measuredB[ch]))
            return false;

    return true;
}

bool CorrectionSet::sameAs (const CorrectionSet& other) const
{
    return sameCorrections (slots, measurements, bypass, other.slots, other.measurements, other.bypass);
}

Corrections::Snapshot Corrections::snapshot (const juce::String& name, std::optional<float> outputDb) const
{
    const juce::ScopedLock sl (lock);
    // The flag starts as true, so a snapshot pushed as it is counts as a real change; Step sets it
    // to false and works it out at its end.
    return { name, slotArray, measured, bypass.load(), idle, playing, messageList, outputDb, {}, true, {} };
}

// Uses up the snapshot, so step() takes its own snapshot of the present first. Messages go back
// along with the corrections.
void Corrections::restore (Snapshot&& s)
{
    const juce::ScopedLock sl (lock);

    // A step puts back what each set held; which set plays stays as the user chose it since.
    if (s.playingSet == playing)
    {
        slotArray = std::move (s.slots);
        measured = std::move (s.measurements);
        bypass.store (s.bypass);
        idle = std::move (s.idle);
    }
    else
    {
        // The sets have traded places since the snapshot. If A played then and B plays now, the
        // snapshot's playing half (A) goes to the idle set and its idle half (B) goes live.
        idle = { std::move (s.slots), std::move (s.measurements), s.bypass };
        slotArray = std::move (s.idle.slots);
        measured = std::move (s.idle.measurements);
        bypass.store (s.idle.bypass);
    }

    messageList = std::move (s.messages);
    noteUnplayableResponses();
    changed (true);
}

Corrections::Step::Step (Corrections& c, const juce::String& name) : owner (c)
{
    // Nested steps fold into the outermost one: depth 0 to 1 takes the snapshot, 1 to 2 returns
    // here, and the user gets one undo for the whole action.
    if (owner.stepDepth++ > 0)
        return;

    auto before = owner.snapshot (name, std::nullopt);
    // False until proven: a load that lands while the step is open can set it through
    // finishStepLoad, and the destructor's comparison can set it too.
    before.changedSomething = false;
    const juce::ScopedLock sl (owner.lock);
    owner.openStep = std::move (before);
}

Corrections::Step::~Step()
{
    if (--owner.stepDepth > 0)
        return;

    const juce::ScopedLock sl (owner.lock);

    if (! owner.openStep.has_value())
        return;

    auto before = std::move (*owner.openStep);
    owner.openStep.reset();

    // Messages are left out of the comparison, so an action that changed nothing but the messages
    // makes no step.
    before.changedSomething = before.changedSomething || before.playingSet != owner.playing
                              || ! sameCorrections (before.slots, before.measurements, before.bypass, owner.slotArray,
                                                    owner.measured, owner.bypass.load())
                              || ! before.idle.sameAs (owner.idle);

    // A refused file, a drop of nothing that loads: no step that would undo nothing.
    if (before.changedSomething || ! before.loads.empty())
        owner.pushStep (std::move (before));
}

// To be called before the change it is for, since it pushes the state as it is now. An output
// level given here is handed back by undo.
void Corrections::rememberStep (const juce::String& name, std::optional<float> outputDb)
{
    pushStep (snapshot (name, outputDb));
}

void Corrections::pushStep (Snapshot&& before)
{
    const juce::ScopedLock sl (lock);

    // The step waits on a load that may still be refused. The redos are set aside in it rather
    // than dropped, so that finishStepLoad can give them back if nothing lands.
    if (! before.changedSomething)
        before.displacedRedos = std::move (redoSteps);

    undoSteps.push_back (std::move (before));
    redoSteps.clear();

    // Beyond the limit the oldest step goes, along with any redos set aside in it.
    if ((int) undoSteps.size() > maxSteps)
        undoSteps.erase (undoSteps.begin());
}

// Puts a finished load into each slot marked with its number, in both sets and throughout the
// history, and returns just the landings in the playing set. Empty sources mean the load was
// refused: the marks are cleared and nothing is put in.
std::vector<Corrections::Landing>
Corrections::landResponse (std::uint64_t load, const std::vector<std::shared_ptr<const ImpulseSource>>& sources,
                           juce::Time modTime)
{
    std::vector<Landing> playingNow;
    int landedAnywhere = 0;

    const auto landIn = [&] (ChannelSlots& slots, bool plays)
    {
        for (size_t ch = 0; ch < slots.size(); ++ch)
        {
            auto& s = slots[ch];

            if (s.pendingLoad != load)
                continue;

            // Cleared before the range check, so a slot beyond the file's channels stops waiting
            // too. A two-channel file loaded with room for three marks file channels 0, 1 and 2;
            // the third slot loses its mark and keeps the response it had.
            s.pendingLoad = 0;
            const auto fileChannel = (size_t) s.pendingFileChannel;

            if (fileChannel >= sources.size())
                continue;

            s.impulse = sources[fileChannel];
            s.impulseModTime = modTime;
            s.impulseMissing = false;
            ++landedAnywhere;

            if (plays)
                playingNow.push_back ({ (int) ch, (int) fileChannel });
        }
    };

    landIn (slotArray, true);
    landIn (idle.slots, false);

    const auto landInStep = [&] (Snapshot& s)
    {
        landIn (s.slots, false);
        landIn (s.idle.slots, false);
    };

    // The redos a step displaced are steps of the history too (they never hold displaced redos of their own).
    for (auto& s : undoSteps)
    {
        landInStep (s);
        std::for_each (s.displacedRedos.begin(), s.displacedRedos.end(), landInStep);
    }

    std::for_each (redoSteps.begin(), redoSteps.end(), landInStep);

    if (openStep.has_value())
        landInStep (*openStep);

    // Comes after the landings, because whether any slot took the response decides if the waiting
    // steps changed something.
    finishStepLoad (load, landedAnywhere > 0);
    return playingNow;
}

void Corrections::finishStepLoad (std::uint64_t load, bool landed)
{
    // Returns whether the step is now one that changed nothing.
    const auto finish = [load, landed] (Snapshot& s)
    {
        const auto it = std::find (s.loads.begin(), s.loads.end(), load);

        // A step that did not wait for this load is left as it is.
        if (it == s.loads.end())
            return false;

        s.loads.erase (it);
        s.changedSomething = s.changedSomething || landed;

        // Once something has landed the step is a real change, and the redos it displaced are gone
        // for good.
        if (s.changedSomething)
            s.displacedRedos.clear();

        return s.loads.empty() && ! s.changedSomething;
    };

    if (openStep.has_value())
        finish (*openStep); // its end decides

    // The last step, undoing nothing now, gives back the redos it displaced.
    if (! undoSteps.empty() && finish (undoSteps.back()))
    {
        // Redos already on the stack take precedence; those set aside are then dropped with the
        // step.
        if (redoSteps.empty())
            redoSteps = std::move (undoSteps.back().displacedRedos);

        undoSteps.pop_back();
    }

    // Steps deeper down that turn out empty go without giving back redos. Meeting the last step
    // again does no harm: its load is already erased, so finish returns false.
    for (auto* steps : { &undoSteps, &redoSteps })
        steps->erase (std::remove_if (steps->begin(), steps->end(), finish), steps->end());
}

bool Corrections::canUndo() const
{
    const juce::ScopedLock sl (lock);
    return ! undoSteps.empty();
}

bool Corrections::canRedo() const
{
    const juce::ScopedLock sl (lock);
    return ! redoSteps.empty();
}

juce::String Corrections::undoName() const
{
    const juce::ScopedLock sl (lock);
    // The back of the stack is the step undone next; an empty name means there is none.
    return undoSteps.empty() ? juce::String() : undoSteps.back().name;
}

juce::String Corrections::redoName() const
{
    const juce::ScopedLock sl (lock);
    return redoSteps.empty() ? juce::String() : redoSteps.back().name;
}

// Returns the output level to put back, or nothing when the stack is empty or the step kept no
// level.
std::optional<float> Corrections::undo (float outputNow)
{
    return step (undoSteps, redoSteps, outputNow);
}

std::optional<float> Corrections::redo (float outputNow)
{
    // The same move with the stacks exchanged.
    return step (redoSteps, undoSteps, outputNow);
}

std::optional<float> Corrections::step (std::vector<Snapshot>& from, std::vector<Snapshot>& to, float outputNow)
{
    // One hold of the lock: a response that lands meanwhile finds the step on one stack or the other.
    const juce::ScopedLock sl (lock);

    if (from.empty())
        return std::nullopt;

    auto taken = std::move (from.back());
    from.pop_back();

    // The way back to now: the same name, "output" as it is when the step kept one, and the step's loads still on
    // their way, which land in it.
    auto back = snapshot (taken.name, taken.outputDb.has_value() ? std::optional<float> (outputNow) : std::nullopt);
    // The loads are copied because the restored slots may still carry their marks. Displaced redos
    // are not carried over.
    back.loads = taken.loads;
    back.changedSomething = taken.changedSomething;
    to.push_back (std::move (back));

    const auto output = taken.outputDb;
    restore (std::move (taken));
    return output;
}

juce::String Corrections::channelName (int channel) const
{
    // An index out of range is clamped, so -1 gives the label of the first channel.
    return bus.channelLabel (juce::jlimit (0, maxChannels - 1, channel));
}

juce::String Corrections::aboutChannel (int channel, const juce::String& message) const
{
    return channelName (channel) + ": " + message;
}

// One path gives its quoted file name, with a relative path resolved against the working
// directory; three give "3 files".
juce::String Corrections::filesName (const juce::StringArray& paths) const
{
    if (paths.size() == 1)
        return "'" + juce::File::getCurrentWorkingDirectory().getChildFile (paths[0]).getFileName() + "'";

    return juce::String (paths.size()) + " files";
}
} // namespace parvelin
