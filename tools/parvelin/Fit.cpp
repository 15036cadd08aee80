#include "Cli.h"
#include "Commands.h"
#include "Json.h"

#include <cmath>
#include <cstdio>
#include <iostream>

namespace parvelin::cli
{
namespace
{
constexpr const char* fitUsage =
    "usage: parvelin fit --measurement FILE --target T [--layout NAME] [--start CH] [--channel CH] [--rate HZ]\n"
    "                    [--smoothing S] [--fit-from HZ] [--fit-to HZ] [--bands N] [--max-boost DB] [--out REWFILE]\n"
    "                    [--state-in XML] [--set a|b] [FILE...]\n"
    "\n"
    "Designs at most N peaking bands for a channel, in place of its EQ bands (its delay, phase bands, response, gain\n"
    "and polarity kept), that bring the predicted response closest to the levelled target over the fit range, and\n"
    "prints them with the deviation before and after, as 'response --summary' figures it.\n"
    "  --measurement F   the channel's speaker, measured\n"
    "  --target T        a house curve file, flat, or tilt:DB_PER_OCTAVE[,bass:DB@HZ]\n"
    "  --smoothing S     raw, 1/48, 1/24, 1/12 (default), 1/6, 1/3 or var\n"
    "  --fit-from HZ     where the fit begins (default 20)\n"
    "  --fit-to HZ       and ends (default 500)\n"
    "  --bands N         at most this many bands, 1 to 32 (default 10)\n"
    "  --max-boost DB    no band boosts more (default 6)\n"
    "  --out REWFILE     also write the bands as a REW filter settings file\n";

void writeDeviation (JsonWriter& json, const char* name, const Deviation& d)
{
    json.key (name).beginObject().field ("rmsDb", d.rmsDb).field ("maxDb", d.maxDb).endObject();
}
} // namespace

int runFit (const std::vector<std::string>& argv)
{
    const auto args = parseArguments (argv,
                                      { "layout", "start", "channel", "rate", "smoothing", "fit-from", "fit-to",
                                        "bands", "max-boost", "out", "state-in", "set", "measurement", "target" },
                                      { "help" });

    if (args.flag ("help"))
    {
        std::cout << fitUsage;
        return exitOk;
    }

    if (! args.has ("measurement") || ! args.has ("target"))
        throw UsageError ("fit needs --measurement FILE and --target T");

    const double rate = args.number ("rate", 48000.0, 8000.0, 768000.0);
    const auto smoothing = smoothingArgument (args);
    const double fitFrom = args.number ("fit-from", 20.0, 10.0, rate / 2.0);
    const double fitTo = args.number ("fit-to", std::min (500.0, rate / 2.0), fitFrom, rate / 2.0);
    const int maxBands = args.integer ("bands", 10, 1, 32);
    const double maxBoost = args.number ("max-boost", 6.0, 0.0, 24.0);
    const int layoutChannels = layoutFromName (args.get ("layout", "stereo")).size();
    const int channel = args.integer ("channel", 0, 0, 1 << 20);

    if (channel >= layoutChannels)
        throw UsageError ("channel " + std::to_string (channel) + " is outside the layout");

    const auto measurement = measurementArgument (args);

    if (! measurement.has_value())
        return exitRefused;

    const auto target = targetArgument (args);

    if (! target.has_value())
        return exitRefused;

    auto session = buildSession (args, rate, 512);
    auto& processor = *session.processor;
    const auto fit =
        processor.fitChannel (channel, *measurement, *target, { smoothing, fitFrom, fitTo, maxBands, maxBoost });
    const auto& bands = fit.bands;
    processor.getCorrections().putFitted ({ { channel, bands } }, "fit to target");

    if (args.has ("out"))
    {
        const auto out = fileArgument (args.get ("out"));

        if (! out.replaceWithText (rewFilterFile (bands, "Fitted by parvelin fit"), false, false, "\n"))
            throw UsageError ("cannot write '" + out.getFullPathName().toStdString() + "'");
    }

    JsonWriter json;
    json.beginObject().field ("channel", channel);
    json.key ("bands");
    writeBands (json, bands, rate);
    writeDeviation (json, "before", fit.before);
    writeDeviation (json, "after", fit.after);
    json.endObject();
    std::cout << json.text() << std::endl;
    return exitOk;
}

} // namespace parvelin::cli
