#include "Cli.h"
#include "Commands.h"

#include "dsp/Measurement.h"
#include "dsp/TargetCurve.h"
#include "formats/MeasurementFile.h"
#include "formats/SourceFile.h"

#include <cmath>
#include <cstdio>
#include <iostream>

namespace parvelin::cli
{
namespace
{
constexpr const char* responseUsage =
    "usage: parvelin response [--layout NAME] [--start CH] [--channel CH] [--rate HZ] [--from HZ] [--to HZ]\n"
    "                         [--points N] [--format csv|rew] [--amount PCT] [--output DB] [--state-in XML]\n"
    "                         [FILE...]\n"
    "\n"
    "Prints the frequency response of one channel's whole correction as it plays: delay, EQ bands, all-pass bands,\n"
    "impulse response, gain and polarity, with \"amount\" and \"output\" applied.\n"
    "  --layout NAME     mono, stereo, lcr, 5.1, 7.1, 7.1.4, 9.1.6 or 1..16 discrete channels (default stereo)\n"
    "  --start CH        the channel a drop of FILEs targets (0-based, default 0)\n"
    "  --channel CH      the channel to print (0-based, default 0)\n"
    "  --rate HZ         the sample rate it plays at (default 48000)\n"
    "  --from HZ         the first frequency (default 10)\n"
    "  --to HZ           the last frequency (default 20000, at most half the rate)\n"
    "  --points N        how many frequencies, evenly spaced on a log scale (default 512)\n"
    "  --format F        csv (default): frequency_hz,magnitude_db,phase_deg,group_delay_ms\n"
    "                    rew: the text REW imports as a frequency response\n"
    "  --amount PCT      the \"amount\" parameter, 0..100 (default 100, or the state's)\n"
    "  --output DB       the \"output\" parameter, -24..24 (default 0, or the state's)\n"
    "  --state-in XML    restore a saved plug-in state first\n"
    "  --set a|b         the correction set A or B (default: the one the state plays)\n"
    "  --measurement F   a measurement of the channel's speaker: adds measured_db (smoothed) and predicted_db (the\n"
    "                    measurement times the correction at its own points, then smoothed)\n"
    "  --smoothing S     raw, 1/48, 1/24, 1/12 (default), 1/6, 1/3 or var\n"
    "  --target T        a house curve file, flat, or tilt:DB_PER_OCTAVE[,bass:DB@HZ]: adds target_db (levelled onto\n"
    "                    predicted_db) and deviation_db\n"
    "  --fit-from HZ     where the levelling and the summary begin (default 20)\n"
    "  --fit-to HZ       and end (default 20000)\n"
    "  --summary         print the deviation's RMS and largest value as JSON instead of the table\n"
    "\n"
    "Exit status 2 for a channel outside the layout.\n";

/** A phase in degrees wrapped to (-180, 180]. */
double wrappedDegrees (double radians)
{
    // std::remainder takes the nearest multiple of 360 away, so 270 becomes -90. It can return
    // -180 as well as 180, and the next line folds -180 onto 180 to give that angle a single
    // spelling.
    double d = std::remainder (radians * 180.0 / 3.141592653589793238462643383279502884, 360.0);
    return d <= -180.0 ? d + 360.0 : d;
}

std::string number (double v, const char* format)
{
    char text[64];
    std::snprintf (text, sizeof (text), format, v);
    return text;
}
/** The table of a correction against a measurement and a target, or its summary: see the usage. */
int printAgainstMeasurement (const Arguments& args, const CorrectionChain& chain, int channel, double from, double to,
                             int points)
{
    if (! args.has ("measurement"))
        throw UsageError ("--target and --summary need --measurement FILE");

    const auto smoothingName = args.get ("smoothing", "1/12");
    const auto smoothing = smoothingArgument (args);

    const auto reading = measurementArgument (args);

    if (! reading.has_value())
        return exitRefused;

    const auto& m = *reading;
    std::optional<TargetCurve> target;

    if (args.has ("target") && ! (target = targetArgument (args)).has_value())
        return exitRefused;

    const auto hz = printedFrequencies (from, to, points);
    const auto measured = m.smoothedDb (smoothing.octaves, smoothing.variable);
    const auto predictedDb = predictedAt (chain, m, smoothing, hz);
    std::vector<double> measuredDb (hz.size());

    for (size_t i = 0; i < hz.size(); ++i)
        measuredDb[i] = Measurement::levelAt (m.hz, measured, hz[i]);

    const double fitFrom = std::max (from, args.number ("fit-from", 20.0, 1.0, 1.0e6));
    const double fitTo = std::min (to, args.number ("fit-to", 20000.0, fitFrom, 1.0e6));
    const auto aim = target.value_or (TargetCurve::flat());

    if (args.flag ("summary"))
    {
        const auto d = deviationFrom (aim, hz, predictedDb, fitFrom, fitTo);
        std::cout << "{\"channel\": " << channel << ", \"from\": " << number (fitFrom, "%.10g")
                  << ", \"to\": " << number (fitTo, "%.10g") << ", \"smoothing\": \"" << smoothingName
                  << "\", \"rmsDb\": " << number (d.rmsDb, "%.4f") << ", \"maxDb\": " << number (d.maxDb, "%.4f") << "}"
                  << std::endl;
        return exitOk;
    }

    const double offset = aim.offsetOnto (hz, predictedDb, fitFrom, fitTo);
    std::string out = "frequency_hz,magnitude_db,phase_deg,group_delay_ms,measured_db,predicted_db";
    out += target.has_value() ? ",target_db,deviation_db\n" : "\n";

    for (size_t i = 0; i < hz.size(); ++i)
    {
        const auto h = chain.at (hz[i], true);
        out += number (hz[i], "%.10g") + "," + number (20.0 * std::log10 (std::max (std::abs (h), 1.0e-15)), "%.4f")
               + "," + number (wrappedDegrees (std::arg (h)), "%.3f") + ","
               + number (chain.groupDelayAt (hz[i], true) * 1000.0, "%.5f") + "," + number (measuredDb[i], "%.4f") + ","
               + number (predictedDb[i], "%.4f");

        if (target.has_value())
        {
            const double aimed = target->dbAt (hz[i]) + offset;
            out += "," + number (aimed, "%.4f") + "," + number (predictedDb[i] - aimed, "%.4f");
        }

        out += "\n";
    }

    std::cout << out << std::flush;
    return exitOk;
}
} // namespace

int runResponse (const std::vector<std::string>& argv)
{
    const auto args =
        parseArguments (argv,
                        { "layout", "start", "channel", "rate", "from", "to", "points", "format", "amount", "output",
                          "state-in", "set", "measurement", "smoothing", "target", "fit-from", "fit-to" },
                        { "help", "summary" });

    if (args.flag ("help"))
    {
        std::cout << responseUsage;
        return exitOk;
    }

    const double rate = args.number ("rate", 48000.0, 8000.0, 768000.0);
    const double from = args.number ("from", 10.0, 1.0, rate / 2.0);
    const double to = args.number ("to", std::min (20000.0, rate / 2.0), from, rate / 2.0);
    const int points = args.integer ("points", 512, 1, 1 << 20);
    const auto format = args.get ("format", "csv");

    if (format != "csv" && format != "rew")
        throw UsageError ("--format takes csv or rew, not '" + format + "'");

    const int layoutChannels = layoutFromName (args.get ("layout", "stereo")).size();
    const int channel = args.integer ("channel", 0, 0, 1 << 20);

    if (channel >= layoutChannels)
        throw UsageError ("channel " + std::to_string (channel) + " is outside the layout '"
                          + args.get ("layout", "stereo") + "', which has " + std::to_string (layoutChannels)
                          + " channels");

    const bool fromState = args.has ("state-in");
    auto session = buildSession (args, rate, 512,
                                 [&] (ParvelinProcessor& p)
                                 {
                                     if (args.has ("amount") || ! fromState)
                                         setParameter (p, "amount", (float) args.number ("amount", 100.0, 0.0, 100.0));
                                     if (args.has ("output") || ! fromState)
                                         setParameter (p, "output", (float) args.number ("output", 0.0, -24.0, 24.0));
                                 });

    auto& processor = *session.processor;

    for (const auto& m : processor.getCorrections().messages())
        printError (m.toStdString());

    if (session.filesGiven && session.loaded == 0)
    {
        printError ("nothing was loaded");
        return exitRefused;
    }

    // The command line's worker runs in the foreground: the response's spectrum is ready when this returns.
    const auto chain = processor.correctionChain (channel);

    if (args.has ("measurement") || args.has ("target") || args.flag ("summary"))
        return printAgainstMeasurement (args, chain, channel, from, to, points);

    std::string out;

    if (format == "csv")
    {
        out += "frequency_hz,magnitude_db,phase_deg,group_delay_ms\n";
    }
    else
    {
        out += "* PARVELIN correction response\n";
        out += "* Channel: " + processor.getChannelLabel (channel).toStdString() + "\n";
        out += "* Sample rate: " + number (rate, "%.0f") + " Hz\n";
        out += "* Freq(Hz) SPL(dB) Phase(degrees)\n";
    }

    for (const double hz : printedFrequencies (from, to, points))
    {
        const auto h = chain.at (hz, true);
        const double db = 20.0 * std::log10 (std::max (std::abs (h), 1.0e-15));
        const double phase = wrappedDegrees (std::arg (h));

        if (format == "csv")
            out += number (hz, "%.10g") + "," + number (db, "%.4f") + "," + number (phase, "%.3f") + ","
                   + number (chain.groupDelayAt (hz, true) * 1000.0, "%.5f") + "\n";
        else
            out += number (hz, "%.10g") + " " + number (db, "%.4f") + " " + number (phase, "%.3f") + "\n";
    }

    std::cout << out << std::flush;
    return exitOk;
}

} // namespace parvelin::cli
