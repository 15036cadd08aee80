#include "plugin/Aim.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iomanip>
#include <locale>
#include <sstream>

namespace parvelin
{
juce::String rangeHzText (double hz)
{
    if (hz < 1000.0)
        return juce::String (juce::roundToInt (hz)) + " Hz";

    const double k = hz / 1000.0;
    return (std::abs (k - std::round (k)) < 0.05 ? juce::String (juce::roundToInt (k)) : juce::String (k, 1)) + " kHz";
}

juce::String deviationText (const Deviation& d, double fromHz, double toHz)
{
    // "500 Hz" at the end only: "20–500 Hz", "20 Hz–2 kHz".
    const auto from = rangeHzText (fromHz), to = rangeHzText (toHz);
    const bool sameUnit = from.endsWith (" Hz") == to.endsWith (" Hz") && from.endsWith ("kHz") == to.endsWith ("kHz");
    const auto range = (sameUnit ? from.upToLastOccurrenceOf (" ", false, false) : from)
                       + juce::String::fromUTF8 ("\xe2\x80\x93") + to;

    return juce::String::fromUTF8 ("\xc2\xb1") + juce::String (d.maxDb, 1) + " dB (RMS " + juce::String (d.rmsDb, 1)
           + ") " + range;
}

juce::String TargetSource::describe() const
{
    if (spec.isEmpty())
        return file.getFileName();

    if (spec == "flat")
        return "flat";

    juce::String text = "tilt " + juce::String (curve.tiltDbPerOctave, 1) + " dB/oct";
    const auto bass = spec.fromFirstOccurrenceOf ("bass:", false, false);

    if (bass.isNotEmpty())
        text << ", bass " << (bass.getDoubleValue() >= 0.0 ? "+" : "") << bass.upToFirstOccurrenceOf ("@", false, false)
             << " dB below " << bass.fromFirstOccurrenceOf ("@", false, false) << " Hz";

    return text;
}

std::shared_ptr<const TargetSource> TargetSource::named (const juce::String& spec)
{
    auto curve = TargetCurve::named (spec.toStdString());

    if (! curve.has_value())
        return {};

    auto t = std::make_shared<TargetSource>();
    t->curve = std::move (*curve);
    t->spec = spec;
    return t;
}

const TargetSource* Aim::sourceFor (int channel) const
{
    if (channel >= 0 && channel < maxChannels && channels[(size_t) channel].source != nullptr)
        return channels[(size_t) channel].source.get();

    return bus.source.get();
}

TargetCurve Aim::targetFor (int channel) const
{
    const auto* s = sourceFor (channel);
    return s != nullptr ? s->curve : TargetCurve::flat();
}

bool looksLikeTargetCurve (std::string_view text)
{
    int rows = 0;

    while (! text.empty())
    {
        const auto end = text.find ('\n');
        auto line = text.substr (0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr (end + 1);

        // A measurement export names what it measured; a filter file names its filters.
        for (const auto* word : { "Measurement", "measured", "SPL", "Filter" })
            if (line.find (word) != std::string_view::npos)
                return false;

        while (! line.empty() && (line.front() == ' ' || line.front() == '\t'))
            line.remove_prefix (1);

        if (line.empty() || ! (std::isdigit ((unsigned char) line.front()) || line.front() == '.'))
            continue;

        // Two numbers and nothing after them.
        int numbers = 0;
        bool inNumber = false;

        for (const char c : line)
        {
            const bool part =
                std::isdigit ((unsigned char) c) || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E';

            if (part && ! inNumber)
                ++numbers;
            else if (! part && c != ' ' && c != '\t' && c != ',' && c != ';' && c != '\r')
                return false;

            inNumber = part;
        }

        if (numbers != 2 || ++rows > 512)
            return false;
    }

    return rows >= 2;
}

std::vector<double> printedFrequencies (double from, double to, int n)
{
    std::vector<double> hz ((size_t) n);

    for (int i = 0; i < n; ++i)
        hz[(size_t) i] = i == 0 ? from : i == n - 1 ? to : from * std::pow (to / from, (double) i / (double) (n - 1));

    return hz;
}

std::vector<double> predictedAtPoints (const CorrectionChain& chain, const Measurement& m, const Smoothing& smoothing,
                                       bool exact)
{
    constexpr int gridPoints = 3000;
    std::vector<double> hz;

    if (exact || m.size() <= gridPoints)
    {
        hz = m.hz;
    }
    else
    {
        hz.resize (gridPoints);

        for (int i = 0; i < gridPoints; ++i)
            hz[(size_t) i] = 10.0 * std::pow (3000.0, (double) i / (gridPoints - 1));
    }

    std::vector<double> correctionDb (hz.size());

    for (size_t i = 0; i < hz.size(); ++i)
        correctionDb[i] =
            exact ? 20.0 * std::log10 (std::max (std::abs (chain.at (hz[i], true)), 1.0e-15)) : chain.levelDbAt (hz[i]);

    return m.predictedDb (hz, correctionDb, smoothing.octaves, smoothing.variable);
}

std::vector<double> predictedAt (const CorrectionChain& chain, const Measurement& m, const Smoothing& smoothing,
                                 const std::vector<double>& hz)
{
    const auto predicted = predictedAtPoints (chain, m, smoothing, true);
    std::vector<double> db (hz.size());

    for (size_t i = 0; i < hz.size(); ++i)
        db[i] = Measurement::levelAt (m.hz, predicted, hz[i]);

    return db;
}

Aiming aimOnto (const std::vector<double>& hz, const std::vector<double>& predictedDb, const TargetCurve& target,
                double fromHz, double toHz, double sampleRate)
{
    const double top = std::min (20000.0, sampleRate / 2.0);
    const auto points = printedFrequencies (10.0, top, 512);
    std::vector<double> db (points.size());

    for (size_t i = 0; i < points.size(); ++i)
        db[i] = Measurement::levelAt (hz, predictedDb, points[i]);

    const double from = std::max (10.0, fromHz), to = std::min (top, toHz);
    return { target.offsetOnto (points, db, from, to), deviationFrom (target, points, db, from, to) };
}

Deviation deviationOf (const CorrectionChain& chain, const Measurement& m, const TargetCurve& target,
                       const Smoothing& smoothing, double fromHz, double toHz)
{
    return aimOnto (m.hz, predictedAtPoints (chain, m, smoothing, true), target, fromHz, toHz, chain.sampleRate)
        .deviation;
}

namespace
{
/** A number with as few decimals as give it back (at least `least`, at most six), as REW writes its figures; a
    point for the decimal whatever the host's locale. */
std::string figure (double v, int least)
{
    std::string text;

    for (int decimals = least; decimals <= 6; ++decimals)
    {
        std::ostringstream out;
        out.imbue (std::locale::classic());
        out << std::fixed << std::setprecision (decimals) << v;
        text = out.str();

        std::istringstream in (text);
        in.imbue (std::locale::classic());
        double back = 0.0;
        in >> back;

        if (std::abs (back - v) <= 1.0e-9 * std::max (1.0, std::abs (v)))
            break;
    }

    return text;
}
} // namespace

std::string rewFilterFile (const std::vector<FilterSpec>& bands, const std::string& notes)
{
    std::string text =
        "Filter Settings file\n\nRoom EQ V5.40\nDated: by PARVELIN\n\nNotes:" + notes + "\n\nEqualiser: Generic\n\n";

    for (size_t i = 0; i < bands.size(); ++i)
    {
        const auto& b = bands[i];
        const bool gain =
            b.type == FilterType::peaking || b.type == FilterType::lowShelf || b.type == FilterType::highShelf;
        // The shelves and passes in REW's forms that carry a Q.
        const bool withQ = b.type == FilterType::lowShelf || b.type == FilterType::highShelf
                           || b.type == FilterType::lowPass || b.type == FilterType::highPass;
        char number[16];
        std::snprintf (number, sizeof (number), "%2d", (int) i + 1);
        text += std::string ("Filter ") + number + ": " + (b.enabled ? "ON " : "OFF") + " " + codeOf (b.type)
                + (withQ ? " Q" : "") + "  Fc " + figure (b.fc, 1) + " Hz";

        if (gain)
            text += "  Gain " + figure (b.gain, 1) + " dB";

        if (b.type != FilterType::allPass1)
            text += "  Q " + figure (b.q, 3);

        text += "\n";
    }

    return text;
}
} // namespace parvelin
