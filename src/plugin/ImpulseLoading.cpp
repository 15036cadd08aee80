#include "plugin/ChannelNames.h"
#include "plugin/Corrections.h"
#include "plugin/Worker.h"

#include "formats/ImpulseResponseFile.h"
#include "formats/StateText.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace parvelin
{
std::shared_ptr<const ImpulseSource> ImpulseSource::make (std::vector<float> taps, double sampleRate,
                                                          const juce::File& file, int fileChannel,
                                                          juce::String stateText)
{
    jassert (sampleRate > 0.0);
    auto source = std::make_shared<ImpulseSource>();
    source->magnitude = ImpulseMagnitude::of (taps.data(), (int) taps.size(), sampleRate);
    source->peakIndex = taps.empty()
                            ? 0
                            : (int) (std::max_element (taps.begin(), taps.end(),
                                                       [] (float a, float b) { return std::abs (a) < std::abs (b); })
                                     - taps.begin());
    source->stateText = stateText.isEmpty() ? juce::String (state::encodeTaps (taps)) : std::move (stateText);
    source->taps = std::move (taps);
    source->sampleRate = sampleRate;
    source->file = file;
    source->fileChannel = fileChannel;
    return source;
}

namespace
{
/** A response file read, checked and prepared for one rate, channel by channel, ready to put in. */
struct PreparedResponse
{
    juce::String problem;
    std::vector<std::shared_ptr<const ImpulseSource>> sources;
    std::vector<std::unique_ptr<Convolver>> convolvers;
    juce::Time modTime;
};

/** Reads a response file and prepares the channels of it that are wanted (all from fileChannel, at most room of
    them; or just fileChannel when only is set) for a channel from firstChannel on at this rate. */
PreparedResponse prepareResponse (const juce::File& file, int firstChannel, int room, int fileChannel, bool only,
                                  double rate)
{
    PreparedResponse p;
    p.modTime = file.getLastModificationTime();
    auto reading = readImpulseResponse (file, only ? maxChannels : std::max (1, room));

    if (room <= 0)
        reading.problem = "has no channel to go to";

    if (reading.ok() && only && fileChannel >= (int) reading.response.channels.size())
        reading.problem = "no longer has a channel " + juce::String (fileChannel + 1);

    if (reading.ok() && rate > 0.0)
    {
        // The limit holds at the rate the response plays at.
        const auto taps =
            (juce::int64) std::ceil ((double) reading.response.taps() * rate / reading.response.sampleRate);

        if (taps > maxImpulseTaps)
            reading.problem = "has " + juce::String (taps) + " taps at " + juce::String (rate, 0)
                              + " Hz; a channel plays at most " + juce::String (maxImpulseTaps);
    }

    if (! reading.ok())
    {
        p.problem = "'" + file.getFileName() + "' " + reading.problem;
        return p;
    }

    auto& channels = reading.response.channels;
    const int first = only ? fileChannel : 0;
    const int count = only ? 1 : (int) channels.size();

    for (int k = 0; k < count; ++k)
    {
        auto source = ImpulseSource::make (std::move (channels[(size_t) (first + k)]), reading.response.sampleRate,
                                           file, first + k);

        // Prepared here, beside the reading, so that it plays as soon as it is put in.
        p.convolvers.push_back (rate > 0.0 ? ProgramCompiler::makeConvolver (*source, rate, firstChannel + k)
                                           : nullptr);
        p.sources.push_back (std::move (source));
    }

    return p;
}
} // namespace

int Corrections::loadImpulse (const juce::File& file, int channel)
{
    if (channel < 0 || channel >= maxChannels)
        return 0;

    const Step step (*this, "load of '" + file.getFileName() + "' on " + channelName (channel));
    dismissMessages();
    return queueImpulse (file, channel, bus.numActiveChannels() - channel, false, false);
}

int Corrections::queueImpulse (const juce::File& file, int channel, int room, bool byName, bool reportPlacement)
{
    double playRate = 0.0;
    std::uint64_t load = 0;

    // A response with a name that matched no channel is told where it went, as a REW file is.
    const auto placement =
        reportPlacement && ! byName
            ? placedByPosition (file.getFileName(), file.getFileNameWithoutExtension(), bus.channelLabel (channel))
            : juce::String();

    // The channel shows that it is loading.
    transact (
        [&] (Value& v)
        {
            playRate = rate;
            load = ++loads;

            // The channels it may fill wait for it, wherever they go meanwhile (the set that waits after an A/B
            // switch, the history after an undo); a later action that sets a channel's response replaces the mark,
            // and stands.
            for (int k = 0; k < room && channel + k < maxChannels; ++k)
            {
                auto& slot = v.slots()[(size_t) (channel + k)];
                slot.pendingLoad = load;
                slot.pendingFileChannel = k;
            }

            if (openStep.has_value())
                openStep->loads.push_back (load);
        });

    auto filled = std::make_shared<std::atomic<int>> (0);

    worker.post (
        [this, file, channel, room, playRate, load, placement, filled]
        {
            PreparedResponse prepared;

            try
            {
                prepared = prepareResponse (file, channel, room, 0, false, playRate);
            }
            catch (const std::bad_alloc&)
            {
                prepared.problem = "'" + file.getFileName() + "' needs more memory than there is";
            }

            transact (
                [&] (Value& v)
                {
                    if (prepared.problem.isNotEmpty())
                    {
                        landResponse (v, load, {}, {}); // nothing waits for it any more
                        v.messages.addIfNotAlreadyThere (aboutChannel (channel, prepared.problem));
                        return;
                    }

                    const auto playingNow = landResponse (v, load, prepared.sources, prepared.modTime);

                    for (const auto& landing : playingNow)
                    {
                        // Prepared for the channel it was loaded on; a copy elsewhere is prepared by the compiler.
                        auto& convolver = prepared.convolvers[(size_t) landing.fileChannel];

                        if (landing.channel == channel + landing.fileChannel && convolver != nullptr
                            && playRate == rate)
                            compiler.offer (landing.channel, prepared.sources[(size_t) landing.fileChannel], playRate,
                                            std::move (convolver));
                    }

                    filled->store ((int) playingNow.size());

                    if (placement.isNotEmpty())
                        v.messages.add (placement);
                });
        });

    // In the foreground it has landed (or been refused) by now.
    return filled->load();
}

void Corrections::reloadImpulse (int channel, const juce::File& file, int fileChannel)
{
    double playRate = 0.0;
    std::shared_ptr<const ImpulseSource> was;

    {
        const juce::ScopedLock sl (lock);
        playRate = rate;
        was = value->slots()[(size_t) channel].impulse;
        ++reloadingResponses[(size_t) channel];
    }

    // The watcher's reload of one channel's response: the same channel of the file, or a message and the response it
    // had.
    worker.post (
        [this, file, channel, fileChannel, playRate, was]
        {
            PreparedResponse prepared;

            try
            {
                prepared = prepareResponse (file, channel, 1, fileChannel, true, playRate);
            }
            catch (const std::bad_alloc&)
            {
                prepared.problem = "'" + file.getFileName() + "' needs more memory than there is";
            }

            transact (
                [&] (Value& v)
                {
                    --reloadingResponses[(size_t) channel];
                    auto& slot = v.slots()[(size_t) channel];

                    if (prepared.problem.isNotEmpty())
                    {
                        v.messages.addIfNotAlreadyThere (aboutChannel (channel, prepared.problem)
                                                         + "; the channel keeps the response it had");
                        return;
                    }

                    // Anything that set the channel's response meanwhile (a load, an undo, an A/B switch) stands.
                    if (slot.impulse == nullptr || slot.impulse != was)
                        return;

                    slot.impulse = prepared.sources.front();

                    if (prepared.convolvers.front() != nullptr && playRate == rate)
                        compiler.offer (channel, slot.impulse, playRate, std::move (prepared.convolvers.front()));
                },
                Outcome::shown); // the channel no longer shows that it is loading, whatever became of the response
        });
}
} // namespace parvelin
