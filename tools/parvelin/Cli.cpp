#include "Cli.h"
#include "Json.h"

#include "formats/MeasurementFile.h"
#include "formats/SourceFile.h"

#include <algorithm>
#include <cmath>
#include <iostream>

namespace parvelin::cli
{

bool Arguments::flag (const std::string& name) const
{
    return std::find (flags.begin(), flags.end(), name) != flags.end();
}

// The fallback stands in only for an option that was not given. One given as "--name=" is stored
// with an empty value, and that empty string is returned.
std::string Arguments::get (const std::string& name, const std::string& fallback) const
{
    const auto it = values.find (name);
    return it != values.end() ? it->second : fallback;
}

// The fallback is returned as it is, without a check against min and max, so a caller may pass one
// outside the range to mean "not given".
double Arguments::number (const std::string& name, double fallback, double min, double max) const
{
    if (! has (name))
        return fallback;

    const auto text = get (name);

    try
    {
        size_t used = 0;
        const double v = std::stod (text, &used);

        // The whole text must be consumed: "12abc" parses as 12 with used at 2 of 5 characters,
        // and is refused. isfinite is needed because stod also accepts "inf" and "nan".
        if (used == text.size() && std::isfinite (v) && v >= min && v <= max)
            return v;
    }
    catch (const std::exception&)
    {
    }

    // Reached both when a check above fails and when stod throws, so unparsable, overflowing and
    // out-of-range text all give the same message.
    throw UsageError ("--" + name + " needs a number from " + juce::String (min).toStdString() + " to "
                      + juce::String (max).toStdString() + ", not '" + text + "'");
}

int Arguments::integer (const std::string& name, int fallback, int min, int max) const
{
    if (! has (name))
        return fallback;

    const auto text = get (name);

    try
    {
        size_t used = 0;
        // Parsed as long and compared with the int bounds before the cast, so the narrowing can't
        // change the value. "2.5" stops at the point with used at 1 of 3, and is refused.
        const long v = std::stol (text, &used);

        if (used == text.size() && v >= min && v <= max)
            return (int) v;
    }
    catch (const std::exception&)
    {
    }

    throw UsageError ("--" + name + " needs a whole number from " + std::to_string (min) + " to " + std::to_string (max)
                      + ", not '" + text + "'");
}

// Only names in the two lists are accepted. Options and operands may be mixed in any order, and
// operands keep theirs. A value option given twice keeps its last value.
Arguments parseArguments (const std::vector<std::string>& args, const std::vector<std::string>& valueOptions,
                          const std::vector<std::string>& flagOptions)
{
    Arguments result;
    const auto contains = [] (const std::vector<std::string>& list, const std::string& s)
    { return std::find (list.begin(), list.end(), s) != list.end(); };

    for (size_t i = 0; i < args.size(); ++i)
    {
        const auto& a = args[i];

        // A bare "--" and single-dash words such as "-x" fail this test and become positional
        // arguments.
        if (a.size() > 2 && a.rfind ("--", 0) == 0)
        {
            auto name = a.substr (2);
            std::string inlineValue;
            bool hasInlineValue = false;

            // Only the first '=' splits, so "--out=a=b" gives the name "out" and the value "a=b".
            if (const auto eq = name.find ('='); eq != std::string::npos)
            {
                inlineValue = name.substr (eq + 1);
                name = name.substr (0, eq);
                hasInlineValue = true;
            }

            if (contains (valueOptions, name))
            {
                if (hasInlineValue)
                    result.values[name] = inlineValue;
                else if (i + 1 < args.size())
                    result.values[name] = args[++i];
                else
                    throw UsageError ("--" + name + " needs a value");
            }
            else if (contains (flagOptions, name) && ! hasInlineValue)
            {
                result.flags.push_back (name);
            }
            else
            {
                throw UsageError ("unknown option '" + a + "'");
            }
        }
        else
        {
            result.positional.push_back (a);
        }
    }

    return result;
}

juce::AudioChannelSet layoutFromName (const std::string& name)
{
    if (name == "mono")
        return juce::AudioChannelSet::mono();
    if (name == "stereo")
        return juce::AudioChannelSet::stereo();
    if (name == "lcr")
        return juce::AudioChannelSet::createLCR();
    if (name == "5.1")
        return juce::AudioChannelSet::create5point1();
    if (name == "7.1")
        return juce::AudioChannelSet::create7point1();
    if (name == "7.1.4")
        return juce::AudioChannelSet::create7point1point4();
    if (name == "9.1.6")
        return juce::AudioChannelSet::create9point1point6();

    if (! name.empty() && name.size() <= 2
        && std::all_of (name.begin(), name.end(), [] (char c) { return c >= '0' && c <= '9'; }) && name[0] != '0')
    {
        const int count = std::stoi (name);

        if (count >= 1 && count <= parvelin::maxChannels)
            return juce::AudioChannelSet::discreteChannels (count);
    }

    throw UsageError ("unknown layout '" + name + "' (use mono, stereo, lcr, 5.1, 7.1, 7.1.4, 9.1.6 or 1 to 16)");
}

// A relative path is resolved against the working directory, while an absolute one is kept, as
// getChildFile does. The bytes are read as UTF-8.
juce::File fileArgument (const std::string& path)
{
    if (path.empty())
        throw UsageError ("an empty file name was given");

    return juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (juce::CharPointer_UTF8 (path.c_str())));
}

// Takes the value in the parameter's own units and converts it to the 0 to 1 range the host
// interface expects. An id that matches no parameter changes nothing.
void setParameter (ParvelinProcessor& processor, const juce::String& id, float plainValue)
{
    if (auto* param = processor.parameters.getParameter (id))
        param->setValueNotifyingHost (param->convertTo0to1 (plainValue));
}

Session buildSession (const Arguments& args, double sampleRate, int blockSize,
                      const std::function<void (ParvelinProcessor&)>& configure)
{
    const int startChannel = args.integer ("start", 0, 0, parvelin::maxChannels - 1);

    for (const auto& path : args.positional)
        if (! fileArgument (path).exists())
            throw UsageError ("cannot read '" + path + "': no such file or folder");

    // A bus wider than eight channels is PARVELIN Immersive's.
    const auto set = layoutFromName (args.get ("layout", "stereo"));
    const bool immersive = set.size() > 8;

    Session session;
    session.processor = immersive ? std::make_unique<ParvelinProcessor> (juce::AudioChannelSet::create7point1point4(),
                                                                         "PARVELIN Immersive", false, 16)
                                  : std::make_unique<ParvelinProcessor>();
    auto& p = *session.processor;

    // Nothing else happens meanwhile: a response is read and prepared before its load returns.
    p.setLoadsInBackground (false);

    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);

    if (! p.setBusesLayout (layout))
        throw UsageError ("the plug-in refused the layout '" + args.get ("layout", "stereo") + "'");

    if (args.has ("state-in"))
        restoreState (p, fileArgument (args.get ("state-in")));

    // The set named plays (and takes the files), whatever the state played; without one, the state's.
    if (args.has ("set"))
    {
        const auto name = args.get ("set");

        if (name != "a" && name != "b")
            throw UsageError ("--set takes a or b, not '" + name + "'");

        p.playSet (name == "a" ? 0 : 1, false);
    }

    if (configure)
        configure (p);

    p.setRateAndBufferSizeDetails (sampleRate, blockSize);
    p.prepareToPlay (sampleRate, blockSize);
    session.rate = sampleRate;
    session.filesGiven = ! args.positional.empty();

    if (! session.filesGiven)
        return session;

    // Exactly what a drop of these files and folders onto the start channel's tab loads.
    juce::StringArray paths;

    for (const auto& path : args.positional)
        paths.add (fileArgument (path).getFullPathName());

    session.loaded = p.getCorrections().loadDropped (paths, startChannel);
    return session;
}

// The file holds bare text, as saveState writes it. stateBlockFromText turns it into the block
// form that setStateInformation is given.
void restoreState (ParvelinProcessor& processor, const juce::File& file)
{
    if (! file.existsAsFile())
        throw UsageError ("cannot read the state '" + file.getFullPathName().toStdString() + "': no such file");

    juce::MemoryBlock text;

    if (! file.loadFileAsData (text))
        throw UsageError ("cannot read the state '" + file.getFullPathName().toStdString() + "'");

    const auto block = ParvelinProcessor::stateBlockFromText (text);
    processor.setStateInformation (block.getData(), (int) block.getSize());
}

void saveState (ParvelinProcessor& processor, const juce::File& file)
{
    // The document's text as the host would store it, without the framework's wrapping around it.
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    constexpr size_t header = 8;

    // Drops the 8 bytes before the text and the one byte after it: a block of 108 bytes writes 99,
    // starting at offset 8. The size test comes first because the sizes are unsigned, and a block
    // of 9 bytes or fewer has no text to write.
    if (block.getSize() <= header + 1
        || ! file.replaceWithData (static_cast<const char*> (block.getData()) + header, block.getSize() - header - 1))
        throw UsageError ("cannot write the state '" + file.getFullPathName().toStdString() + "'");
}

void writeBand (JsonWriter& json, const FilterSpec& band, double rate)
{
    json.beginObject()
        .field ("type", codeOf (band.type))
        .field ("fc", band.fc)
        .field ("gain", band.gain)
        .field ("q", band.q)
        .field ("enabled", band.enabled);

    // Coefficients depend on the sample rate, so a rate of zero or less leaves out "coeffs" and
    // writes only the band's settings. The array order is b0, b1, b2, a1, a2.
    if (rate > 0.0)
    {
        const auto c = calculate (band, rate);
        json.key ("coeffs").beginArray().value (c.b0).value (c.b1).value (c.b2).value (c.a1).value (c.a2).endArray();
    }

    json.endObject();
}

void writeStrings (JsonWriter& json, const char* key, const juce::StringArray& strings)
{
    json.key (key).beginArray();

    for (const auto& s : strings)
        json.value (s);

    json.endArray();
}

// Writes the array without a key, unlike writeStrings, so inside an object the caller has to write
// the key first. An empty list gives an empty array.
void writeBands (JsonWriter& json, const std::vector<FilterSpec>& bands, double rate)
{
    json.beginArray();

    for (const auto& b : bands)
        writeBand (json, b, rate);

    json.endArray();
}

// Goes to the error stream, so messages stay out of whatever is written to standard output.
void printError (const std::string& text)
{
    std::cerr << "parvelin: " << text << std::endl;
}

std::optional<Measurement> measurementArgument (const Arguments& args)
{
    const auto file = fileArgument (args.get ("measurement"));
    const auto source = readSourceFile (file);

    if (source.problem.isNotEmpty())
        throw UsageError ("cannot read '" + file.getFullPathName().toStdString()
                          + "': " + source.problem.toStdString());

    const auto reading = readMeasurement (source.text.toStdString());

    if (! reading.ok())
    {
        printError ("'" + file.getFileName().toStdString() + "' " + reading.problem.toStdString());
        return std::nullopt;
    }

    return reading.measurement;
}

std::optional<TargetCurve> targetArgument (const Arguments& args)
{
    const auto name = args.get ("target");

    if (auto named = TargetCurve::named (name))
        return named;

    const auto curveFile = fileArgument (name);
    const auto curveText = readSourceFile (curveFile);

    if (curveText.problem.isNotEmpty())
        throw UsageError ("--target takes a house curve file, flat or tilt:DB[,bass:DB@HZ], not '" + name + "' ("
                          + curveText.problem.toStdString() + ")");

    std::string problem;
    auto curve = TargetCurve::read (curveText.text.toStdString(), problem);

    if (! curve.has_value())
        printError ("'" + curveFile.getFileName().toStdString() + "' " + problem);

    return curve;
}

Smoothing smoothingArgument (const Arguments& args)
{
    const auto name = args.get ("smoothing", "1/12");
    const auto smoothing = Smoothing::named (name);

    if (! smoothing.has_value())
        throw UsageError ("--smoothing takes raw, 1/48, 1/24, 1/12, 1/6, 1/3 or var, not '" + name + "'");

    return *smoothing;
}

} // namespace parvelin::cli
