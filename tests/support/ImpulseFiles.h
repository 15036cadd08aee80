#pragma once

#include "AudioWriter.h"
#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <vector>

namespace parvelin::test
{

/** Writes a 32-bit float WAV file of these channels (all as long) at this rate. */
inline bool writeImpulseWav (const juce::File& file, double rate, const std::vector<std::vector<float>>& channels)
{
    file.deleteFile();
    juce::WavAudioFormat wav;
    auto writer = parvelin::test::makeWriter (wav, file.createOutputStream(), rate, (int) channels.size(), 32);

    if (writer == nullptr)
        return false;

    const auto length = (int) channels.front().size();
    juce::AudioBuffer<float> buffer ((int) channels.size(), length);

    for (int c = 0; c < (int) channels.size(); ++c)
        buffer.copyFrom (c, 0, channels[(size_t) c].data(), length);

    return writer->writeFromAudioSampleBuffer (buffer, 0, length);
}

/** A linear-phase low-pass as rePhase makes them: a Blackman-windowed sinc, centred, with unit gain at 0 Hz. */
inline std::vector<float> windowedSinc (int taps, double cutoff)
{
    std::vector<float> h ((size_t) taps);
    const double centre = (taps - 1) / 2.0, pi = 3.141592653589793;

    for (int i = 0; i < taps; ++i)
    {
        const double t = i - centre;
        const double sinc = t == 0.0 ? 2.0 * cutoff : std::sin (2.0 * pi * cutoff * t) / (pi * t);
        const double w =
            0.42 - 0.5 * std::cos (2.0 * pi * i / (taps - 1)) + 0.08 * std::cos (4.0 * pi * i / (taps - 1));
        h[(size_t) i] = (float) (sinc * w);
    }

    return h;
}

/** A minimum-phase response as REW exports them: a few decaying resonances, energy at the start. */
inline std::vector<float> minimumPhase (int taps, double rate)
{
    std::vector<float> h ((size_t) taps);
    const double pi = 3.141592653589793;

    for (int i = 0; i < taps; ++i)
    {
        const double t = i / rate;
        h[(size_t) i] = (float) ((i == 0 ? 0.6 : 0.0) + 0.05 * std::exp (-t * 300.0) * std::sin (2 * pi * 80.0 * t)
                                 + 0.03 * std::exp (-t * 900.0) * std::sin (2 * pi * 1200.0 * t));
    }

    return h;
}
} // namespace parvelin::test
