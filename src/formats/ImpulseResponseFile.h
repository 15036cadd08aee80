#pragma once

#include "dsp/Convolver.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace parvelin
{

/** An impulse response as a file holds it: one list of taps a channel, all as long, at the file's rate. */
struct ImpulseResponse
{
    double sampleRate = 0.0;
    std::vector<std::vector<float>> channels;
    int bitsPerSample = 0;      ///< of each stored sample (4 for ADPCM, 8 for µ-law)
    bool floatingPoint = false; ///< samples stored as floating-point numbers
    juce::String format;        ///< "WAV", "RF64", "Wave64", "AIFF", "AIFF-C", "CAF" or "FLAC"
    juce::String encoding;      ///< how the samples are stored, e.g. "64-bit float", "24-bit integer", "µ-law"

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

/** Whether a file is named as a response in a form that is read: WAV (".wav", ".wave"), RF64, Wave64 (".w64"),
    AIFF and AIFF-C (".aif", ".aiff", ".aifc"), CAF or FLAC, in any letter case. */
bool isImpulseResponseFile (const juce::File& file);

/** The same as file patterns, for a file chooser: "*.wav;*.wave;...". */
juce::String impulseResponsePatterns();

/** For a file named as responses are written in forms that are not read (headerless samples as DRC writes them,
    ".pcm" and ".dbl"; taps as text): a sentence, to follow the quoted file name, that says what it is and how to
    convert it. Empty for any other file. */
juce::String foreignResponseAdvice (const juce::File& file);

/** Whether text is a column of numbers (taps written as text), and nothing else but blank or comment lines. */
bool looksLikeTapsAsText (const juce::String& text);

/** Reads and checks a response. Refused: anything but a plain file of at most 64 MB; what the audio-file library
    cannot decode; no channels, more than maxChannels, no taps or more than maxImpulseTaps; a header that promises
    more samples than the file holds; any sample that is not a finite number. Nothing is allocated for samples before
    their count and channels have been checked. */
ImpulseReading readImpulseResponse (const juce::File& file, int maxChannels);

/** The same from bytes in memory (the fuzzer's way in); the container is told by its bytes, the name is only shown. */
ImpulseReading readImpulseResponse (const void* data, size_t size, const juce::String& name, int maxChannels);

} // namespace parvelin
