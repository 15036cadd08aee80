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

} // namespace

bool sameBands (const std::vector<FilterSpec>& a, const std::vector<FilterSpec>& b)
{
    return std::equal (a.begin(), a.end(), b.begin(), b.end(),
                       [] (const FilterSpec& x, const FilterSpec& y) {
                           return x.type == y.type && x.fc == y.fc && x.gain == y.gain && x.q == y.q
                                  && x.enabled == y.enabled;
                       });
}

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

Corrections::HistoryStep Corrections::stepFrom (const juce::String& name, std::optional<float> outputDb) const
{
    const juce::ScopedLock sl (lock);
    return { name, value, outputDb, {}, true, {} };
}

Corrections::Step::Step (Corrections& c, const juce::String& name) : owner (c)
{
    if (owner.stepDepth++ > 0)
        return;

    owner.stepThread.store (juce::Thread::getCurrentThreadId());
    owner.stepRecompiles = owner.stepAnnounces = false;

    // A batch without a name (the watcher's look) compiles and announces once, and is no step of the history.
    if (name.isEmpty())
        return;

    // Taken in the same hold of the lock as it is opened: a response that lands in between finds it.
    const juce::ScopedLock sl (owner.lock);
    owner.openStep = owner.stepFrom (name, std::nullopt);
    owner.openStep->changedSomething = false;
}

Corrections::Step::~Step()
{
    if (--owner.stepDepth > 0)
        return;

    {
        const juce::ScopedLock sl (owner.lock);

        if (owner.openStep.has_value())
        {
            auto before = std::move (*owner.openStep);
            owner.openStep.reset();

            // Which set plays is the user's choice, never part of a step.
            before.changedSomething = before.changedSomething || ! before.value->sameCorrectionsAs (*owner.value);

            // A refused file, a drop of nothing that loads: no step that would undo nothing.
            if (before.changedSomething || ! before.loads.empty())
                owner.pushStep (std::move (before));
        }
    }

    owner.stepThread.store (nullptr);

    if (owner.stepAnnounces)
        owner.publishNow (owner.stepRecompiles);
}

void Corrections::rememberStep (const juce::String& name, std::optional<float> outputDb)
{
    const juce::ScopedLock sl (lock);
    pushStep (stepFrom (name, outputDb));
}

void Corrections::pushStep (HistoryStep&& before)
{
    const juce::ScopedLock sl (lock);

    if (! before.changedSomething)
        before.displacedRedos = std::move (redoSteps);

    undoSteps.push_back (std::move (before));
    redoSteps.clear();

    if ((int) undoSteps.size() > maxSteps)
        undoSteps.erase (undoSteps.begin());
}

namespace
{
/** Lands a response in the slots of a set that wait for it; fills which of them play, when asked. Returns how many
    it filled. */
template <typename Sources, typename Filled>
int landIn (ChannelSlots& slots, std::uint64_t load, const Sources& sources, juce::Time modTime, Filled&& filled)
{
    int count = 0;

    for (size_t ch = 0; ch < slots.size(); ++ch)
    {
        auto& s = slots[ch];

        if (s.pendingLoad != load)
            continue;

        s.pendingLoad = 0;
        const auto fileChannel = (size_t) s.pendingFileChannel;

        if (fileChannel >= sources.size())
            continue;

        s.impulse = sources[fileChannel];
        s.impulseModTime = modTime;
        s.impulseMissing = false;
        ++count;
        filled ((int) ch, (int) fileChannel);
    }

    return count;
}

bool waitsFor (const CorrectionsValue& v, std::uint64_t load)
{
    for (const auto& set : v.sets)
        for (const auto& s : set.slots)
            if (s.pendingLoad == load)
                return true;

    return false;
}
} // namespace

std::vector<Corrections::Landing>
Corrections::landResponse (Value& v, std::uint64_t load,
                           const std::vector<std::shared_ptr<const ImpulseSource>>& sources, juce::Time modTime)
{
    std::vector<Landing> playingNow;
    const auto nowhere = [] (int, int) {};

    int landedAnywhere = landIn (v.slots(), load, sources, modTime,
                                 [&] (int ch, int fileChannel) {
                                     playingNow.push_back ({ ch, fileChannel });
                                 });
    landedAnywhere += landIn (v.idleSet().slots, load, sources, modTime, nowhere);

    // A step's value is never changed: one that waits for the load is replaced by a copy in which it landed.
    const auto landInStep = [&] (HistoryStep& s)
    {
        if (! waitsFor (*s.value, load))
            return;

        auto landed = std::make_shared<Value> (*s.value);

        for (auto& set : landed->sets)
            landedAnywhere += landIn (set.slots, load, sources, modTime, nowhere);

        s.value = std::move (landed);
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

    finishStepLoad (load, landedAnywhere > 0);
    return playingNow;
}

void Corrections::finishStepLoad (std::uint64_t load, bool landed)
{
    // Returns whether the step is now one that changed nothing.
    const auto finish = [load, landed] (HistoryStep& s)
    {
        const auto it = std::find (s.loads.begin(), s.loads.end(), load);

        if (it == s.loads.end())
            return false;

        s.loads.erase (it);
        s.changedSomething = s.changedSomething || landed;

        if (s.changedSomething)
            s.displacedRedos.clear();

        return s.loads.empty() && ! s.changedSomething;
    };

    if (openStep.has_value())
        finish (*openStep); // its end decides

    // The last step, undoing nothing now, gives back the redos it displaced.
    if (! undoSteps.empty() && finish (undoSteps.back()))
    {
        if (redoSteps.empty())
            redoSteps = std::move (undoSteps.back().displacedRedos);

        undoSteps.pop_back();
    }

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
    return view().undoName;
}

juce::String Corrections::redoName() const
{
    return view().redoName;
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

std::optional<float> Corrections::step (std::vector<HistoryStep>& from, std::vector<HistoryStep>& to, float outputNow)
{
    std::optional<float> output;

    // One transaction: a response that lands meanwhile finds the step on one stack or the other.
    transact (
        [&] (Value& v)
        {
            if (from.empty())
                return;

            auto taken = std::move (from.back());
            from.pop_back();

            // The way back to now: the same name, "output" as it is when the step kept one, and the step's loads
            // still on their way, which land in it.
            to.push_back ({ taken.name,
                            value,
                            taken.outputDb.has_value() ? std::optional<float> (outputNow) : std::nullopt,
                            taken.loads,
                            taken.changedSomething,
                            {} });
            output = taken.outputDb;

            // A step puts back what each set held, what the room aims at and the messages; which set plays and
            // level matching stay as the user chose them since.
            v.sets = taken.value->sets;
            v.aim = taken.value->aim;
            v.messages = taken.value->messages;
            noteUnplayableResponses (v, rate);
        },
        Outcome::shown); // the history's ends moved even where the corrections did not (a step of "output" alone)

    return output;
}
} // namespace parvelin
