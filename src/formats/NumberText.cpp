/*
 * Finds number tokens with too many integer or exponent digits and splices shorter spellings into
 * a copy of the text. tameNumbers scans for the token starts; tameNumbersAt walks them in order
 * and replaces where needed. Both rely on rewriteNumber, so they agree on where a token ends.
 * Offsets count UTF-8 bytes, so they must come from the same text.
 */
#include "formats/NumberText.h"

#include <string>
#include <vector>

namespace parvelin
{
namespace
{
bool isDigit (char c)
{
    return c >= '0' && c <= '9';
}

// A run of zeros or no digits gives an empty string, so the size counts significant digits: "007"
// gives 1.
std::string withoutLeadingZeros (const std::string& digits)
{
    const auto first = digits.find_first_not_of ('0');
    return first == std::string::npos ? std::string() : digits.substr (first);
}

/** The token that starts at pos, rewritten when it is dangerous; end receives where the token ends. */
bool rewriteNumber (const std::string& s, size_t pos, size_t& end, std::string& replacement)
{
    size_t i = pos;
    const bool negative = s[i] == '-';

    if (negative)
        ++i;

    const auto scanDigits = [&]
    {
        const auto from = i;
        while (i < s.size() && isDigit (s[i]))
            ++i;
        return s.substr (from, i - from);
    };

    const auto whole = scanDigits();
    std::string fraction, exponentDigits;
    bool hasPoint = false, negativeExponent = false;

    if (i < s.size() && s[i] == '.')
    {
        ++i;
        hasPoint = true;
        fraction = scanDigits();
    }

    if (i < s.size() && (s[i] == 'e' || s[i] == 'E'))
    {
        ++i;

        if (i < s.size() && (s[i] == '+' || s[i] == '-'))
            negativeExponent = s[i++] == '-';

        exponentDigits = scanDigits();
    }

    // Set before the early return, because tameNumbers steps over a token by its end even when
    // nothing is rewritten.
    end = i;
    const auto significantWhole = withoutLeadingZeros (whole);
    const auto significantExponent = withoutLeadingZeros (exponentDigits);

    if (significantWhole.size() <= 18 && significantExponent.size() <= 6)
        return false;

    // Far beyond any double either way: the value is infinite or zero, which 10^±99999 keeps.
    long long exponent = significantExponent.size() > 6 ? 99999 : std::atoll (significantExponent.c_str());

    if (negativeExponent)
        exponent = -exponent;

    std::string mantissa;

    if (significantWhole.size() > 18)
    {
        // The point moves behind the first digit and the exponent makes up for it:
        // 1234567890123456789.5e2 becomes 1.2345678901234567895e20.
        mantissa = significantWhole.substr (0, 1) + "." + significantWhole.substr (1) + fraction;
        exponent += (long long) significantWhole.size() - 1;
    }
    else
    {
        // Only the exponent was too long here. Zeros fill empty parts, so 5.e1234567 becomes
        // 5.0e99999.
        mantissa = (whole.empty() ? std::string ("0") : whole)
                   + (hasPoint ? "." + (fraction.empty() ? std::string ("0") : fraction) : std::string());
    }

    replacement = (negative ? "-" : "") + mantissa + "e" + std::to_string (exponent);
    return true;
}
} // namespace

juce::String tameNumbersAt (const juce::String& text, const std::vector<size_t>& starts)
{
    if (starts.empty())
        return text;

    const auto s = text.toStdString();
    std::string out;
    size_t copiedUpTo = 0;
    bool rewritten = false;

    for (const auto start : starts)
    {
        // Skips an offset that lies inside a token already replaced, past the end, or not on a
        // number.
        if (start < copiedUpTo || start >= s.size() || ! (s[start] == '-' || isDigit (s[start])))
            continue;

        size_t end = start;
        std::string replacement;

        if (rewriteNumber (s, start, end, replacement))
        {
            out.append (s, copiedUpTo, start - copiedUpTo);
            out += replacement;
            copiedUpTo = end;
            rewritten = true;
        }
    }

    if (! rewritten)
        return text;

    out.append (s, copiedUpTo, std::string::npos);
    return juce::String::fromUTF8 (out.data(), (int) out.size());
}

juce::String tameNumbers (const juce::String& text)
{
    const auto s = text.toStdString();
    std::vector<size_t> starts;

    for (size_t i = 0; i < s.size();)
    {
        if (s[i] == '-' || isDigit (s[i]))
        {
            starts.push_back (i);
            size_t end = i;
            std::string unused;
            rewriteNumber (s, i, end, unused);
            // Jumping to the token's end keeps digits after its point or exponent from being taken
            // as new tokens.
            i = end > i ? end : i + 1;
            continue;
        }

        ++i;
    }

    return tameNumbersAt (text, starts);
}

} // namespace parvelin
