#include "plugin/Corrections.h"

#include "formats/MeasurementFile.h"
#include "formats/Parallel.h"
#include "formats/SourceFile.h"
#include "formats/StateText.h"

namespace parvelin
{
MeasuredChannel Corrections::measurement (int channel) const
{
    return current()->playingSet().measurements[(size_t) juce::jlimit (0, maxChannels - 1, channel)];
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

    const Step step (*this, "load of the measurement '" + file.getFileName() + "' on " + channelName (channel));

    return guarded (
        "Loading the measurement '" + file.getFileName() + "'",
        [&]
        {
            const auto modTime = file.getLastModificationTime();
            juce::String problem;
            auto source = readMeasurementFile (file, problem);

            const bool read = source != nullptr;

            transact (
                [&] (Value& v)
                {
                    if (freshMessages)
                        v.messages.clear();

                    if (read)
                        v.playingSet().measurements[(size_t) channel] = { std::move (source), modTime, false };
                    else
                        v.messages.add (aboutChannel (channel, problem) + "; the channel keeps what it showed");
                });

            return read;
        });
}

void Corrections::clearMeasurement (int channel)
{
    if (channel < 0 || channel >= maxChannels)
        return;

    const Step step (*this, "removal of the measurement on " + channelName (channel));

    transact (
        [&] (Value& v)
        {
            v.playingSet().measurements[(size_t) channel] = {};
            v.messages.clear();
        });
}

bool Corrections::checkMeasurementFiles()
{
    const auto looks = current()->playingSet().measurements;
    bool anyChange = false;

    for (size_t ch = 0; ch < looks.size(); ++ch)
    {
        const auto& look = looks[ch];

        if (look.source == nullptr || look.source->file == juce::File())
            continue;

        const auto& file = look.source->file;
        const bool exists = file.existsAsFile();
        const auto modified = exists ? file.getLastModificationTime() : juce::Time();

        if (exists && ! look.missing && modified == look.modTime)
            continue;

        if (! exists && look.missing)
            continue;

        // A file that went keeps showing what it held; one that changed is read again, and one that no longer reads
        // as a measurement leaves the last one shown, with a message, until it changes again.
        juce::String problem;
        auto reread = exists ? readMeasurementFile (file, problem) : nullptr;

        transact (
            [&] (Value& v)
            {
                auto& m = v.playingSet().measurements[ch];

                if (m.source != look.source)
                    return;

                m.missing = ! exists;
                m.modTime = modified;

                if (reread != nullptr)
                    m.source = std::move (reread);
                else if (problem.isNotEmpty())
                    v.messages.addIfNotAlreadyThere (aboutChannel ((int) ch, problem));
            });

        anyChange = true;
    }

    return anyChange;
}

void Corrections::readMeasurements (const juce::XmlElement& rew, CorrectionSet& set, juce::StringArray& messages)
{
    // Read side by side, then put in their places in the file's order.
    std::vector<const juce::XmlElement*> elements;

    for (auto* e : rew.getChildWithTagNameIterator ("MEASUREMENT"))
        elements.push_back (e);

    std::vector<juce::String> texts (elements.size());
    std::vector<MeasurementReading> readings (elements.size());

    forEachInParallel (elements.size(),
                       [&] (size_t k)
                       {
                           texts[k] = state::textOf (*elements[k]);
                           readings[k] = readMeasurement (state::utf8Of (texts[k]));
                       });

    for (size_t k = 0; k < elements.size(); ++k)
    {
        const auto* e = elements[k];
        const int index = e->getIntAttribute ("index", -1);

        if (index < 0 || index >= maxChannels)
            continue;

        const auto& text = texts[k];
        auto& reading = readings[k];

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
        slot.modTime = m->file != juce::File() && ! slot.missing ? m->file.getLastModificationTime() : juce::Time();
        slot.source = std::move (m);
    }
}
} // namespace parvelin
