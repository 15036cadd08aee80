#include "dsp/TargetCurve.h"

#include "dsp/FilterModel.h"
#include "dsp/Measurement.h"

#include <algorithm>
#include <cmath>
#include <locale>
#include <sstream>

namespace parvelin
{
namespace
{
constexpr double shelfRate = 192000.0;

std::optional<double> numberOf (std::string_view text)
{
    // The classic locale's reading, whatever the process's (libc++ 14 has no floating-point from_chars).
    if (text.empty() || text.size() > 64)
        return std::nullopt;

    std::istringstream in { std::string (text) };
    in.imbue (std::locale::classic());
    double v = 0.0;
    in >> v;

    if (in.fail() || in.peek() != std::char_traits<char>::eof() || ! std::isfinite (v))
        return std::nullopt;

    return v;
}

/** The leading numbers of a line, parted by blanks, tabs, commas or semicolons. */
std::vector<double> numbersOf (std::string_view line)
{
    std::vector<double> values;
    size_t i = 0;

    while (i < line.size())
    {
        while (i < line.size()
               && (line[i] == ' ' || line[i] == '\t' || line[i] == ',' || line[i] == ';' || line[i] == '\r'))
            ++i;

        size_t end = i;

        while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != ',' && line[end] != ';'
               && line[end] != '\r')
            ++end;

        if (end == i)
            break;

        const auto v = numberOf (line.substr (i, end - i));

        if (! v.has_value())
            break;

        values.push_back (*v);
        i = end;
    }

    return values;
}
} // namespace

double TargetCurve::dbAt (double frequency) const
{
    if (! hz.empty())
        return Measurement::levelAt (hz, db, frequency);

    double level = tiltDbPerOctave * std::log2 (std::max (frequency, 1.0e-3) / 1000.0);

    if (bass.has_value())
        level += levelDb (&*bass, 1, frequency, shelfRate);

    return level;
}

std::optional<TargetCurve> TargetCurve::named (std::string_view text)
{
    if (text == "flat")
        return flat();

    if (text.substr (0, 5) != "tilt:")
        return std::nullopt;

    text.remove_prefix (5);
    TargetCurve t;
    const auto comma = text.find (',');
    const auto tilt = numberOf (text.substr (0, comma));

    if (! tilt.has_value() || std::abs (*tilt) > 12.0)
        return std::nullopt;

    t.tiltDbPerOctave = *tilt;

    if (comma != std::string_view::npos)
    {
        auto bass = text.substr (comma + 1);
        const auto at = bass.find ('@');

        if (bass.substr (0, 5) != "bass:" || at == std::string_view::npos)
            return std::nullopt;

        const auto db = numberOf (bass.substr (5, at - 5));
        const auto hz = numberOf (bass.substr (at + 1));

        if (! db.has_value() || ! hz.has_value() || std::abs (*db) > 24.0 || ! (*hz >= 10.0 && *hz <= 2000.0))
            return std::nullopt;

        // The plug-in's own low shelf, at a rate far above the band.
        if (*db != 0.0)
            t.bass = calculate ({ FilterType::lowShelf, *hz, *db, 0.7071067811865476, true }, shelfRate);
    }

    return t;
}

std::optional<TargetCurve> TargetCurve::read (std::string_view text, std::string& problem)
{
    TargetCurve t;
    int lineNumber = 0;

    while (! text.empty())
    {
        const auto end = text.find ('\n');
        const auto line = text.substr (0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr (end + 1);
        ++lineNumber;

        const auto values = numbersOf (line);

        if (values.size() < 2)
            continue;

        if (! (values[0] > 0.0) || (! t.hz.empty() && ! (values[0] > t.hz.back())))
        {
            problem = "has frequencies that do not rise at line " + std::to_string (lineNumber);
            return std::nullopt;
        }

        t.hz.push_back (values[0]);
        t.db.push_back (values[1]);
    }

    if (t.hz.size() < 2)
    {
        problem = "holds no target curve (fewer than two lines of frequency and level)";
        return std::nullopt;
    }

    return t;
}

double TargetCurve::offsetOnto (const std::vector<double>& atHz, const std::vector<double>& levels, double fromHz,
                                double toHz) const
{
    double sum = 0.0;
    int n = 0;

    for (size_t i = 0; i < atHz.size() && i < levels.size(); ++i)
        if (atHz[i] >= fromHz && atHz[i] <= toHz)
        {
            sum += levels[i] - dbAt (atHz[i]);
            ++n;
        }

    return n > 0 ? sum / n : 0.0;
}

Deviation deviationFrom (const TargetCurve& target, const std::vector<double>& hz, const std::vector<double>& db,
                         double fromHz, double toHz)
{
    const double offset = target.offsetOnto (hz, db, fromHz, toHz);
    Deviation d;
    double squares = 0.0;

    for (size_t i = 0; i < hz.size() && i < db.size(); ++i)
        if (hz[i] >= fromHz && hz[i] <= toHz)
        {
            const double e = db[i] - (target.dbAt (hz[i]) + offset);
            squares += e * e;
            d.maxDb = std::max (d.maxDb, std::abs (e));
            ++d.points;
        }

    d.rmsDb = d.points > 0 ? std::sqrt (squares / d.points) : 0.0;
    return d;
}

std::optional<Smoothing> Smoothing::named (std::string_view text)
{
    if (text == "raw")
        return Smoothing { 0.0, false };

    if (text == "var")
        return Smoothing { 0.0, true };

    for (const int n : { 48, 24, 12, 6, 3 })
        if (text == "1/" + std::to_string (n))
            return Smoothing { 1.0 / n, false };

    return std::nullopt;
}

} // namespace parvelin
