/*
 * Gives readers locked copies of the corrections, compiles the slots, keeps the user's messages
 * and follows the source files on disk. A change to the playing slots ends in changed(), which
 * compiles under the caller's lock and then tells the bus; a change to the messages alone only
 * tells the bus. checkSourceFiles() lists the files under the lock, looks at the disk without it,
 * and takes the lock again to store what it found, checking first that the slot still holds the
 * same file.
 */
#include "plugin/Corrections.h"

#include "plugin/Worker.h"

#include <new>

namespace parvelin
{
// These names are saved: writeSet() stores them and readSet() compares against them. Were
// "ulva-current" renamed, a saved channel of that kind would come back as rew or none, without its
// phase bands, delay and gain.
const char* sourceKindName (SourceKind kind)
{
    switch (kind)
    {
        case SourceKind::rew: return "rew";
        case SourceKind::ulvaCurrent: return "ulva-current";
        case SourceKind::ulvaNamed: return "ulva-named";
        case SourceKind::none: break;
    }

    return "none";
}

Corrections::Corrections (Bus& b, ProgramCompiler& c, Worker& w) : bus (b), compiler (c), worker (w) {}

ChannelSlot Corrections::slot (int channel) const
{
    const juce::ScopedLock sl (lock);
    return slotArray[(size_t) juce::jlimit (0, maxChannels - 1, channel)];
}

ChannelSlots Corrections::slots() const
{
    const juce::ScopedLock sl (lock);
    return slotArray;
}

juce::StringArray Corrections::messages() const
{
    const juce::ScopedLock sl (lock);
    return messageList;
}

double Corrections::sampleRate() const
{
    const juce::ScopedLock sl (lock);
    return rate;
}

int Corrections::loadedChannelCount() const
{
    const juce::ScopedLock sl (lock);
    int count = 0;

    // Counts only as far as the bus reaches: a slot loaded beyond its active channels stays in
    // slotArray but is left out here.
    for (int ch = 0; ch < bus.numActiveChannels(); ++ch)
        if (slotArray[(size_t) ch].isLoaded())
            ++count;

    return count;
}

bool Corrections::isLoadingResponse (int channel) const
{
    if (channel < 0 || channel >= maxChannels)
        return false;

    {
        const juce::ScopedLock sl (lock);

        const auto& s = slotArray[(size_t) channel];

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

void Corrections::prepare (double newSampleRate)
{
    const juce::ScopedLock sl (lock);
    rate = newSampleRate;
    compiler.compile (slotArray, rate, true);
    noteUnplayableResponses();
}

void Corrections::recompile()
{
    const juce::ScopedLock sl (lock);
    compiler.compile (slotArray, rate, false);
}

// Reads slotArray and rate without locking, so its callers hold the lock. The bus is told while
// they still hold it; the lock is re-entrant, so a listener that reads back on the same thread
// does not block.
void Corrections::changed (bool recompileFirst)
{
    if (recompileFirst)
        compiler.compile (slotArray, rate, false);

    bus.correctionsChanged();
}

void Corrections::dismissMessages()
{
    {
        const juce::ScopedLock sl (lock);

        if (messageList.isEmpty())
            return;

        messageList.clear();
    }

    bus.correctionsChanged();
}

void Corrections::report (const juce::String& message)
{
    {
        const juce::ScopedLock sl (lock);
        // A message already in the list is not added twice, though it is announced again.
        messageList.addIfNotAlreadyThere (message);
    }

    bus.correctionsChanged();
}

void Corrections::withdraw (const juce::String& message)
{
    {
        const juce::ScopedLock sl (lock);

        if (! messageList.contains (message))
            return;

        messageList.removeString (message);
    }

    bus.correctionsChanged();
}

// Needs the lock held. It adds to messageList without announcing, so playSet(), copySet() and
// applyState() call it before changed(), which does.
void Corrections::noteUnplayableResponses()
{
    // A project saved at one rate and opened at a higher one may hold a response longer than a channel plays: it is
    // kept (and saved again), but plays only at a rate where it fits, as a load would refuse it.
    if (rate <= 0.0)
        return;

    for (int ch = 0; ch < bus.numActiveChannels(); ++ch)
    {
        const auto& impulse = slotArray[(size_t) ch].impulse;

        if (impulse == nullptr || ProgramCompiler::plays (*impulse, rate))
            continue;

        const auto name = impulse->file != juce::File() ? "'" + impulse->file.getFileName() + "'"
                                                        : "The impulse response of channel " + juce::String (ch + 1);
        // The rate is part of the text: preparing twice at 96000 Hz leaves one message, while a
        // different rate that is also too high adds a second.
        messageList.addIfNotAlreadyThere (name + " has " + juce::String (impulse->tapsAt (rate)) + " taps at "
                                          + juce::String (rate, 0) + " Hz; a channel plays at most "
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
            // What a slot knew of its file when the list was made. Another thread may load
            // something else while the disk is being looked at, so the file is compared with the
            // slot's again before anything is marked.
            struct Look
            {
                int channel;
                juce::File file;
                juce::Time modTime;
                bool missing, correction;
            };

            std::vector<Look> looks, responseLooks;

            {
                const juce::ScopedLock sl (lock);

                for (int ch = 0; ch < maxChannels; ++ch)
                {
                    const auto& s = slotArray[(size_t) ch];

                    if (s.file != juce::File())
                        looks.push_back ({ ch, s.file, s.modTime, s.missing, s.isCorrectionFile() });

                    if (s.impulse != nullptr && s.impulse->file != juce::File())
                        responseLooks.push_back ({ ch, s.impulse->file, s.impulseModTime, s.impulseMissing, false });
                }
            }

            // The disk is looked at with the lock let go; what changed is read, then put in under the lock.
            juce::StringArray reloadedCorrections;
            bool reloaded = false, anyChange = false;

            // Returns true only when the mark goes from unset to set. A file that stays away is
            // therefore announced on one pass and not on those after it.
            const auto markMissing = [this] (const Look& look, bool response)
            {
                const juce::ScopedLock sl (lock);
                auto& s = slotArray[(size_t) look.channel];

                if (response ? (s.impulse == nullptr || s.impulse->file != look.file || s.impulseMissing)
                             : (s.file != look.file || s.missing))
                    return false;

                (response ? s.impulseMissing : s.missing) = true;
                return true;
            };

            for (const auto& look : looks)
            {
                if (! look.file.exists())
                {
                    // The slot keeps playing what it has; say so once.
                    anyChange = markMissing (look, false) || anyChange;
                    continue;
                }

                // A slot marked missing skips the comparison of times, so a file that comes back
                // with its old date is still read again.
                if (! look.missing && look.file.getLastModificationTime() == look.modTime)
                    continue;

                if (look.correction)
                {
                    // One read of a correction file updates every channel that plays from it.
                    if (reloadedCorrections.contains (look.file.getFullPathName()))
                        continue;

                    reloadedCorrections.add (look.file.getFullPathName());
                    // The call stands left of the || on purpose: the other way round, one
                    // successful reload would keep every later file in the list from being read.
                    reloaded = refreshHcorr (look.file) || reloaded;
                }
                else
                {
                    reloaded = loadIntoSlot (look.file, look.channel, false) || reloaded;
                }

                // Set even when the reload returned false: the pass then announces, but compiles
                // only if reloaded is true.
                anyChange = true;
            }

            // Responses are followed the same way, each channel on its own (it may play any channel of its
            // file); the worker reads them.
            for (const auto& look : responseLooks)
            {
                if (! look.file.exists())
                {
                    anyChange = markMissing (look, true) || anyChange;
                    continue;
                }

                const auto modified = look.file.getLastModificationTime();

                if (! look.missing && modified == look.modTime)
                    continue;

                int fileChannel = 0;

                {
                    const juce::ScopedLock sl (lock);
                    auto& s = slotArray[(size_t) look.channel];

                    if (s.impulse == nullptr || s.impulse->file != look.file)
                        continue;

                    // Taken from the slot as it is now, since the list does not carry it and the
                    // same file may have been loaded again from another of its channels.
                    fileChannel = s.impulse->fileChannel;

                    // Looked at once per change: a file that will not read is not read again until it changes.
                    s.impulseModTime = modified;
                    s.impulseMissing = false;
                }

                reloadImpulse (look.channel, look.file, fileChannel);
                anyChange = true;
            }

            anyChange = checkMeasurementFiles() || anyChange;

            if (anyChange)
            {
                const juce::ScopedLock sl (lock);
                // One compile and one announcement serve the whole pass. Changed responses and
                // measurements do not set reloaded, so on their own they only announce.
                changed (reloaded);
            }

            // guarded() returns an empty value of the operation's type after an exception, so the
            // lambda gives an int that nobody reads.
            return 0;
        });
}
} // namespace parvelin
