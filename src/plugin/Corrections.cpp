#include "plugin/Corrections.h"

#include "plugin/Worker.h"

#include <algorithm>
#include <new>

namespace parvelin
{
const char* sourceKindName (SourceKind kind)
{
    switch (kind)
    {
        case SourceKind::rew: return "rew";
        case SourceKind::ulvaCurrent: return "ulva-current";
        case SourceKind::ulvaNamed: return "ulva-named";
        case SourceKind::fit: return "fit";
        case SourceKind::none: break;
    }

    return "none";
}

Corrections::Corrections (Bus& b, ProgramCompiler& c, Worker& w) : bus (b), compiler (c), worker (w) {}

//==============================================================================
std::shared_ptr<const CorrectionsValue> Corrections::current() const
{
    const juce::ScopedLock sl (lock);
    return value;
}

Corrections::View Corrections::view() const
{
    const juce::ScopedLock sl (lock);
    return { value, undoSteps.empty() ? juce::String() : undoSteps.back().name,
             redoSteps.empty() ? juce::String() : redoSteps.back().name, rate };
}

ChannelSlot Corrections::slot (int channel) const
{
    return current()->slots()[(size_t) juce::jlimit (0, maxChannels - 1, channel)];
}

ChannelSlots Corrections::slots() const
{
    return current()->slots();
}

juce::StringArray Corrections::messages() const
{
    return current()->messages;
}

double Corrections::sampleRate() const
{
    const juce::ScopedLock sl (lock);
    return rate;
}

int Corrections::loadedChannelCount() const
{
    const auto now = current();
    int count = 0;

    for (int ch = 0; ch < bus.numActiveChannels(); ++ch)
        if (now->slots()[(size_t) ch].isLoaded())
            ++count;

    return count;
}

bool Corrections::isLoadingResponse (int channel) const
{
    if (channel < 0 || channel >= maxChannels)
        return false;

    {
        const juce::ScopedLock sl (lock);
        const auto& s = value->slots()[(size_t) channel];

        // A load shows on the channel it was made on; the channels after it that it may fill wait quietly.
        if (reloadingResponses[(size_t) channel] > 0 || (s.pendingLoad != 0 && s.pendingFileChannel == 0))
            return true;
    }

    return compiler.isPreparing (channel);
}

Corrections::Naming Corrections::naming() const
{
    Naming n;
    n.count = bus.numActiveChannels();

    for (int i = 0; i < n.count; ++i)
    {
        n.labels.add (bus.channelLabel (i));
        n.names.add (bus.channelName (i));
    }

    return n;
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

//==============================================================================
Corrections::Outcome Corrections::swapIn (std::shared_ptr<Value> next)
{
    const auto& was = *value;

    // A response on its way plays nothing yet: its mark is only shown, as the channel's loading.
    const bool plays = next->playing != was.playing
                       || ! std::equal (next->slots().begin(), next->slots().end(), was.slots().begin(), sameSlot);
    const bool shown = plays || next->levelMatched != was.levelMatched || next->messages != was.messages
                       || ! next->sameCorrectionsAs (was) || ! samePendingLoads (*next, was);

    if (! shown)
        return Outcome::none;

    next->generation = was.generation + 1;
    bypass.store (next->playingSet().bypass);
    value = std::move (next);
    return plays ? Outcome::played : Outcome::shown;
}

void Corrections::publish (Outcome outcome) noexcept
{
    if (outcome == Outcome::none)
        return;

    // A user's action compiles and announces once, at its end; the worker's landings meanwhile do their own.
    if (stepThread.load() == juce::Thread::getCurrentThreadId())
    {
        stepAnnounces = true;
        stepRecompiles = stepRecompiles || outcome == Outcome::played;
        return;
    }

    publishNow (outcome == Outcome::played);
}

void Corrections::publishNow (bool recompile) noexcept
{
    const juce::ScopedLock pl (publishing);
    juce::String failure;

    try
    {
        // The value as it is now, not as the caller left it: whichever thread publishes last publishes the latest.
        ValuePtr now;
        double atRate = 0.0;

        {
            const juce::ScopedLock sl (lock);
            now = value;
            atRate = rate;
        }

        if (recompile)
            compiler.compile (now->slots(), atRate, false);

        bus.correctionsChanged (*now);
        return;
    }
    catch (const std::bad_alloc&)
    {
        failure = "PARVELIN needs more memory than there is to play the corrections as they are now";
    }
    catch (const std::exception& e)
    {
        failure = "PARVELIN could not play the corrections as they are now (" + juce::String (e.what()) + ")";
    }

    try
    {
        ValuePtr said;

        {
            const juce::ScopedLock sl (lock);
            auto next = std::make_shared<Value> (*value);
            next->messages.addIfNotAlreadyThere (failure);

            if (swapIn (std::move (next)) != Outcome::none)
                said = value;
        }

        if (said != nullptr)
            bus.correctionsChanged (*said);
    }
    catch (...)
    {
        // Nothing more can be said without the memory to say it; the engine plays what it played.
    }
}

void Corrections::prepare (double newSampleRate)
{
    {
        const juce::ScopedLock sl (lock);
        rate = newSampleRate;
    }

    {
        const juce::ScopedLock pl (publishing);
        compiler.compile (current()->slots(), newSampleRate, true);
    }

    transact ([&] (Value& v) { noteUnplayableResponses (v, newSampleRate); });
}

void Corrections::recompile()
{
    const juce::ScopedLock pl (publishing);
    compiler.compile (current()->slots(), sampleRate(), false);
}

void Corrections::dismissMessages()
{
    transact ([] (Value& v) { v.messages.clear(); });
}

void Corrections::report (const juce::String& message)
{
    transact ([&] (Value& v) { v.messages.addIfNotAlreadyThere (message); });
}

void Corrections::withdraw (const juce::String& message)
{
    transact ([&] (Value& v) { v.messages.removeString (message); });
}

void Corrections::noteUnplayableResponses (Value& v, double atRate) const
{
    // A project saved at one rate and opened at a higher one may hold a response longer than a channel plays: it is
    // kept (and saved again), but plays only at a rate where it fits, as a load would refuse it.
    if (atRate <= 0.0)
        return;

    for (int ch = 0; ch < bus.numActiveChannels(); ++ch)
    {
        const auto& impulse = v.slots()[(size_t) ch].impulse;

        if (impulse == nullptr || ProgramCompiler::plays (*impulse, atRate))
            continue;

        const auto name = impulse->file != juce::File() ? "'" + impulse->file.getFileName() + "'"
                                                        : "The impulse response of channel " + juce::String (ch + 1);
        v.messages.addIfNotAlreadyThere (name + " has " + juce::String (impulse->tapsAt (atRate)) + " taps at "
                                         + juce::String (atRate, 0) + " Hz; a channel plays at most "
                                         + juce::String (maxImpulseTaps));
    }
}

void Corrections::finishLoading()
{
    worker.waitUntilIdle();
}

void Corrections::checkSourceFiles()
{
    guarded (
        "Following the source files",
        [this]
        {
            struct Look
            {
                int channel;
                juce::File file;
                juce::Time modTime;
                bool missing, correction;
            };

            std::vector<Look> looks, responseLooks;

            {
                const auto now = current();

                for (int ch = 0; ch < maxChannels; ++ch)
                {
                    const auto& s = now->slots()[(size_t) ch];

                    if (s.file != juce::File())
                        looks.push_back ({ ch, s.file, s.modTime, s.missing, s.isCorrectionFile() });

                    if (s.impulse != nullptr && s.impulse->file != juce::File())
                        responseLooks.push_back ({ ch, s.impulse->file, s.impulseModTime, s.impulseMissing, false });
                }
            }

            // One look is one batch: whatever changed is compiled and announced once, at its end. The disk is looked
            // at with the lock let go; what changed is read, then put in by a transaction.
            const Step batch (*this, {});
            juce::StringArray reloadedCorrections;

            const auto markMissing = [this] (const Look& look, bool response)
            {
                transact (
                    [&] (Value& v)
                    {
                        auto& s = v.slots()[(size_t) look.channel];

                        if (response ? (s.impulse != nullptr && s.impulse->file == look.file) : s.file == look.file)
                            (response ? s.impulseMissing : s.missing) = true;
                    });
            };

            for (const auto& look : looks)
            {
                if (! look.file.exists())
                {
                    // The slot keeps playing what it has; say so once.
                    if (! look.missing)
                        markMissing (look, false);

                    continue;
                }

                if (! look.missing && look.file.getLastModificationTime() == look.modTime)
                    continue;

                if (look.correction)
                {
                    // One read of a correction file updates every channel that plays from it.
                    if (reloadedCorrections.contains (look.file.getFullPathName()))
                        continue;

                    reloadedCorrections.add (look.file.getFullPathName());
                    refreshHcorr (look.file);
                }
                else
                {
                    loadIntoSlot (look.file, look.channel, false);
                }
            }

            // Responses are followed the same way, each channel on its own (it may play any channel of its
            // file); the worker reads them.
            for (const auto& look : responseLooks)
            {
                if (! look.file.exists())
                {
                    if (! look.missing)
                        markMissing (look, true);

                    continue;
                }

                const auto modified = look.file.getLastModificationTime();

                if (! look.missing && modified == look.modTime)
                    continue;

                // Looked at once per change: a file that will not read is not read again until it changes.
                const auto fileChannel = transact (
                    [&] (Value& v) -> int
                    {
                        auto& s = v.slots()[(size_t) look.channel];

                        if (s.impulse == nullptr || s.impulse->file != look.file)
                            return -1;

                        s.impulseModTime = modified;
                        s.impulseMissing = false;
                        return s.impulse->fileChannel;
                    });

                if (fileChannel >= 0)
                    reloadImpulse (look.channel, look.file, fileChannel);
            }

            checkMeasurementFiles();
            checkTargetFiles();
            return 0;
        });
}
} // namespace parvelin
