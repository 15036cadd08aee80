#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace parvelin::test
{

/** A writer of this format to stream, or nullptr (the stream is then dropped). The framework's call for it changed in
    JUCE 8; 32-bit WAV is written as floats by both. */
inline std::unique_ptr<juce::AudioFormatWriter> makeWriter (juce::AudioFormat& format,
                                                            std::unique_ptr<juce::OutputStream> stream, double rate,
                                                            int channels, int bits,
                                                            const juce::StringPairArray& metadata = {})
{
#if JUCE_MAJOR_VERSION >= 8
    std::unordered_map<juce::String, juce::String> values;

    for (const auto& key : metadata.getAllKeys())
        values[key] = metadata[key];

    return format.createWriterFor (stream, juce::AudioFormatWriterOptions {}
                                               .withSampleRate (rate)
                                               .withNumChannels (channels)
                                               .withBitsPerSample (bits)
                                               .withMetadataValues (values));
#else
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format.createWriterFor (stream.get(), rate, (unsigned) channels, bits, metadata, 0));

    if (writer != nullptr)
        stream.release(); // the writer owns it now

    return writer;
#endif
}

} // namespace parvelin::test
