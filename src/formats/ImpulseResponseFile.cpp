#include "formats/ImpulseResponseFile.h"

#include "formats/SourceFile.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace parvelin
{
namespace
{
juce::uint32 littleEndian32 (const juce::uint8* p)
{
    return (juce::uint32) p[0] | ((juce::uint32) p[1] << 8) | ((juce::uint32) p[2] << 16) | ((juce::uint32) p[3] << 24);
}

juce::uint32 bigEndian32 (const juce::uint8* p)
{
    return ((juce::uint32) p[0] << 24) | ((juce::uint32) p[1] << 16) | ((juce::uint32) p[2] << 8) | (juce::uint32) p[3];
}

/** What the file's own chunks say, read before the framework's readers see it: where the sample data starts and
    how many channels the format chunk names (-1 where not found: the reader then decides). The readers fill samples
    missing from a cut-off file with silence, so the length their header promises is checked against the file's own;
    and a channel count the bus cannot take is refused before a reader builds a layout for it. */
struct ChunkFacts
{
    juce::int64 dataStart = -1;
    int channels = -1;       ///< the most any format chunk names (a hostile file may hold several)
    bool noChannels = false; ///< some format chunk names none
};

ChunkFacts walkChunks (const juce::uint8* bytes, size_t size, bool aiff)
{
    ChunkFacts facts;

    for (size_t pos = 12; size >= 12 && pos + 8 <= size;)
    {
        const auto* chunk = bytes + pos;
        const juce::uint64 length = aiff ? bigEndian32 (chunk + 4) : littleEndian32 (chunk + 4);

        int channels = -1;

        if (! aiff && std::memcmp (chunk, "fmt ", 4) == 0 && pos + 12 <= size)
            channels = chunk[10] | (chunk[11] << 8);
        else if (aiff && std::memcmp (chunk, "COMM", 4) == 0 && pos + 10 <= size)
            channels = (chunk[8] << 8) | chunk[9];

        facts.channels = std::max (facts.channels, channels);
        facts.noChannels = facts.noChannels || channels == 0;

        if (! aiff && std::memcmp (chunk, "data", 4) == 0 && facts.dataStart < 0)
            facts.dataStart = (juce::int64) pos + 8;
        else if (aiff && std::memcmp (chunk, "SSND", 4) == 0 && facts.dataStart < 0 && pos + 16 <= size)
            facts.dataStart = (juce::int64) (pos + 16 + bigEndian32 (chunk + 8));

        pos += 8 + length + (length & 1); // chunks are padded to an even length
    }

    return facts;
}

ImpulseReading refuse (const juce::String& problem, bool unopened = false)
{
    return { {}, problem, unopened };
}
} // namespace

bool isImpulseResponseFile (const juce::File& file)
{
    return file.hasFileExtension (".wav;.aif;.aiff");
}

ImpulseReading readImpulseResponse (const juce::File& file, int maxChannels)
{
    std::error_code error;

    if (! std::filesystem::is_regular_file (std::filesystem::path (file.getFullPathName().toStdString()), error))
        return refuse (file.exists() ? "is not a plain file" : "cannot be found", true);

    if (file.getSize() > maxSourceFileBytes)
        return refuse ("is larger than " + juce::String (maxSourceFileBytes >> 20) + " MB", true);

    juce::MemoryBlock bytes;

    if (! file.loadFileAsData (bytes))
        return refuse ("cannot be read", true);

    return readImpulseResponse (bytes.getData(), bytes.getSize(), file.getFileName(), maxChannels);
}

ImpulseReading readImpulseResponse (const void* data, size_t size, const juce::String& name, int maxChannels)
{
    const bool aiff = name.endsWithIgnoreCase (".aif") || name.endsWithIgnoreCase (".aiff");
    std::unique_ptr<juce::AudioFormat> format;

    if (aiff)
        format = std::make_unique<juce::AiffAudioFormat>();
    else
        format = std::make_unique<juce::WavAudioFormat>();

    const auto facts = walkChunks (static_cast<const juce::uint8*> (data), size, aiff);

    if (facts.noChannels)
        return refuse ("has no channels");

    if (facts.channels > maxChannels)
        return refuse ("has " + juce::String (facts.channels) + " channels; the bus has " + juce::String (maxChannels));

    std::unique_ptr<juce::AudioFormatReader> reader (
        format->createReaderFor (new juce::MemoryInputStream (data, size, false), true));

    if (reader == nullptr)
        return refuse (aiff ? "cannot be read as an AIFF file" : "cannot be read as a WAV file");

    const auto channels = (int) reader->numChannels;
    const auto bits = (int) reader->bitsPerSample;
    const bool isFloat = reader->usesFloatingPointData;

    if (channels <= 0)
        return refuse ("has no channels");

    if (channels > maxChannels)
        return refuse ("has " + juce::String (channels) + " channels; the bus has " + juce::String (maxChannels));

    if (! (isFloat ? bits == 32 : (bits == 16 || bits == 24 || bits == 32)))
        return refuse ("holds " + juce::String (bits) + "-bit " + (isFloat ? "float" : "integer")
                       + " samples; responses are read as 16-, 24- or 32-bit integers or 32-bit floats");

    if (! (reader->sampleRate >= 1000.0 && reader->sampleRate <= 1.0e6))
        return refuse ("has a sample rate of " + juce::String (reader->sampleRate) + " Hz");

    if (reader->lengthInSamples <= 0)
        return refuse ("is empty");

    if (reader->lengthInSamples > maxImpulseTaps)
        return refuse ("has " + juce::String (reader->lengthInSamples) + " taps; a channel plays at most "
                       + juce::String (maxImpulseTaps));

    const auto needed = reader->lengthInSamples * channels * (bits / 8);

    if (facts.dataStart >= 0 && facts.dataStart + needed > (juce::int64) size)
        return refuse ("is cut short: it holds fewer samples than its header says");

    ImpulseReading reading;
    auto& response = reading.response;
    response.sampleRate = reader->sampleRate;
    response.bitsPerSample = bits;
    response.floatingPoint = isFloat;
    response.format = aiff ? "AIFF" : "WAV";
    response.channels.assign ((size_t) channels, std::vector<float> ((size_t) reader->lengthInSamples));

    std::vector<float*> destinations;

    for (auto& channel : response.channels)
        destinations.push_back (channel.data());

    if (! reader->read (destinations.data(), channels, 0, (int) reader->lengthInSamples))
        return refuse ("cannot be read");

    for (const auto& channel : response.channels)
        for (const float tap : channel)
            if (! std::isfinite (tap))
                return refuse ("holds samples that are not numbers");

    return reading;
}

std::vector<float> resampleImpulse (const std::vector<float>& taps, double fromRate, double toRate)
{
    if (fromRate == toRate)
        return taps;

    if (! (fromRate > 0.0 && toRate > 0.0) || taps.empty())
        return {};

    std::vector<double> in (taps.begin(), taps.end());
    std::vector<double> out ((size_t) std::ceil ((double) taps.size() * toRate / fromRate));
    size_t written = 0;
    const auto io = soxr_io_spec (SOXR_FLOAT64_I, SOXR_FLOAT64_I);
    const auto quality = soxr_quality_spec (SOXR_VHQ, 0);

    // One thread: the library's OpenMP pool would outlive a plug-in binary a host unloads.
    const auto runtime = soxr_runtime_spec (1);

    if (soxr_oneshot (fromRate, toRate, 1, in.data(), in.size(), nullptr, out.data(), out.size(), &written, &io,
                      &quality, &runtime)
        != nullptr)
        return {};

    std::vector<float> result (written);
    const double scale = fromRate / toRate;

    for (size_t i = 0; i < written; ++i)
        result[i] = (float) (out[i] * scale);

    return result;
}

} // namespace parvelin
