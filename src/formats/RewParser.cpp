/*
 * Turns the text of a REW filter export into bands, notes, a label and warnings. parse walks the
 * lines and passes those starting with "Filter" to readFilterLine, which reads number, state and
 * type by position and then Fc, Gain and Q by key. Values go through readValue, which joins
 * thousands groups split over tokens, and then detail::readNumber, which reads the characters.
 * Problems are collected in the one ParseResult handed along, so a bad line costs only itself.
 * Tokens are views into the caller's text; whatever the result keeps is copied.
 */
#include "formats/RewParser.h"

#include <cmath>

namespace parvelin::rew
{
namespace
{
constexpr int maxBands = 32;
// Feeds only the warning text. The band keeps FilterSpec's own default, so the two must agree for
// the message to hold.
constexpr double defaultQ = 0.7071067811865476;

bool isBlank (char c)
{
    return c == ' ' || c == '\t';
}

bool isDigit (char c)
{
    return c >= '0' && c <= '9';
}

bool isSeparator (char c)
{
    return c == '.' || c == ',';
}

std::string_view trim (std::string_view s)
{
    while (! s.empty() && isBlank (s.front()))
        s.remove_prefix (1);
    while (! s.empty() && isBlank (s.back()))
        s.remove_suffix (1);
    return s;
}

bool startsWith (std::string_view s, std::string_view prefix)
{
    return s.substr (0, prefix.size()) == prefix;
}

/** Bytes of a no-break space (U+00A0) or narrow no-break space (U+202F) at pos, else 0. Some locales group
    thousands with them. */
size_t groupJoinerAt (std::string_view s, size_t pos)
{
    if (s.substr (pos, 2) == "\xC2\xA0")
        return 2;
    if (s.substr (pos, 3) == "\xE2\x80\xAF")
        return 3;
    return 0;
}

// Strips what readNumber leaves in front of a unit: a no-break space not followed by a thousands
// group stays in the trailing text.
std::string_view withoutLeadingJoiners (std::string_view s)
{
    while (const auto n = groupJoinerAt (s, 0))
        s.remove_prefix (n);
    return s;
}

// "1" and "-12" can head a grouped number; "1066", "1,5" and a lone sign cannot.
bool isWholeGroupHead (std::string_view token)
{
    if (! token.empty() && (token.front() == '+' || token.front() == '-'))
        token.remove_prefix (1);

    if (token.empty() || token.size() > 3)
        return false;

    for (char c : token)
        if (! isDigit (c))
            return false;

    return true;
}

/** Exactly three digits, then the end of the token or something that is not a digit (a decimal part, a unit). */
bool isThousandsGroup (std::string_view token)
{
    return token.size() >= 3 && isDigit (token[0]) && isDigit (token[1]) && isDigit (token[2])
           && (token.size() == 3 || ! isDigit (token[3]));
}

/** A value read from the tokens at index i, possibly spread over thousands groups; last is the last token used. */
struct Value
{
    double value = 0.0;
    std::string trailing;
    size_t last = 0;
};

// The index i must be valid; callers check it. The tokens "-1" and "066,5" are joined to "-1066,5"
// and give -1066.5, with last on the second token so that the caller resumes behind it.
std::optional<Value> readValue (const std::vector<std::string_view>& tokens, size_t i)
{
    std::string text (tokens[i]);
    size_t last = i;

    // "1 066" and "-1 066,5": a whole number of one to three digits followed by groups of exactly three.
    if (isWholeGroupHead (tokens[i]))
    {
        while (last + 1 < tokens.size() && isThousandsGroup (tokens[last + 1]))
        {
            const auto group = tokens[++last];
            text += group;

            if (group.size() > 3)
                break; // only the last group may carry a decimal part or a unit
        }
    }

    const auto number = detail::readNumber (text);

    if (! number)
        return std::nullopt;

    // number->trailing points into the local text, so it has to be copied before returning.
    return Value { number->value, std::string (number->trailing), last };
}

std::string defaultQText()
{
    return std::to_string (defaultQ).substr (0, 6);
}

bool takesTypeWordQ (FilterType type)
{
    return type == FilterType::lowPass || type == FilterType::highPass || type == FilterType::lowShelf
           || type == FilterType::highShelf || type == FilterType::notch;
}

/** REW 5.40 writes "LS Q", "LP Q", "Notch Q": a "Q" right after the type belongs to it unless a number follows. */
bool isTypeWordQ (const std::vector<std::string_view>& tokens, size_t pos)
{
    // In "LP Q Fc 100" the Q belongs to the type; in "LP Q 0.8" it is a field and stays for the
    // key loop.
    return pos < tokens.size() && tokens[pos] == "Q" && ! (pos + 1 < tokens.size() && readValue (tokens, pos + 1));
}

// Adds at most one band. A line not shaped like "Filter 1: ..." is passed over silently, OFF and
// None slots count as recognised without a warning, and a line that cannot be used is warned about
// and counted in skippedFilters.
void readFilterLine (ParseResult& result, const std::vector<std::string_view>& t, int lineNumber)
{
    using detail::warn;

    if (t.size() < 3 || t[0] != "Filter" || t[1].size() < 2 || t[1].back() != ':')
        return;

    for (size_t i = 0; i + 1 < t[1].size(); ++i)
        if (! isDigit (t[1][i]))
            return;

    if (t[2] == "OFF")
    {
        result.recognised = true;
        return;
    }

    if (t[2] != "ON")
    {
        warn (result, lineNumber, "unrecognised state '" + std::string (t[2]) + "', skipped");
        ++result.skippedFilters;
        return;
    }

    result.recognised = true;

    if (t.size() < 4)
    {
        warn (result, lineNumber, "no filter type, skipped");
        ++result.skippedFilters;
        return;
    }

    const auto code = t[3];
    size_t pos = 4;
    FilterSpec band;

    if (code == "None")
        return;

    if (typeFromCode (code, band.type))
    {
        // Left in place, this Q would be taken as a key with "Fc" as its value and raise a false
        // warning.
        if (takesTypeWordQ (band.type) && isTypeWordQ (t, pos))
            ++pos;
    }
    else if (code == "LSQ")
    {
        band.type = FilterType::lowShelf;
    }
    else if (code == "HSQ")
    {
        band.type = FilterType::highShelf;
    }
    else if (code == "Notch")
    {
        band.type = FilterType::notch;

        if (isTypeWordQ (t, pos))
            ++pos;
    }
    else if (code == "All" && pos < t.size() && t[pos] == "pass")
    {
        band.type = FilterType::allPass;
        ++pos;
    }
    else
    {
        warn (result, lineNumber, "unsupported filter type '" + std::string (code) + "', skipped");
        ++result.skippedFilters;
        return;
    }

    const bool shelf = band.type == FilterType::lowShelf || band.type == FilterType::highShelf;

    if (shelf && pos < t.size() && detail::isSlopeModifier (t[pos]))
    {
        warn (result, lineNumber,
              "fixed-slope shelf modifier '" + std::string (t[pos]) + "' ignored, using Q " + defaultQText());
        ++pos;
    }

    bool haveFc = false;

    // Fields may come in any order, and a repeated key overwrites the earlier value. Other words,
    // and a key with nothing after it, are stepped over.
    for (size_t i = pos; i < t.size();)
    {
        const auto key = t[i];
        const bool isKey = key == "Fc" || key == "Gain" || key == "Q";

        if (! isKey || i + 1 >= t.size())
        {
            ++i;
            continue;
        }

        const auto value = readValue (t, i + 1);

        if (! value)
        {
            warn (result, lineNumber, "unreadable " + std::string (key) + " value '" + std::string (t[i + 1]) + "'");
            ++i; // the unreadable token may itself be a key
            continue;
        }

        // Moves behind all the groups the value used, so t[i] is now the token where a separate
        // unit would stand.
        i = value->last + 1;
        // A no-break space can tie the unit to the number: "1,5" and "kHz" joined by one leave
        // "kHz" here, and Fc becomes 1500.
        const auto trailing = withoutLeadingJoiners (value->trailing);

        if (key == "Fc")
        {
            band.fc = value->value;
            haveFc = true;

            if (trailing == "kHz")
            {
                band.fc *= 1000.0;
            }
            else if (trailing.empty() && i < t.size())
            {
                // The unit is looked for in the next token only when nothing was attached to the
                // number itself.
                if (t[i] == "kHz")
                {
                    band.fc *= 1000.0;
                    ++i;
                }
                else if (t[i] == "Hz")
                {
                    ++i;
                }
            }
        }
        else if (key == "Gain")
        {
            band.gain = value->value;

            if (trailing.empty() && i < t.size() && t[i] == "dB")
                ++i;
        }
        else
        {
            band.q = value->value;
        }
    }

    // Fc is the only required field; without Gain or Q the band keeps FilterSpec's defaults.
    if (! haveFc)
    {
        warn (result, lineNumber, "no Fc field, skipped");
        ++result.skippedFilters;
        return;
    }

    result.filters.push_back (band);
}
} // namespace

namespace detail
{
std::vector<std::string_view> tokenize (std::string_view line)
{
    std::vector<std::string_view> tokens;
    size_t i = 0;

    while (i < line.size())
    {
        while (i < line.size() && isBlank (line[i]))
            ++i;

        const size_t start = i;

        while (i < line.size() && ! isBlank (line[i]))
            ++i;

        if (i > start)
            tokens.push_back (line.substr (start, i - start));
    }

    return tokens;
}

void warn (ParseResult& result, int lineNumber, const std::string& text)
{
    result.warnings.push_back ("line " + std::to_string (lineNumber) + ": " + text);
}

bool isSlopeModifier (std::string_view token)
{
    // At least one digit must stand before "dB", so a bare "dB" is no modifier.
    if (token.size() < 3 || token.substr (token.size() - 2) != "dB")
        return false;

    for (size_t i = 0; i + 2 < token.size(); ++i)
        if (! isDigit (token[i]))
            return false;

    return true;
}

std::optional<Number> readNumber (std::string_view t)
{
    const size_t n = t.size();
    size_t i = 0;
    bool negative = false;

    if (i < n && (t[i] == '+' || t[i] == '-'))
    {
        negative = t[i] == '-';
        ++i;
    }

    // A separator may come first only with a digit behind it: ",5" reads as 0.5, while "-" and "."
    // are refused.
    if (! (i < n && (isDigit (t[i]) || (isSeparator (t[i]) && i + 1 < n && isDigit (t[i + 1])))))
        return std::nullopt;

    double value = 0.0;
    size_t wholeDigits = 0;

    for (; i < n && isDigit (t[i]); ++i, ++wholeDigits)
        value = value * 10.0 + (t[i] - '0');

    // "1 066" written with a no-break space between the groups.
    if (wholeDigits >= 1 && wholeDigits <= 3)
    {
        while (true)
        {
            const auto joiner = groupJoinerAt (t, i);

            // The joiner is consumed only with a full group behind it, so the three digits read
            // below are sure to exist.
            if (joiner == 0 || ! isThousandsGroup (t.substr (i + joiner)))
                break;

            i += joiner;

            for (int k = 0; k < 3; ++k, ++i)
                value = value * 10.0 + (t[i] - '0');
        }
    }

    // A comma or point here is a decimal sign, not a thousands mark: "1,066" is 1.066. A second
    // separator ends the number and stays in the trailing text.
    if (i < n && isSeparator (t[i]))
    {
        ++i;
        double place = 0.1;

        for (; i < n && isDigit (t[i]); ++i)
        {
            value += (t[i] - '0') * place;
            place *= 0.1;
        }
    }

    if (negative)
        value = -value;

    // A number too long to hold is no more readable than "abc".
    if (! std::isfinite (value))
        return std::nullopt;

    return Number { value, t.substr (i) };
}
} // namespace detail

ParseResult parse (std::string_view text)
{
    ParseResult result;

    // With the byte order mark left on, the first line would not match any of the comparisons
    // below.
    if (startsWith (text, "\xEF\xBB\xBF"))
        text.remove_prefix (3);

    int lineNumber = 0;
    size_t start = 0;

    while (true)
    {
        const auto end = text.find ('\n', start);
        auto line = text.substr (start, end == std::string_view::npos ? std::string_view::npos : end - start);
        ++lineNumber;

        // trim removes only blanks and tabs, so a carriage return would stay stuck to the last
        // token and "Hz" would not match.
        if (! line.empty() && line.back() == '\r')
            line.remove_suffix (1);

        line = trim (line);

        if (line == "Filter Settings file")
        {
            result.recognised = true;
        }
        else if (line.size() >= 6)
        {
            if (startsWith (line, "Notes:"))
            {
                result.notes = std::string (trim (line.substr (6)));

                // The last dash wins: "Room - Left - EQ" gives the label "EQ". A later notes line
                // without a dash replaces the notes but keeps the earlier label.
                if (const auto dash = result.notes.rfind (" - "); dash != std::string::npos)
                    result.label = std::string (trim (std::string_view (result.notes).substr (dash + 3)));
            }
            else if (startsWith (line, "Filter"))
            {
                readFilterLine (result, detail::tokenize (line), lineNumber);
            }
        }

        // Tested after the line is handled, so a last line without a newline is read too.
        if (end == std::string_view::npos)
            break;

        start = end + 1;
    }

    // Cut only after the whole text is read, so the warning can give the full count; it carries
    // the number of the last line.
    if (result.filters.size() > (size_t) maxBands)
    {
        detail::warn (result, lineNumber,
                      "file has " + std::to_string (result.filters.size()) + " active filters; keeping the first "
                          + std::to_string (maxBands));
        result.filters.resize ((size_t) maxBands);
    }

    return result;
}

} // namespace parvelin::rew
