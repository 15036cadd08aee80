#include "formats/MeasurementFile.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <string>
#include <string_view>

namespace parvelin
{
namespace
{
/** A number in its plain form, "-12.5" or "2.5e-3", of at most 17 digits: every reader rounds it the same. */
bool isPlainNumber (std::string_view cell)
{
    size_t i = 0, digits = 0;
    const auto readDigits = [&]
    {
        const auto from = i;

        while (i < cell.size() && cell[i] >= '0' && cell[i] <= '9')
            ++i;

        digits += i - from;
        return i > from;
    };

    if (i < cell.size() && (cell[i] == '-' || cell[i] == '+'))
        ++i;

    bool any = readDigits();

    if (i < cell.size() && cell[i] == '.')
    {
        ++i;
        any = readDigits() || any;
    }

    if (! any || digits > 17)
        return false;

    if (i < cell.size() && (cell[i] == 'e' || cell[i] == 'E'))
    {
        ++i;

        if (i < cell.size() && (cell[i] == '-' || cell[i] == '+'))
            ++i;

        const auto before = digits;

        if (! readDigits())
            return false;

        digits = before;
    }

    return i == cell.size();
}

/** A cell's number, read whole, or false. */
bool readCell (std::string_view cell, std::vector<double>& values)
{
    // Digits, a sign, a point and an exponent only (the framework's reader is the same in every locale, and stops at
    // the first character it does not take).
    if (cell.size() > 32)
        return false;

    size_t exponent = std::string_view::npos;

    for (size_t i = 0; i < cell.size(); ++i)
    {
        const char c = cell[i];

        if ((c < '0' || c > '9') && c != '+' && c != '-' && c != '.' && c != 'e' && c != 'E')
            return false;

        if ((c == 'e' || c == 'E') && exponent == std::string_view::npos)
            exponent = i;
    }

    // An exponent of more digits than an int holds would overflow the reader.
    if (exponent != std::string_view::npos && cell.size() - exponent > 6)
        return false;

#if defined(__cpp_lib_to_chars)
    // The plain form, as every export writes it, through the standard library's exact reader (many times faster
    // than the framework's, which rounds such a number the same: it keeps 18 digits, then reads as strtod does).
    if (isPlainNumber (cell))
    {
        const auto text = cell.front() == '+' ? cell.substr (1) : cell;
        double v = 0.0;
        const auto [end, error] = std::from_chars (text.data(), text.data() + text.size(), v);

        if (error == std::errc() && end == text.data() + text.size())
        {
            values.push_back (v);
            return true;
        }
    }
#endif

    char buffer[33] {};
    std::copy (cell.begin(), cell.end(), buffer);
    juce::CharPointer_ASCII p (buffer);
    const double v = juce::CharacterFunctions::readDoubleValue (p);

    if (p.getAddress() != buffer + cell.size())
        return false;

    values.push_back (v);
    return true;
}

/** The most numbers a measurement's row holds: frequency, level, phase and a few a program adds after them. */
constexpr size_t maxColumns = 8;

bool readRow (std::string_view text, std::vector<double>& values);

/** A row whose columns a comma and a blank part and whose decimal mark is a comma ("20,5, 71,3, -12,0"): read with
    the blanks parting the columns and each bare comma as the decimal mark. */
bool readCommaDecimalRow (std::string_view text, std::vector<double>& values)
{
    if (text.size() > 4096)
        return false;

    std::string plain (text);

    for (size_t i = 0; i < plain.size(); ++i)
        if (plain[i] == ',')
            plain[i] = i + 1 < plain.size() && plain[i + 1] == ' ' ? ' ' : '.';

    return readRow (plain, values);
}

/** The numbers of a data line, or none when it is not one (a comment, a header, a filter line). */
bool readRow (std::string_view text, std::vector<double>& values)
{
    values.clear();
    // A comma is the decimal mark where tabs or semicolons part the columns, or where blanks do and no comma is
    // followed by one ("2,5 71,3 -12,0"); otherwise it parts the columns ("2.5, 71.3" and "2.5,71.3").
    bool hasTabOrSemicolon = false, hasBlank = false, hasComma = false, hasCommaBlank = false;

    for (size_t i = 0; i < text.size(); ++i)
    {
        const char c = text[i];
        hasTabOrSemicolon = hasTabOrSemicolon || c == '\t' || c == ';';
        hasBlank = hasBlank || c == ' ';
        hasComma = hasComma || c == ',';
        hasCommaBlank = hasCommaBlank || (c == ',' && i + 1 < text.size() && text[i + 1] == ' ');
    }

    // Commas followed by a blank and commas between digits: the first part the columns, the others are decimal marks.
    if (hasCommaBlank && ! hasTabOrSemicolon)
        for (size_t i = 1; i + 1 < text.size(); ++i)
            if (text[i] == ',' && std::isdigit ((unsigned char) text[i - 1])
                && std::isdigit ((unsigned char) text[i + 1]))
                return readCommaDecimalRow (text, values);

    const bool blanksPart = hasBlank && ! hasCommaBlank;
    const bool commaIsDecimal = hasTabOrSemicolon || (blanksPart && hasComma);
    size_t cellStart = 0;

    const auto finishCell = [&] (size_t end)
    {
        const auto cell = text.substr (cellStart, end - cellStart);
        cellStart = end + 1;

        if (cell.empty())
            return true;

        if (commaIsDecimal && cell.find (',') != std::string_view::npos)
        {
            if (cell.size() > 32)
                return false;

            char buffer[32];
            std::replace_copy (cell.begin(), cell.end(), buffer, ',', '.');
            return readCell (std::string_view (buffer, cell.size()), values);
        }

        return readCell (cell, values);
    };

    for (size_t i = 0; i < text.size(); ++i)
    {
        const char c = text[i];
        const bool separator = c == '\t' || c == ';' || c == ' ' || c == '\r' || (c == ',' && ! commaIsDecimal);

        if (separator && ! finishCell (i))
            return false;
    }

    return finishCell (text.size()) && ! values.empty();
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

        if (readRow (line, values) && values.size() >= 2 && values.size() <= maxColumns && ++rows >= 2)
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

        // Columns past the phase (a coherence, say) are not read.
        if (values.size() != width || width < 2 || width > maxColumns)
            return refuse ("has rows of " + juce::String ((int) values.size()) + " numbers at line "
                           + juce::String (lineNumber) + "; a measurement has frequency, level and phase");

        if ((int) m.hz.size() >= maxMeasurementPoints)
            return refuse ("has more than " + juce::String (maxMeasurementPoints) + " points");

        if (! std::all_of (values.begin(), values.end(), [] (double v) { return std::isfinite (v); }))
            return refuse ("holds a number that is not finite at line " + juce::String (lineNumber));

        // A linear export's 0 Hz row: a log axis cannot show it.
        if (values[0] == 0.0 && m.hz.empty())
            continue;

        if (! (values[0] > 0.0) || (! m.hz.empty() && ! (values[0] > m.hz.back())))
            return refuse ("has frequencies that do not rise at line " + juce::String (lineNumber));

        m.hz.push_back (values[0]);
        m.db.push_back (values[1]);

        if (width >= 3)
            m.phaseDegrees.push_back (values[2]);
    }

    if (m.hz.size() < 2)
        return refuse ("holds no measurement (fewer than two points of frequency and level)");

    return reading;
}

} // namespace parvelin
