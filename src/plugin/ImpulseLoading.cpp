#include "plugin/Corrections.h"

#include "formats/ImpulseResponseFile.h"

#include <cmath>

namespace parvelin
{
std::shared_ptr<const ImpulseSource> ImpulseSource::make (std::vector<float> taps, double sampleRate,
                                                          const juce::File& file, int fileChannel)
{
    auto source = std::make_shared<ImpulseSource>();
    source->magnitude = ImpulseMagnitude::of (taps.data(), (int) taps.size(), sampleRate);
    source->taps = std::move (taps);
    source->sampleRate = sampleRate;
    source->file = file;
    source->fileChannel = fileChannel;
    return source;
}

int Corrections::loadImpulse (const juce::File& file, int channel)
{
    if (channel < 0 || channel >= maxChannels)
        return 0;

    const juce::ScopedLock sl (lock);
    messageList.clear();
    return placeImpulse (file, channel, true);
}

int Corrections::placeImpulse (const juce::File& file, int channel, bool notifyRefusal)
{
    const int room = bus.numActiveChannels() - channel;
    ++sourceFileReads;
    auto reading = readImpulseResponse (file, std::max (1, room));

    if (reading.ok() && rate > 0.0)
    {
        // The limit holds at the rate the response plays at.
        const auto taps =
            (juce::int64) std::ceil ((double) reading.response.taps() * rate / reading.response.sampleRate);

        if (taps > maxImpulseTaps)
            reading.problem = "has " + juce::String (taps) + " taps at " + juce::String (rate, 0)
                              + " Hz; a channel plays at most " + juce::String (maxImpulseTaps);
    }

    if (room <= 0)
        reading.problem = "has no channel to go to";

    if (! reading.ok())
    {
        messageList.addIfNotAlreadyThere ("'" + file.getFileName() + "' " + reading.problem);

        if (notifyRefusal)
            bus.correctionsChanged();

        return 0;
    }

    const auto modTime = file.getLastModificationTime();
    auto& channels = reading.response.channels;

    for (size_t k = 0; k < channels.size(); ++k)
    {
        auto& slot = slotArray[(size_t) channel + k];
        slot.impulse = ImpulseSource::make (std::move (channels[k]), reading.response.sampleRate, file, (int) k);
        slot.impulseModTime = modTime;
        slot.impulseMissing = false;
    }

    changed (true);
    return (int) channels.size();
}

bool Corrections::refreshImpulse (int channel)
{
    // The watcher's reload of one channel's response: the same channel of the file, or a message and the response
    // it had.
    auto& slot = slotArray[(size_t) channel];
    const auto old = slot.impulse;
    const auto file = old->file;
    ++sourceFileReads;
    auto reading = readImpulseResponse (file, maxChannels);
    slot.impulseModTime = file.getLastModificationTime();
    slot.impulseMissing = false;

    if (reading.ok() && old->fileChannel >= (int) reading.response.channels.size())
        reading.problem = "no longer has a channel " + juce::String (old->fileChannel + 1);

    if (! reading.ok())
    {
        messageList.addIfNotAlreadyThere ("'" + file.getFileName() + "' " + reading.problem);
        return false;
    }

    slot.impulse = ImpulseSource::make (std::move (reading.response.channels[(size_t) old->fileChannel]),
                                        reading.response.sampleRate, file, old->fileChannel);
    return true;
}
} // namespace parvelin
