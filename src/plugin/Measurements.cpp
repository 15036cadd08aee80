/*
 * Keeps the measurement shown for each channel: loads it from a file, removes it, follows its file
 * on disk and restores it from saved state, and also switches the channels' bypass bits. Files are
 * read and parsed without this code's lock held, and the finished source is then put into the
 * shared array under it. Loading and removing open a Step, so they can be undone; the file check
 * and the bypass switch open none.
 */
#include "plugin/Corrections.h"

#include "formats/MeasurementFile.h"
#include "formats/SourceFile.h"
#include "formats/StateText.h"

namespace parvelin
{
// Returns a copy taken under the lock, with the channel clamped into range; the source in it stays
// alive for the caller even if the channel is loaded again.
MeasuredChannel Corrections::measurement (int channel) const
{
    const juce::ScopedLock sl (lock);
    return measured[(size_t) juce::jlimit (0, maxChannels - 1, channel)];
}

// Touches no channel. On failure it returns null and sets the problem, which begins with the
// quoted file name.
std::shared_ptr<const MeasurementSource> Corrections::readMeasurementFile (const juce::File& file,
                                                                           juce::String& problem)
{
    const auto quoted = "'" + file.getFileName() + "' ";
    const auto source = readSourceFile (file);

    if (source.problem.isNotEmpty())
    {
        problem = quoted + source.problem;
        return {};
    }

    auto reading = readMeasurement (state::utf8Of (source.text));

    if (! reading.ok())
    {
        problem = quoted + reading.problem;
        return {};
    }

    auto m = std::make_shared<MeasurementSource>();
    m->data = std::move (reading.measurement);
    m->file = file;
    // The file's text is kept in escaped form beside the parsed data, as readMeasurements does for
    // restored ones.
    m->stateText = state::escapeText (source.text);
    return m;
}

bool Corrections::loadMeasurement (const juce::File& file, int channel, bool freshMessages)
{
    if (channel < 0 || channel >= maxChannels)
        return false;

    // Opened before the reading. If the file is refused the channel stays as it was, and the
    // step's end finds no difference to remember.
    const Step step (*this, "load of the measurement '" + file.getFileName() + "' on " + channelName (channel));

    return guarded ("Loading the measurement '" + file.getFileName() + "'",
                    [&]
                    {
                        // Taken before the reading: if the file is written meanwhile, the stored
                        // time is the older one and checkMeasurementFiles reads it again.
                        const auto modTime = file.getLastModificationTime();
                        juce::String problem;
                        auto source = readMeasurementFile (file, problem);

                        // Noted now because the source is moved away below.
                        const bool read = source != nullptr;

                        {
                            const juce::ScopedLock sl (lock);

                            // A caller that passes false keeps the earlier messages and adds to
                            // them.
                            if (freshMessages)
                                messageList.clear();

                            if (read)
                                measured[(size_t) channel] = { std::move (source), modTime, false };
                            else
                                messageList.add (aboutChannel (channel, problem)
                                                 + "; the channel keeps what it showed");
                        }

                        bus.correctionsChanged();
                        return read;
                    });
}

void Corrections::clearMeasurement (int channel)
{
    if (channel < 0 || channel >= maxChannels)
        return;

    // Removing from an empty channel clears the messages but leaves no step, as nothing differs at
    // the end.
    const Step step (*this, "removal of the measurement on " + channelName (channel));

    {
        const juce::ScopedLock sl (lock);
        measured[(size_t) channel] = {};
        messageList.clear();
    }

    bus.correctionsChanged();
}

bool Corrections::isBypassed (int channel) const noexcept
{
    // The range test comes first, as it keeps the shift valid. With bits 0101, channel 2 gives 1
    // and channel 1 gives 0.
    return channel >= 0 && channel < maxChannels && ((bypassBits() >> channel) & 1u) != 0;
}

void Corrections::setBypassed (int channel, bool bypassed)
{
    if (channel < 0 || channel >= maxChannels || isBypassed (channel) == bypassed)
        return;

    {
        // Load and store are two separate operations on the atomic; without the lock, two channels
        // switched at once could lose one of the bits. For channel 2 the bit is 4, so 1 becomes 5
        // when bypassed and 1 again after.
        const juce::ScopedLock sl (lock);
        const auto bit = 1u << channel;
        bypass.store (bypassed ? (bypass.load() | bit) : (bypass.load() & ~bit));
    }

    bus.correctionsChanged();
}

// Returns whether any channel's record was updated, which includes a file that went missing or no
// longer reads.
bool Corrections::checkMeasurementFiles()
{
    // A copy to look at, so the lock is not held during the disk access below.
    MeasuredChannels looks;

    {
        const juce::ScopedLock sl (lock);
        looks = measured;
    }

    bool anyChange = false;

    for (size_t ch = 0; ch < looks.size(); ++ch)
    {
        const auto& look = looks[ch];

        if (look.source == nullptr || look.source->file == juce::File())
            continue;

        const auto& file = look.source->file;
        const bool exists = file.existsAsFile();
        const auto modified = exists ? file.getLastModificationTime() : juce::Time();

        // A file that came back is read again even if its time is unchanged, because it was marked
        // missing.
        if (exists && ! look.missing && modified == look.modTime)
            continue;

        // Still gone: this was already recorded when it went.
        if (! exists && look.missing)
            continue;

        // A file that went keeps showing what it held; one that changed is read again, and one that no longer reads
        // as a measurement leaves the last one shown, with a message, until it changes again.
        juce::String problem;
        auto reread = exists ? readMeasurementFile (file, problem) : nullptr;

        const juce::ScopedLock sl (lock);
        auto& m = measured[ch];

        // The channel was loaded, cleared or undone while the file was being read; what is there
        // now stands.
        if (m.source != look.source)
            continue;

        m.missing = ! exists;
        // Recorded even when the reading failed, so a bad file is tried once for each change and
        // not at every check.
        m.modTime = modified;

        if (reread != nullptr)
            m.source = std::move (reread);
        else if (problem.isNotEmpty())
            messageList.addIfNotAlreadyThere (aboutChannel ((int) ch, problem));

        anyChange = true;
    }

    return anyChange;
}

// Fills the set it is given, not the live one. An index out of range or a damaged text skips that
// element and the rest go on; if two elements share an index, the later one wins.
void Corrections::readMeasurements (const juce::XmlElement& rew, CorrectionSet& set, juce::StringArray& messages)
{
    for (auto* e : rew.getChildWithTagNameIterator ("MEASUREMENT"))
    {
        const int index = e->getIntAttribute ("index", -1);

        if (index < 0 || index >= maxChannels)
            continue;

        const auto text = state::textOf (*e);
        auto reading = readMeasurement (state::utf8Of (text));

        if (! reading.ok())
        {
            messages.add ("The saved measurement of channel " + juce::String (index + 1)
                          + " is damaged; it was not restored");
            continue;
        }

        auto m = std::make_shared<MeasurementSource>();
        m->data = std::move (reading.measurement);
        m->stateText = state::escapeText (text);

        const auto path = e->getStringAttribute ("path");

        m->file = state::savedFile (path);

        auto& slot = set.measurements[(size_t) index];
        slot.missing = m->file != juce::File() && ! m->file.existsAsFile();
        // The file's present time is taken while the saved text is what shows, so the file is read
        // again once its time changes from here on.
        slot.modTime = m->file != juce::File() && ! slot.missing ? m->file.getLastModificationTime() : juce::Time();
        slot.source = std::move (m);
    }
}
} // namespace parvelin
