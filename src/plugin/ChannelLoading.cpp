#include "plugin/ChannelNames.h"
#include "plugin/Corrections.h"

#include "formats/ImpulseResponseFile.h"
#include "formats/MeasurementFile.h"
#include "formats/RewParser.h"
#include "formats/SourceFile.h"

namespace parvelin
{
namespace
{
juce::File fileFromPath (const juce::String& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

/** A REW file read and parsed, before anything is changed; problem says why it does not load. */
struct RewReading
{
    juce::File file;
    juce::Time modTime; ///< of the text read
    rew::ParseResult parsed;
    juce::String problem;

    bool ok() const { return problem.isEmpty(); }
};

RewReading readRew (const juce::File& file, std::atomic<int>& reads)
{
    ++reads;
    RewReading r { file, file.getLastModificationTime(), {}, {} };
    const auto source = readSourceFile (file);
    r.parsed = rew::parse (source.text.toStdString());
    const auto quoted = "'" + file.getFileName() + "' ";

    if (source.tooLarge)
    {
        r.problem = quoted + source.problem;
    }
    else if (! r.parsed.recognised)
    {
        // Taps written as text look like nothing REW writes; say what they are.
        r.problem = quoted
                    + (looksLikeTapsAsText (source.text)
                           ? "holds filter taps as text; load them as a WAV file (rePhase and REW can save one)"
                           : "is not a REW filter settings file");
    }
    else if (r.parsed.filters.empty() && r.parsed.skippedFilters > 0)
    {
        // Meant as filters, and none of them read: loading it would silence a working channel.
        const auto& first = r.parsed.warnings.front();
        auto reason = juce::String::fromUTF8 (first.data(), (int) first.size());

        if (reason.length() > 100)
            reason = reason.substring (0, 100) + juce::String::fromUTF8 ("\xe2\x80\xa6");

        r.problem = quoted + "has no filter that can be read (" + reason
                    + (r.parsed.skippedFilters > 1 ? "; " + juce::String (r.parsed.skippedFilters - 1) + " more"
                                                   : juce::String())
                    + ")";
    }

    return r;
}

/** The name a file without a notes label goes by: its stem without a trailing " filters". */
juce::String stemName (const juce::File& file)
{
    auto stem = file.getFileNameWithoutExtension();
    const auto tail = stem.getLastCharacters (8);

    if (tail.equalsIgnoreCase (" filters") || tail.equalsIgnoreCase ("_filters"))
        stem = stem.dropLastCharacters (8);

    return stem;
}

juce::String labelOf (const rew::ParseResult& parsed)
{
    return juce::String::fromUTF8 (parsed.label.data(), (int) parsed.label.size());
}

/** The channel a REW file makes of one: its bands, beside the response the channel had. */
ChannelSlot rewChannel (const ChannelSlot& was, RewReading&& reading)
{
    auto slot = keepingImpulseOf (was);
    slot.source = SourceKind::rew;
    slot.eq = std::move (reading.parsed.filters);
    slot.file = reading.file;
    slot.modTime = reading.modTime;
    slot.name = labelOf (reading.parsed);

    for (const auto& w : reading.parsed.warnings)
        slot.warnings.add (juce::String::fromUTF8 (w.data(), (int) w.size()));

    return slot;
}

bool isCorrectionPath (const juce::String& path)
{
    return path.endsWithIgnoreCase (".hcorr");
}
} // namespace

bool Corrections::loadIntoSlot (const juce::File& fileToLoad, int channel, bool notify)
{
    // Without notify the caller's batch compiles and announces once, after all of its loads; a caller with none
    // gets its announcement all the same.
    juce::ignoreUnused (notify);
    const juce::File file (fileToLoad); // the caller may pass the slot's own file, which is about to be replaced

    if (channel < 0 || channel >= maxChannels)
        return false;

    return guarded ("Loading '" + file.getFileName() + "'",
                    [&]
                    {
                        auto reading = readRew (file, sourceFileReads);

                        return transact (
                            [&] (Value& v)
                            {
                                if (! reading.ok())
                                {
                                    // The watcher retries such a file every second without clearing the messages.
                                    v.messages.addIfNotAlreadyThere (aboutChannel (channel, reading.problem));
                                    return false;
                                }

                                auto& slot = v.slots()[(size_t) channel];
                                slot = rewChannel (slot, std::move (reading));
                                return true;
                            });
                    });
}

bool Corrections::loadRewFile (const juce::File& file, int channel)
{
    const Step step (*this, "load of '" + file.getFileName() + "' on " + channelName (channel));
    dismissMessages();
    return loadIntoSlot (file, channel, true);
}

int Corrections::loadFiles (const juce::StringArray& allPaths, int startChannel)
{
    const Step step (*this, "load of " + filesName (allPaths));
    return guarded (
        "Loading the files",
        [&]
        {
            dismissMessages();
            const auto channels = naming();
            const int n = channels.count;
            const int start = juce::jlimit (0, n - 1, startChannel);

            // Impulse responses go beside the REW files: one alone from the chosen channel, several each onto the
            // channel its name names, as REW files are placed.
            juce::StringArray paths;
            std::vector<juce::File> impulses;

            for (const auto& path : allPaths)
            {
                if (isImpulseResponseFile (fileFromPath (path)))
                    impulses.push_back (fileFromPath (path));
                else
                    paths.add (path);
            }

            if (impulses.size() == 1 && paths.isEmpty())
                return queueImpulse (impulses.front(), start, n - start, false, false);

            int loadedImpulses = 0;

            if (! impulses.empty())
            {
                juce::StringArray names;

                for (const auto& file : impulses)
                    names.add (file.getFileNameWithoutExtension());

                const auto placed =
                    placeByName (names, channels.labels, channels.names, std::vector<bool> ((size_t) n, true), start);

                for (size_t k = 0; k < impulses.size(); ++k)
                {
                    if (placed[k].channel < 0)
                    {
                        transact ([&] (Value& v)
                                  { v.messages.add ("No free channel for '" + impulses[k].getFileName() + "'"); });
                    }
                    else
                    {
                        // A multichannel one fills the channels from there, as one loaded alone does.
                        loadedImpulses += queueImpulse (impulses[k], placed[k].channel, n - placed[k].channel,
                                                        placed[k].byName, true);
                    }
                }

                if (paths.isEmpty())
                    return loadedImpulses;
            }

            if (paths.size() == 1 && impulses.empty())
                return loadIntoSlot (fileFromPath (paths[0]), start, true) ? 1 : 0;

            // Each file is read once, before the lock: what is placed is what was read.
            std::vector<RewReading> files;
            juce::StringArray names, refusals;

            for (const auto& path : paths)
            {
                auto reading = readRew (fileFromPath (path), sourceFileReads);

                if (! reading.ok())
                {
                    refusals.add (reading.problem);
                    continue;
                }

                const auto label = labelOf (reading.parsed);
                names.add (label.isNotEmpty() ? label : stemName (reading.file));
                files.push_back (std::move (reading));
            }

            const auto placed =
                placeByName (names, channels.labels, channels.names, std::vector<bool> ((size_t) n, true), start);

            return transact (
                [&] (Value& v)
                {
                    v.messages.addArray (refusals);
                    int loaded = loadedImpulses;

                    for (size_t k = 0; k < files.size(); ++k)
                    {
                        auto& file = files[k];
                        const int channel = placed[k].channel;

                        if (channel < 0)
                        {
                            v.messages.add ("No free channel for '" + file.file.getFileName() + "'");
                            continue;
                        }

                        const auto name = file.file.getFileName();
                        auto& slot = v.slots()[(size_t) channel];
                        slot = rewChannel (slot, std::move (file));
                        ++loaded;

                        if (! placed[k].byName)
                            if (const auto said = placedByPosition (name, names[(int) k], channels.labels[channel]);
                                said.isNotEmpty())
                                v.messages.add (said);
                    }

                    return loaded;
                });
        });
}

int Corrections::loadDropped (const juce::StringArray& paths, int channel, bool ontoChannel)
{
    const Step step (*this, "load of " + filesName (paths)
                                + (paths.size() == 1 ? " on " + channelName (channel) : juce::String()));
    for (const auto& path : paths)
        if (isCorrectionPath (path))
            return loadHcorr (fileFromPath (path));

    // REW files, responses and measurements as given, and the ".txt" and ".frd" files of each folder in name order;
    // any other file is named, with what to do about it when it is a form responses are known to come in. A
    // measurement is told apart from a REW filter file by what it holds; ".frd" is always one.
    const auto isMeasurement = [] (const juce::File& f)
    {
        return f.hasFileExtension (".frd")
               || (f.hasFileExtension (".txt;.csv") && looksLikeMeasurement (readSourceFile (f).text.toStdString()));
    };

    // A house curve holds a handful of "frequency dB" rows; a measurement, thousands.
    const auto isTarget = [] (const juce::File& f)
    { return f.hasFileExtension (".txt;.csv") && looksLikeTargetCurve (readSourceFile (f).text.toStdString()); };

    juce::StringArray list, ignored, measurements, targets;

    for (const auto& path : paths)
    {
        const auto f = fileFromPath (path);

        if (f.isDirectory())
        {
            // Every file, told apart by extension here: the framework matches several patterns case-sensitively
            // where the system's names are ("Right.TXT" would be passed over).
            auto inside = f.findChildFiles (juce::File::findFiles, false, "*");
            inside.sort();

            for (const auto& child : inside)
                if (child.hasFileExtension (".txt;.frd"))
                    (isMeasurement (child) ? measurements : list).add (child.getFullPathName());
        }
        else if (isTarget (f))
        {
            targets.add (f.getFullPathName());
        }
        else if (isMeasurement (f))
        {
            measurements.add (f.getFullPathName());
        }
        else if (f.hasFileExtension (".txt") || isImpulseResponseFile (f))
        {
            list.add (f.getFullPathName());
        }
        else
        {
            const auto advice = foreignResponseAdvice (f);
            ignored.add ("'" + f.getFileName() + "' "
                         + (advice.isNotEmpty() ? advice
                                                : juce::String ("is not a file PARVELIN loads (REW filter settings, "
                                                                "a correction file or an impulse response)")));
        }
    }

    const int loaded = list.isEmpty() ? 0 : loadFiles (list, channel);
    int shownMeasurements = 0, aimed = 0;

    // Onto a channel's tab, a house curve is that channel's own target; anywhere else, every channel's.
    for (int k = 0; k < targets.size(); ++k)
        aimed += loadTarget (fileFromPath (targets[k]), ontoChannel ? channel : -1, list.isEmpty() && k == 0) ? 1 : 0;

    // A measurement alone goes where it was dropped; several, or beside corrections, go by name as the corrections
    // do ("Right measurement.txt" to R), the rest by position from the drop's channel.
    const auto channels = naming();
    std::vector<Placement> placed;

    if (measurements.size() == 1 && list.isEmpty())
    {
        placed.push_back ({ juce::jlimit (0, channels.count - 1, channel), true });
    }
    else
    {
        juce::StringArray names;

        for (const auto& m : measurements)
            names.add (fileFromPath (m).getFileNameWithoutExtension());

        placed = placeByName (names, channels.labels, channels.names, std::vector<bool> ((size_t) channels.count, true),
                              channel);
    }

    for (int k = 0; k < measurements.size(); ++k)
    {
        const auto file = fileFromPath (measurements[k]);
        const int to = placed[(size_t) k].channel;

        if (to < 0)
        {
            ignored.add ("No free channel for '" + file.getFileName() + "'");
            continue;
        }

        const bool shown = loadMeasurement (file, to, list.isEmpty() && targets.isEmpty() && k == 0);
        shownMeasurements += shown ? 1 : 0;

        if (shown && ! placed[(size_t) k].byName)
            if (const auto said =
                    placedByPosition (file.getFileName(), file.getFileNameWithoutExtension(), channels.labels[to]);
                said.isNotEmpty())
                ignored.add (said);
    }

    if (! ignored.isEmpty())
    {
        transact (
            [&] (Value& v)
            {
                if (list.isEmpty() && measurements.isEmpty() && targets.isEmpty())
                    v.messages.clear();

                v.messages.addArray (ignored);
            });
    }

    return loaded + shownMeasurements + aimed;
}

void Corrections::clearChannel (int channel)
{
    if (channel < 0 || channel >= maxChannels)
        return;

    const Step step (*this, "clear of " + channelName (channel));

    transact (
        [&] (Value& v)
        {
            v.slots()[(size_t) channel] = ChannelSlot {};
            v.messages.clear();
        });
}

void Corrections::copyChannelToAll (int channel)
{
    if (channel < 0 || channel >= maxChannels)
        return;

    const Step step (*this, "copy of " + channelName (channel) + " to every channel");

    const int n = bus.numActiveChannels();

    transact (
        [&] (Value& v)
        {
            // A response still on its way to the channel lands on the copies too.
            const auto source = v.slots()[(size_t) channel];

            for (int ch = 0; ch < n; ++ch)
                if (ch != channel)
                    v.slots()[(size_t) ch] = source;

            v.messages.clear();
        });
}

void Corrections::putChannel (int channel, ChannelSlot correction, const juce::String& stepName)
{
    if (channel < 0 || channel >= maxChannels)
        return;

    const Step step (*this, stepName);
    transact ([&] (Value& v) { v.slots()[(size_t) channel] = std::move (correction); });
}
} // namespace parvelin
