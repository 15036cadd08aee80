#pragma once

#include "dsp/Measurement.h"
#include "dsp/TargetCurve.h"

#include "plugin/Aim.h"
#include "plugin/PluginProcessor.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace parvelin::cli
{

enum ExitCode
{
    exitOk = 0,
    exitRefused = 1,
    exitUsage = 2
};

/** A usage error or an unreadable/unwritable file: reported on stderr, exit status 2. */
struct UsageError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

/** Options of one subcommand: "--name value" pairs, "--flag" switches and positional arguments. */
struct Arguments
{
    std::map<std::string, std::string> values;
    std::vector<std::string> flags;
    std::vector<std::string> positional;

    bool has (const std::string& name) const { return values.count (name) > 0; }
    bool flag (const std::string& name) const;
    std::string get (const std::string& name, const std::string& fallback = {}) const;
    double number (const std::string& name, double fallback, double min, double max) const;
    int integer (const std::string& name, int fallback, int min, int max) const;
};

/** Parses argv against the options a subcommand takes; unknown options are usage errors. */
Arguments parseArguments (const std::vector<std::string>& args, const std::vector<std::string>& valueOptions,
                          const std::vector<std::string>& flagOptions);

/** "mono", "stereo", "lcr", "5.1", "7.1" or "1".."8" discrete channels. */
juce::AudioChannelSet layoutFromName (const std::string& name);

/** A file named on the command line, resolved against the working directory. */
juce::File fileArgument (const std::string& path);

/** What every subcommand that builds a processor shares: layout, rate, restored state and loaded files. */
struct Session
{
    std::unique_ptr<ParvelinProcessor> processor;
    int loaded = 0;
    bool filesGiven = false;
    double rate = 48000.0;
};

/** Builds the processor as the host would: layout, --state-in, then configure (parameters, say), preparation, and
    the FILE arguments loaded as the editor hands them over (a ".hcorr" wins; otherwise the ".txt" files go to the
    multi-file loader at --start). */
Session buildSession (const Arguments& args, double sampleRate, int blockSize,
                      const std::function<void (ParvelinProcessor&)>& configure = {});

/** Restores a state document (the XML text a host project holds) as the host would hand it back. */
void restoreState (ParvelinProcessor& processor, const juce::File& file);

/** Writes the processor's state document as XML text. */
void saveState (ParvelinProcessor& processor, const juce::File& file);

/** Sets a host parameter from its plain (unnormalised) value, as host automation would. */
void setParameter (ParvelinProcessor& processor, const juce::String& id, float plainValue);

void printError (const std::string& text);

class JsonWriter;

/** A band as the command line shows it; with a rate above 0 it carries the designed coefficients. */
void writeBand (JsonWriter& json, const FilterSpec& band, double rate);

/** A key whose value is an array of these strings. */
void writeStrings (JsonWriter& json, const char* key, const juce::StringArray& strings);

/** The bands as a JSON array. */
void writeBands (JsonWriter& json, const std::vector<FilterSpec>& bands, double rate);

/** --measurement FILE read, or none with the reason printed; a file that cannot be read is a usage error. */
std::optional<Measurement> measurementArgument (const Arguments& args);

/** --target T: a name, or a house curve file read; none with the reason printed. */
std::optional<TargetCurve> targetArgument (const Arguments& args);

/** --smoothing S, 1/12 when not given. */
Smoothing smoothingArgument (const Arguments& args);

} // namespace parvelin::cli
