#include "plugin/Corrections.h"

namespace parvelin
{
Corrections::Snapshot Corrections::snapshot (const juce::String& name, std::optional<float> outputDb) const
{
    const juce::ScopedLock sl (lock);
    return { name, slotArray, measured, bypass.load(), idle, playing, messageList, outputDb };
}

void Corrections::restore (Snapshot&& s)
{
    const juce::ScopedLock sl (lock);
    slotArray = std::move (s.slots);
    measured = std::move (s.measurements);
    bypass.store (s.bypass);
    idle = std::move (s.idle);
    playing = s.playingSet;
    messageList = std::move (s.messages);

    // A response still on its way from before gives way to what the step brings back.
    const auto action = ++actions;
    std::fill (responseSetBy.begin(), responseSetBy.end(), action);

    noteUnplayableResponses();
    changed (true);
}

Corrections::Step::Step (Corrections& c, const juce::String& name) : owner (c)
{
    if (owner.stepDepth++ == 0)
        owner.rememberStep (name, std::nullopt);
}

Corrections::Step::~Step()
{
    --owner.stepDepth;
}

void Corrections::rememberStep (const juce::String& name, std::optional<float> outputDb)
{
    auto before = snapshot (name, outputDb);
    const juce::ScopedLock sl (lock);
    undoSteps.push_back (std::move (before));
    redoSteps.clear();

    if ((int) undoSteps.size() > maxSteps)
        undoSteps.erase (undoSteps.begin());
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
    return undoSteps.empty() ? juce::String() : undoSteps.back().name;
}

juce::String Corrections::redoName() const
{
    const juce::ScopedLock sl (lock);
    return redoSteps.empty() ? juce::String() : redoSteps.back().name;
}

std::optional<float> Corrections::undo (float outputNow)
{
    return step (undoSteps, redoSteps, outputNow);
}

std::optional<float> Corrections::redo (float outputNow)
{
    return step (redoSteps, undoSteps, outputNow);
}

std::optional<float> Corrections::step (std::vector<Snapshot>& from, std::vector<Snapshot>& to, float outputNow)
{
    Snapshot taken;

    {
        const juce::ScopedLock sl (lock);

        if (from.empty())
            return std::nullopt;

        taken = std::move (from.back());
        from.pop_back();
    }

    // The way back to now: the same name, and "output" as it is when the step kept one.
    to.push_back (snapshot (taken.name, taken.outputDb.has_value() ? std::optional<float> (outputNow) : std::nullopt));
    const auto output = taken.outputDb;
    restore (std::move (taken));
    return output;
}

juce::String Corrections::channelName (int channel) const
{
    return bus.channelLabel (juce::jlimit (0, maxChannels - 1, channel));
}

juce::String Corrections::aboutChannel (int channel, const juce::String& message) const
{
    return channelName (channel) + ": " + message;
}

juce::String Corrections::filesName (const juce::StringArray& paths) const
{
    if (paths.size() == 1)
        return "'" + juce::File::getCurrentWorkingDirectory().getChildFile (paths[0]).getFileName() + "'";

    return juce::String (paths.size()) + " files";
}
} // namespace parvelin
