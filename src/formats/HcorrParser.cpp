#include "formats/HcorrParser.h"
#include "formats/NumberText.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace parvelin::hcorr
{
namespace
{
// The framework's JSON reader recurses once per level; real files nest four deep.
constexpr int maxNesting = 128;

// Real files hold a few tens of kilobytes; reading one of many megabytes would stall the message thread.
constexpr size_t maxTextBytes = 8 * 1024 * 1024;

const juce::Identifier idFormat ("format"), idVersion ("version"), idName ("name"), idCalibratedAt ("calibratedAt"),
    idWarnings ("warnings"), idChannels ("channels"), idIndex ("index"), idChannelId ("channelId"),
    idDelayMs ("delayMs"), idGainDb ("gainDb"), idPolarity ("polarity"), idEq ("eq"), idPhase ("phase"),
    idType ("type"), idFreqHz ("freqHz"), idQ ("q"), idEnabled ("enabled");

constexpr const char* bandTypes[numFilterTypes] = { "lowpass",  "highpass",  "peaking", "notch",
                                                    "lowshelf", "highshelf", "allpass", "allpass1" };

/** Whole part of a number, held inside the range of int so that absurd values cannot overflow. */
std::int64_t wholeNumber (const juce::var& v)
{
    const double d = v;

    if (std::isnan (d))
        return 0;

    return (std::int64_t) std::clamp (d, (double) std::numeric_limits<std::int32_t>::min(),
                                      (double) std::numeric_limits<std::int32_t>::max());
}

void appendStrings (const juce::var& array, juce::StringArray& dest)
{
    if (auto* items = array.getArray())
        for (const auto& item : *items)
            dest.add (item.toString());
}

File refuse (const juce::String& reason, const juce::String& message = {}, bool rejected = false)
{
    File f;
    f.reason = reason;
    f.message = message;
    f.rejected = rejected;
    return f;
}

/** An object, and not an array: the framework's isObject() is true for both. */
bool isJsonObject (const juce::var& v)
{
    return v.getDynamicObject() != nullptr;
}

/** A value that is a number or text reads as text; objects and arrays do not. */
bool isScalar (const juce::var& v)
{
    return ! (v.isObject() || v.isArray() || v.isMethod() || v.isBinaryData());
}

Channel readChannel (const juce::var& object)
{
    Channel c;
    c.index = (std::int32_t) wholeNumber (object[idIndex]);

    const auto& name = object[idName];
    c.name = isScalar (name) ? name.toString().trim() : juce::String();
    const bool nameIsNotText = ! isScalar (name);

    if (c.name.isEmpty())
        c.name = "Channel " + juce::String ((juce::int64) c.index + 1);

    const auto& channelId = object[idChannelId];
    c.channelId = isScalar (channelId) ? channelId.toString() : juce::String();

    // The channel's own warnings come first, then what this reader finds.
    appendStrings (object[idWarnings], c.warnings);

    if (nameIsNotText)
        c.warnings.add ("channel name is not text; using '" + c.name + "'");

    const double delay = object[idDelayMs];
    const auto delayAsFloat = (float) delay;

    if (delayAsFloat >= 0.0f && delayAsFloat <= 100.0f)
        c.delayMs = delay;
    else
        c.warnings.add ("delay " + juce::String (delay, 2) + " ms is outside 0 to 100 ms; using 0");

    const double gain = object[idGainDb];
    const auto gainAsFloat = (float) gain;

    if (gainAsFloat >= -60.0f && gainAsFloat <= 12.0f)
        c.gainDb = gain;
    else
        c.warnings.add ("gain " + juce::String (gain, 1) + " dB is outside -60 to 12 dB; using 0");

    const auto& polarity = object[idPolarity];
    const double p = polarity;

    if (p == 1.0 || p == -1.0)
        c.polarity = (std::int32_t) p;
    else
        c.warnings.add ("polarity '" + (isScalar (polarity) ? polarity.toString() : juce::String())
                        + "' is not +1 or -1; using +1");

    c.eq = detail::readBands (object[idEq], "EQ", 32, c.warnings);
    c.phase = detail::readBands (object[idPhase], "phase", 16, c.warnings);
    return c;
}
} // namespace

namespace detail
{
std::vector<FilterSpec> readBands (const juce::var& value, const char* label, int capacity, juce::StringArray& warnings)
{
    std::vector<FilterSpec> bands;
    auto* items = value.getArray();

    if (items == nullptr)
        return bands;

    for (const auto& item : *items)
    {
        if (! isJsonObject (item))
            continue;

        const auto typeText = item[idType].toString();
        const auto* found = std::find_if (std::begin (bandTypes), std::end (bandTypes),
                                          [&typeText] (const char* t) { return typeText == t; });

        if (found == std::end (bandTypes))
        {
            warnings.add ("unknown " + juce::String (label) + " filter type '" + typeText + "' skipped");
            continue;
        }

        FilterSpec band;
        band.type = static_cast<FilterType> (found - std::begin (bandTypes));
        band.fc = item[idFreqHz];
        band.gain = item[idGainDb];
        band.q = item[idQ];
        band.enabled = item.hasProperty (idEnabled) ? (bool) item[idEnabled] : true;

        // Such a band designs to a flat section; say so, since the file meant something else.
        const bool usesGain = isGainBearing (band.type);

        if (! std::isfinite (band.fc) || ! std::isfinite (band.q) || (usesGain && ! std::isfinite (band.gain)))
            warnings.add (juce::String (label) + " band " + juce::String ((int) bands.size() + 1)
                          + " has a value that is not a finite number; it plays flat");

        bands.push_back (band);
    }

    const auto accepted = (int) bands.size();

    if (accepted > capacity)
    {
        warnings.add (juce::String (accepted - capacity) + " " + label + " bands dropped: the file has "
                      + juce::String (accepted) + ", the plugin holds " + juce::String (capacity));
        bands.resize ((size_t) capacity);
    }

    return bands;
}

namespace
{
/** Follows the framework's JSON reader step for step (its grammar, not JSON's: strings in either quote, any escaped
    character, trailing commas, text after the document ignored), building nothing. It stops at the first step where
    the reader would fail, or would go deeper than the limit. */
class JsonWalker
{
public:
    JsonWalker (const juce::String& text, int maxDepth) : start (text.getCharPointer()), p (start), limit (maxDepth) {}

    JsonWalk walk()
    {
        JsonWalk result;
        skipWhitespace();
        const auto c = *p;

        if (c == '{' || c == '[')
        {
            ++p;
            result.safe = c == '{' ? object (1) : array (1);
        }
        else
        {
            result.safe = p.isEmpty(); // the reader returns nothing, and nothing is refused later
        }

        result.numberStarts = std::move (numbers);
        return result;
    }

private:
    juce::String::CharPointerType start, p;
    const int limit;
    std::vector<size_t> numbers;

    void skipWhitespace() { p = p.findEndOfWhitespace(); }

    bool object (int depth)
    {
        if (depth > limit)
            return false;

        for (;;)
        {
            skipWhitespace();
            const auto c = p.getAndAdvance();

            if (c == '}')
                return true;

            // A property name in double quotes, and not empty (the reader takes it as an identifier).
            const auto name = p;

            if (c != '"' || ! string ('"') || p.getAddress() == name.getAddress() + 1)
                return false;

            skipWhitespace();

            if (p.getAndAdvance() != ':' || ! value (depth))
                return false;

            skipWhitespace();

            if (*p != ',')
                return closes ('}');

            ++p;
        }
    }

    bool array (int depth)
    {
        if (depth > limit)
            return false;

        for (;;)
        {
            skipWhitespace();

            if (*p == ']')
            {
                ++p;
                return true;
            }

            if (p.isEmpty() || ! value (depth))
                return false;

            skipWhitespace();

            if (*p != ',')
                return closes (']');

            ++p;
        }
    }

    bool value (int depth)
    {
        skipWhitespace();
        const auto c = p.getAndAdvance();

        switch (c)
        {
            case '{': return object (depth + 1);
            case '[': return array (depth + 1);
            case '"':
            case '\'': return string (c);

            case '-':
                // The reader takes whatever follows the sign as a digit, even a quote or the end of the text.
                skipWhitespace();

                if (! juce::CharacterFunctions::isDigit (*p))
                    return false;

                return number (p);

            case 't': return literal ("rue");
            case 'f': return literal ("alse");
            case 'n': return literal ("ull");

            default:
                if (c < '0' || c > '9')
                    return false;

                return number (p - 1);
        }
    }

    /** Skips a number from its first digit as the reader reads it: digits, ending where a blank, a comma, a closing
        bracket or the end comes; or, at a point, an 'e' or an 'E', read again from the first digit as the framework
        reads a double (digits and one point, then an exponent when digits follow its letter and sign), after which
        the caller looks at what comes. Any other character ends it in error. */
    bool number (juce::String::CharPointerType first)
    {
        using CF = juce::CharacterFunctions;
        numbers.push_back ((size_t) (first.getAddress() - start.getAddress()));
        p = first + 1;

        for (;; ++p)
        {
            const auto c = *p;

            if (CF::isDigit (c))
                continue;

            if (c == 'e' || c == 'E' || c == '.')
                break;

            return CF::isWhitespace (c) || c == ',' || c == '}' || c == ']' || c == 0;
        }

        p = first;
        bool point = false;

        for (;; ++p)
        {
            if (CF::isDigit (*p))
                continue;

            if (*p == '.' && ! point)
            {
                point = true;
                continue;
            }

            break;
        }

        if (*p == 'e' || *p == 'E')
        {
            auto exponent = p + 1;

            if (*exponent == '-' || *exponent == '+')
                ++exponent;

            if (CF::isDigit (*exponent))
            {
                while (CF::isDigit (*exponent))
                    ++exponent;

                p = exponent;
            }
        }

        return true;
    }

    /** Whether the next character closes the object or array, taking it if so (never stepping past the end). */
    bool closes (juce::juce_wchar closer)
    {
        if (*p != closer)
            return false;

        ++p;
        return true;
    }

    bool literal (const char* rest)
    {
        for (; *rest != 0; ++rest)
            if (p.getAndAdvance() != (juce::juce_wchar) *rest)
                return false;

        return true;
    }

    bool string (juce::juce_wchar quote)
    {
        for (;;)
        {
            auto c = p.getAndAdvance();

            if (c == quote)
                return true;

            if (c == '\\')
            {
                c = p.getAndAdvance();

                if (c == 'u')
                {
                    c = 0;

                    for (int i = 0; i < 4; ++i)
                    {
                        const auto digit = juce::CharacterFunctions::getHexDigitValue (p.getAndAdvance());

                        if (digit < 0)
                            return false;

                        c = (c << 4) + (juce::juce_wchar) digit;
                    }
                }
            }

            if (c == 0)
                return false;
        }
    }
};
} // namespace

JsonWalk walkJson (const juce::String& text, int maxDepth)
{
    return JsonWalker (text, maxDepth).walk();
}
} // namespace detail

File parse (const juce::String& text)
{
    const juce::String unreadable ("is not a readable correction file");
    const juce::String notOurs ("Not a PARVELIN correction file");

    if (text.getNumBytesAsUTF8() > maxTextBytes)
        return refuse (unreadable);

    auto walk = detail::walkJson (text, maxNesting);

    if (! walk.safe)
        return refuse (unreadable);

    const auto root = juce::JSON::parse (parvelin::tameNumbersAt (text, walk.numberStarts));

    if (! isJsonObject (root))
        return refuse (unreadable);

    const auto& format = root[idFormat];

    if (! format.isString() || format.toString() != "helmora.correction")
        return refuse ("is not a Helmora correction file", notOurs, true);

    if (! root.hasProperty (idVersion))
        return refuse ("has no valid format version", notOurs, true);

    const auto version = wholeNumber (root[idVersion]);

    if (version >= 2)
        return refuse ("needs a newer PARVELIN (format version " + juce::String (version) + ")",
                       "Made by a newer Ulvanneth; update PARVELIN", true);

    if (version != 1)
        return refuse ("has no valid format version", notOurs, true);

    const auto* channels = root[idChannels].getArray();

    if (channels == nullptr)
        return refuse ("has no channels", "Correction file has no channels", true);

    File f;
    const auto& name = root[idName];
    f.name = isScalar (name) ? name.toString() : juce::String();
    f.calibratedAt = root[idCalibratedAt];
    appendStrings (root[idWarnings], f.warnings);

    for (const auto& item : *channels)
        if (isJsonObject (item))
            f.channels.push_back (readChannel (item));

    std::stable_sort (f.channels.begin(), f.channels.end(),
                      [] (const Channel& a, const Channel& b) { return a.index < b.index; });

    f.ok = true;
    return f;
}

juce::File configDir()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Application Support")
        .getChildFile ("Ulvanneth");
}

juce::File currentCalibrationFile()
{
    return configDir().getChildFile ("current.hcorr");
}

juce::File namedCorrectionsFolder()
{
    return configDir().getChildFile ("corrections");
}

} // namespace parvelin::hcorr
