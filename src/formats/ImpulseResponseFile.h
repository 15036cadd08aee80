#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace parvelin
{

/** The longest impulse response a channel plays, in taps at the rate it plays at. */
constexpr int maxImpulseTaps = 262144;

/** An impulse response as a WAV or AIFF file holds it: one list of taps a channel, all as long, at the file's rate. */
struct ImpulseResponse
{
    double sampleRate = 0.0;
    std::vector<std::vector<float>> channels;
    int bitsPerSample = 0;
    bool floatingPoint = false;
    juce::String format; ///< "WAV" or "AIFF"

    int taps() const noexcept { return channels.empty() ? 0 : (int) channels.front().size(); }
};

/** A response read from a file, or why it was refused: problem then follows the quoted file name ("is empty"). */
struct ImpulseReading
{
    ImpulseResponse response;
    juce::String problem;
    bool unopened = false; ///< the file itself could not be opened (missing, not a plain file, too large)

    bool ok() const noexcept { return problem.isEmpty(); }
};

/** Whether a file is named as a response is: ".wav", ".aif" or ".aiff", in any letter case. */
bool isImpulseResponseFile (const juce::File& file);

/** Reads and checks a response. Refused: anything but a plain file of at most 64 MB; what the WAV and AIFF readers
    cannot read; anything but 16-, 24- or 32-bit integer or 32-bit float samples; no channels, more than
    maxChannels, no taps or more than maxImpulseTaps; a header that promises more samples than the file holds; any
    sample that is not a finite number. Nothing larger than the file's own samples is allocated. */
ImpulseReading readImpulseResponse (const juce::File& file, int maxChannels);

/** The same from bytes in memory (the fuzzer's way in); the name's extension picks the format. */
ImpulseReading readImpulseResponse (const void* data, size_t size, const juce::String& name, int maxChannels);

/** One channel of a response at another rate, by the SoX resampler at its very-high-quality setting, and scaled by
    fromRate / toRate so that the filter it describes keeps its gain. Starts where the original starts (what rings
    before its first tap is not kept) and is as long as the original's duration at the new rate. Empty when the
    resampler refuses the rates. */
std::vector<float> resampleImpulse (const std::vector<float>& taps, double fromRate, double toRate);

} // namespace parvelin
