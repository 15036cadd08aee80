#pragma once

#include "dsp/FilterModel.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace parvelin::hcorr
{

/** One measured channel of a correction file. */
struct Channel
{
    std::int32_t index = 0;
    juce::String name;
    juce::String channelId;
    double delayMs = 0.0;
    double gainDb = 0.0;
    std::int32_t polarity = 1;
    std::vector<FilterSpec> eq;
    std::vector<FilterSpec> phase;
    juce::StringArray warnings; ///< the file's own warnings for the channel, then what the reader found
};

/** A whole correction file: accepted with its channels sorted by index, or refused with the texts to show. */
struct File
{
    bool ok = false;
    juce::String reason;   ///< shown after the quoted file name when a user's import fails
    bool rejected = false; ///< a JSON object that failed the checks (not unreadable text, not accepted)
    juce::String message;  ///< shown on the channels that use a watched file when it turns bad
    juce::String name;
    double calibratedAt = 0.0;
    std::vector<Channel> channels;
    juce::StringArray warnings;
};

/** Reads the text of one ".hcorr" file. Pure: never touches the processor, never throws for bad content. */
File parse (const juce::String& text);

/** Where the companion application keeps its files: "Ulvanneth" in "Application Support" of the user's
    application-data folder. */
juce::File configDir();

/** The companion's current calibration: "current.hcorr" in configDir(). */
juce::File currentCalibrationFile();

/** The folder of the companion's named corrections: "corrections" in configDir(). */
juce::File namedCorrectionsFolder();

namespace detail
{
/** The bands of a channel's "eq" or "phase" array, keeping at most capacity; findings go to warnings. */
std::vector<FilterSpec> readBands (const juce::var& value, const char* label, int capacity,
                                   juce::StringArray& warnings);

/** A JSON text walked as the framework's JSON reader reads it (strings in either quote, escapes, its number syntax).
    Safe when the reader can take it: it nests no deeper than the limit (the reader recurses once a level), has no
    minus sign that no digit follows (the reader takes whatever follows as the first digit, even a quote or the end
    of the text, and reads on from there), and reads to its end as the reader would. numberStarts are the UTF-8 byte
    offsets of its number tokens, for tameNumbersAt. */
struct JsonWalk
{
    bool safe = false;
    std::vector<size_t> numberStarts;
};

JsonWalk walkJson (const juce::String& text, int maxDepth);
} // namespace detail

} // namespace parvelin::hcorr
