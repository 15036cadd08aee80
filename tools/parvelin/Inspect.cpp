/*
 * Parses one file without building a processor and prints what was found as a single JSON object.
 * runInspect chooses the branch: readable impulse responses first, then response forms that are
 * only refused with advice, then .hcorr corrections, with REW text as the fallback. Each branch
 * builds its whole report in a JsonWriter and prints it at the end. A refused file therefore still
 * gets a report, with exit status 1, while a file that cannot be read gives a message on stderr,
 * no JSON and status 2.
 */
#include "Cli.h"
#include "Commands.h"
#include "Json.h"

#include "dsp/EqCore.h"
#include "formats/HcorrParser.h"
#include "dsp/ResponseResampler.h"
#include "formats/ImpulseResponseFile.h"
#include "formats/RewParser.h"
#include "formats/SourceFile.h"

#include <cmath>
#include <iostream>

namespace parvelin::cli
{
namespace
{
constexpr const char* inspectUsage =
    "usage: parvelin inspect FILE [--rate HZ]\n"
    "\n"
    "Parses one file the way the plug-in would and prints what it found as JSON. A name ending in .hcorr is a\n"
    "correction file; one ending in .wav, .wave, .rf64, .w64, .aif, .aiff, .aifc, .caf or .flac an impulse response\n"
    "(.pcm and .dbl, headerless samples, are refused with how to convert them); anything else is read as a REW\n"
    "filter settings file.\n"
    "  --rate HZ   also print each band's coefficients designed at this sample rate; for an impulse response,\n"
    "              the rate it would play at (default 48000): whether it is resampled and its taps there\n"
    "\n"
    "Exit status 1 when the file is not a REW filter settings file, or the correction file or impulse response is\n"
    "refused.\n";

// Text that is not recognised is still reported with whatever filters and warnings the parser
// returned; the "recognised" field and the exit status carry the verdict.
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

    // The channel's own index is printed as parsed, so it need not equal the entry's position in
    // the array.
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
/** How the response would be taken to the rate: "none", "linear-phase" or "causal" (judged on its first channel). */
const char* resamplingName (const ImpulseResponse& r, double rate)
{
    // The empty check also guards the front() call below.
    if (rate == r.sampleRate || r.channels.empty())
        return "none";

    // Runs the real resampler on the first channel just to learn which method it picks; the
    // resampled taps are dropped.
    const auto method = resampleResponse (r.channels.front(), r.sampleRate, rate).method;
    // Every method other than causal is reported as "linear-phase", so a further enum value would
    // need its own case here.
    return method == ResampledResponse::Method::causal ? "causal" : "linear-phase";
}

int inspectImpulse (const juce::File& file, double rate)
{
    const auto reading = readImpulseResponse (file, maxChannels);

    // What a response file holds is refused with a report; a file that cannot be opened is an error.
    if (reading.unopened)
    {
        std::cerr << "parvelin: '" << file.getFileName() << "' " << reading.problem << std::endl;
        return exitUsage;
    }

    JsonWriter json;
    json.beginObject().field ("kind", "impulse").field ("ok", reading.ok()).field ("problem", reading.problem);

    if (reading.ok())
    {
        const auto& r = reading.response;
        // A rate of 0 means --rate was not given.
        const double playRate = rate > 0.0 ? rate : 48000.0;
        // Rounded up so that a fractional last tap still counts: 1001 taps at 44100 Hz played at
        // 48000 Hz come to 1089.5, hence 1090.
        const auto tapsThere = (int) std::ceil ((double) r.taps() * playRate / r.sampleRate);

        json.field ("format", r.format)
            .field ("encoding", r.encoding)
            .field ("rate", r.sampleRate)
            .field ("bits", r.bitsPerSample)
            .field ("float", r.floatingPoint)
            .field ("channels", (int) r.channels.size())
            .field ("taps", r.taps())
            .field ("seconds", (double) r.taps() / r.sampleRate);
        json.key ("peaks").beginArray();

        for (size_t c = 0; c < r.channels.size(); ++c)
        {
            const auto& taps = r.channels[c];
            // Finds the tap with the largest magnitude, whatever its sign. The strict comparison
            // keeps the earliest one when several are equally large.
            size_t at = 0;

            for (size_t i = 1; i < taps.size(); ++i)
                if (std::abs (taps[i]) > std::abs (taps[at]))
                    at = i;

            // "level" keeps the tap's sign while "levelDb" uses its magnitude: -0.5 gives about
            // -6.02 dB. An all-zero channel skips the logarithm and passes minus infinity, which
            // the writer turns into the string "-inf".
            json.beginObject()
                .field ("channel", (int) c)
                .field ("position", (int) at)
                .field ("level", (double) taps[at])
                .field ("levelDb", taps[at] == 0.0f ? -HUGE_VAL : 20.0 * std::log10 (std::abs ((double) taps[at])))
                .endObject();
        }

        // "fits" compares the length at the play rate with the limit, not the length in the file,
        // so the same file can fit at one --rate and not at a higher one.
        json.endArray()
            .field ("playRate", playRate)
            .field ("resampled", playRate != r.sampleRate)
            .field ("resampling", resamplingName (r, playRate))
            .field ("tapsAtPlayRate", tapsThere)
            .field ("fits", tapsThere <= maxImpulseTaps);
    }

    json.endObject();
    std::cout << json.text() << std::endl;
    return reading.ok() ? exitOk : exitRefused;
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

    // The fallback 0 lies outside the accepted range and stands for "not given": writeBands then
    // leaves out the coefficients, and inspectImpulse falls back to 48000.
    const double rate = args.number ("rate", 0.0, 1.0, 10.0e6);

    // Impulse responses must branch off before readSourceFile, whose result is handed to the text
    // parsers.
    if (isImpulseResponseFile (file))
        return inspectImpulse (file, rate);

    // Responses in forms that are not read: refused with how to convert them.
    if (const auto advice = foreignResponseAdvice (file); advice.isNotEmpty())
    {
        JsonWriter json;
        json.beginObject().field ("kind", "impulse").field ("ok", false).field ("problem", advice).endObject();
        std::cout << json.text() << std::endl;
        return exitRefused;
    }

    const auto source = readSourceFile (file);

    // This is a reading failure rather than a verdict on the contents, so it ends with status 2
    // and no JSON.
    if (source.problem.isNotEmpty())
    {
        std::cerr << "parvelin: '" << file.getFileName() << "' " << source.problem << std::endl;
        return exitUsage;
    }

    // The extension alone decides, in any letter case; a correction file under another name goes
    // to the REW parser.
    if (file.getFileName().endsWithIgnoreCase (".hcorr"))
        return inspectCorrection (source.text, rate);

    return inspectRew (source.text, rate);
}

} // namespace parvelin::cli
