#include "formats/MeasurementFile.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

namespace parvelin
{
namespace
{
/** The numbers of a data line, or none when it is not one (a comment, a header, a filter line). */
bool readRow (std::string_view line, std::vector<double>& values)
{
    values.clear();
    const std::string text (line);
    // A comma is the decimal mark where tabs or semicolons part the columns, or where blanks do and no comma is
    // followed by one ("2,5 71,3 -12,0"); otherwise it parts the columns ("2.5, 71.3" and "2.5,71.3").
    const bool hasTabOrSemicolon = text.find_first_of ("\t;") != std::string::npos;
    const bool blanksPart = text.find (' ') != std::string::npos && text.find (", ") == std::string::npos;
    const bool commaIsDecimal = hasTabOrSemicolon || (blanksPart && text.find (',') != std::string::npos);
    std::string cell;

    const auto finishCell = [&]
    {
        if (cell.empty())
            return true;

        if (commaIsDecimal)
            std::replace (cell.begin(), cell.end(), ',', '.');

        // Digits, a sign, a point and an exponent only, read whole (the framework's reader is the same in every
        // locale, and stops at the first character it does not take).
        if (cell.size() > 32 || cell.find_first_not_of ("0123456789+-.eE") != std::string::npos)
            return false;

        // An exponent of more digits than an int holds would overflow the reader.
        if (const auto e = cell.find_first_of ("eE"); e != std::string::npos && cell.size() - e > 6)
            return false;

        juce::CharPointer_ASCII p (cell.c_str());
        const double v = juce::CharacterFunctions::readDoubleValue (p);

        if (p.getAddress() != cell.c_str() + cell.size())
            return false;

        values.push_back (v);
        cell.clear();
        return true;
    };

    for (const char c : text)
    {
        const bool separator = c == '\t' || c == ';' || c == ' ' || c == '\r' || (c == ',' && ! commaIsDecimal);

        if (! separator)
        {
            cell += c;
            continue;
        }

        if (! finishCell())
            return false;
    }

    return finishCell() && ! values.empty();
}

bool isComment (std::string_view line)
{
    return line.empty() || line.front() == '*' || line.front() == '#' || line.front() == ';';
}

/** Each line of the text with blanks, tabs and carriage returns trimmed from both ends. */
std::vector<std::string_view> linesOf (std::string_view text)
{
    std::vector<std::string_view> lines;

    while (! text.empty())
    {
        const auto end = text.find ('\n');
        auto line = text.substr (0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr (end + 1);

        const auto first = line.find_first_not_of (" \t\r");
        line = first == std::string_view::npos ? std::string_view() : line.substr (first);
        line = line.substr (0, line.find_last_not_of (" \t\r") + 1);
        lines.push_back (line);
    }

    return lines;
}

bool startsWith (std::string_view text, std::string_view prefix)
{
    return text.substr (0, prefix.size()) == prefix;
}

/** Whether the bytes are text a measurement can be: UTF-8, no NUL. */
bool isText (std::string_view text)
{
    return text.find ('\0') == std::string_view::npos
           && juce::CharPointer_UTF8::isValidString (text.data(), (int) std::min<size_t> (text.size(), 1u << 30));
}
} // namespace

bool looksLikeMeasurement (std::string_view text)
{
    if (! isText (text))
        return false;

    int rows = 0;
    std::vector<double> values;

    for (const auto line : linesOf (text))
    {
        if (startsWith (line, "Filter Settings file") || startsWith (line, "Filter 1:"))
            return false;

        if (isComment (line))
            continue;

        if (readRow (line, values) && (values.size() == 2 || values.size() == 3) && ++rows >= 2)
            return true;
    }

    return false;
}

MeasurementReading readMeasurement (std::string_view text)
{
    MeasurementReading reading;
    auto& m = reading.measurement;
    std::vector<double> values;
    size_t width = 0;
    int lineNumber = 0;
    const auto refuse = [&] (const juce::String& problem)
    {
        reading.measurement = {};
        reading.problem = problem;
        return reading;
    };

    if (! isText (text))
        return refuse ("is not text (a measurement export is plain text)");

    for (const auto line : linesOf (text))
    {
        ++lineNumber;

        if (startsWith (line, "*") && line.find ("Measurement:") != std::string_view::npos)
        {
            auto name = line.substr (line.find ("Measurement:") + 12);
            const auto first = name.find_first_not_of (" \t");
            m.name = first == std::string_view::npos ? std::string() : std::string (name.substr (first));
        }

        if (isComment (line))
            continue;

        if (! readRow (line, values))
        {
            // A header of words before the numbers ("Freq(Hz) SPL(dB) Phase(degrees)") is skipped; words after them are not.
            if (m.hz.empty())
                continue;

            return refuse ("has a line that is not numbers at line " + juce::String (lineNumber));
        }

        if (width == 0)
            width = values.size();

        if (values.size() != width || width < 2 || width > 3)
            return refuse ("has rows of " + juce::String ((int) values.size()) + " numbers at line "
                           + juce::String (lineNumber) + "; a measurement has frequency, level and phase");

        if ((int) m.hz.size() >= maxMeasurementPoints)
            return refuse ("has more than " + juce::String (maxMeasurementPoints) + " points");

        if (! std::all_of (values.begin(), values.end(), [] (double v) { return std::isfinite (v); }))
            return refuse ("holds a number that is not finite at line " + juce::String (lineNumber));

        if (! (values[0] > 0.0) || (! m.hz.empty() && ! (values[0] > m.hz.back())))
            return refuse ("has frequencies that do not rise at line " + juce::String (lineNumber));

        m.hz.push_back (values[0]);
        m.db.push_back (values[1]);

        if (width == 3)
            m.phaseDegrees.push_back (values[2]);
    }

    if (m.hz.size() < 2)
        return refuse ("holds no measurement (fewer than two points of frequency and level)");

    return reading;
}

} // namespace parvelin
