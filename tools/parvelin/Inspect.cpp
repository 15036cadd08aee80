#include "Cli.h"
#include "Commands.h"
#include "Json.h"

#include "formats/HcorrParser.h"
#include "formats/RewParser.h"
#include "formats/SourceFile.h"

#include <iostream>

namespace parvelin::cli
{
namespace
{
constexpr const char* inspectUsage =
    "usage: parvelin inspect FILE [--rate HZ]\n"
    "\n"
    "Parses one file the way the plug-in would and prints what it found as JSON. A name ending in .hcorr is a\n"
    "correction file; anything else is read as a REW filter settings file.\n"
    "  --rate HZ   also print each band's coefficients designed at this sample rate\n"
    "\n"
    "Exit status 1 when the file is not a REW filter settings file or the correction file is refused.\n";

int inspectRew (const juce::String& text, double rate)
{
    const auto parsed = rew::parse (text.toStdString());

    JsonWriter json;
    json.beginObject()
        .field ("kind", "rew")
        .field ("recognised", parsed.recognised)
        .field ("notes", parsed.notes)
        .field ("label", parsed.label);
    json.key ("filters");
    writeBands (json, parsed.filters, rate);
    json.key ("warnings").beginArray();

    for (const auto& w : parsed.warnings)
        json.value (w);

    json.endArray().endObject();
    std::cout << json.text() << std::endl;
    return parsed.recognised ? exitOk : exitRefused;
}
int inspectCorrection (const juce::String& text, double rate)
{
    const auto parsed = hcorr::parse (text);

    JsonWriter json;
    json.beginObject()
        .field ("kind", "hcorr")
        .field ("ok", parsed.ok)
        .field ("rejected", parsed.rejected)
        .field ("reason", parsed.reason)
        .field ("message", parsed.message)
        .field ("name", parsed.name)
        .field ("calibratedAt", parsed.calibratedAt);
    writeStrings (json, "warnings", parsed.warnings);
    json.key ("channels").beginArray();

    for (const auto& c : parsed.channels)
    {
        json.beginObject()
            .field ("index", (int) c.index)
            .field ("name", c.name)
            .field ("channelId", c.channelId)
            .field ("delayMs", c.delayMs)
            .field ("gainDb", c.gainDb)
            .field ("polarity", (int) c.polarity);
        json.key ("eq");
        writeBands (json, c.eq, rate);
        json.key ("phase");
        writeBands (json, c.phase, rate);
        writeStrings (json, "warnings", c.warnings);
        json.endObject();
    }

    json.endArray().endObject();
    std::cout << json.text() << std::endl;
    return parsed.ok ? exitOk : exitRefused;
}
} // namespace

int runInspect (const std::vector<std::string>& argv)
{
    const auto args = parseArguments (argv, { "rate" }, { "help" });

    if (args.flag ("help"))
    {
        std::cout << inspectUsage;
        return exitOk;
    }

    if (args.positional.size() != 1)
        throw UsageError ("inspect takes exactly one FILE");

    const auto file = fileArgument (args.positional.front());

    if (! file.existsAsFile())
        throw UsageError ("cannot read '" + args.positional.front() + "': no such file");

    const double rate = args.number ("rate", 0.0, 1.0, 10.0e6);
    const auto source = readSourceFile (file);

    if (source.problem.isNotEmpty())
    {
        std::cerr << "parvelin: '" << file.getFileName() << "' " << source.problem << std::endl;
        return exitUsage;
    }

    if (file.getFileName().endsWithIgnoreCase (".hcorr"))
        return inspectCorrection (source.text, rate);

    return inspectRew (source.text, rate);
}

} // namespace parvelin::cli
