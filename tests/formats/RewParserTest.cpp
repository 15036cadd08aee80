/*
 * Runs the REW filter-text parser on single lines, on a whole export and on foreign text, and
 * compares the bands, the warnings and whether the text was recognised. Single lines go through a
 * table whose rows checkLine parses one at a time; whole texts are parsed in their own tests,
 * where line numbers, notes and the band limit matter. The last test calls the parser's tokenizer,
 * slope check and number reader directly, so that a failure in the table can be traced to one of
 * them.
 */
#include "formats/RewParser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace parvelin;
using parvelin::rew::parse;

namespace
{
// One over the square root of two: the Q a band is expected to have when its line gives none that
// can be used.
constexpr double defaultQ = 0.7071067811865476;

// The fields a parsed band is compared on. A field the line leaves out is still listed, with the
// default the parser fills in: gain 0 and defaultQ.
struct Expected
{
    FilterType type;
    double fc, gain, q;
};

// One line of text with all it should give. Empty bands with empty warnings mean the line is
// passed over in silence, as OFF and None lines are.
struct LineCase
{
    const char* line;
    std::vector<Expected> bands;
    std::vector<std::string> warnings; // without the "line 1: " prefix
    // False in the rows where the line does not count as a REW filter line, either because its
    // opening is malformed or because its state is neither ON nor OFF. A line with an unsupported
    // type is still recognised.
    bool recognised = true;
};

void checkLine (const LineCase& c)
{
    const auto r = parse (c.line);
    SCOPED_TRACE (c.line);
    EXPECT_EQ (r.recognised, c.recognised);
    // Ends this helper if the counts differ, so the loop below cannot index past the parsed
    // filters. The caller's loop still goes on to the next case.
    ASSERT_EQ (r.filters.size(), c.bands.size());

    for (size_t i = 0; i < c.bands.size(); ++i)
    {
        EXPECT_EQ (r.filters[i].type, c.bands[i].type);
        EXPECT_DOUBLE_EQ (r.filters[i].fc, c.bands[i].fc);
        EXPECT_DOUBLE_EQ (r.filters[i].gain, c.bands[i].gain);
        EXPECT_DOUBLE_EQ (r.filters[i].q, c.bands[i].q);
        EXPECT_TRUE (r.filters[i].enabled);
    }

    std::vector<std::string> expected;

    for (const auto& w : c.warnings)
        expected.push_back ("line 1: " + w);

    // Compares the whole list, so a missing, extra or reordered warning fails too.
    EXPECT_EQ (r.warnings, expected);
}
} // namespace

TEST (RewParser, filterLines)
{
    using T = FilterType;

    // A few rules the rows fix: the last Fc wins when two are given, and units are case-sensitive,
    // so 1.5kHz is 1500 while 1.5khz stays 1.5. A thousands group needs one to three digits and
    // then exactly three: "1 066" is 1066, but "1 06" is 1 and "1000 066" is 1000. An unreadable
    // Gain leaves 0 and keeps the band; without a readable Fc the band is dropped. A field name
    // standing where a value should be is reported and still read as a field, as in "Gain Fc 100".
    const LineCase cases[] = {
        // The common forms
        { "Filter  1: ON  PK       Fc   63.0 Hz  Gain  -5.0 dB  Q  4.000", { { T::peaking, 63, -5, 4 } }, {} },
        { "Filter 5: ON HP Fc 80 Hz", { { T::highPass, 80, 0, defaultQ } }, {} },
        { "Filter 1: ON AP Fc 500 Hz Q 2", { { T::allPass, 500, 0, 2 } }, {} },
        { "Filter 1: ON A1 Fc 300 Hz", { { T::allPass1, 300, 0, defaultQ } }, {} },
        { "Filter 1: ON NO Fc 60 Hz Q 5", { { T::notch, 60, 0, 5 } }, {} },
        { "Filter 1: ON PK Fc 100 Fc 200", { { T::peaking, 200, 0, defaultQ } }, {} },
        { "Filter 1: ON PK Fc 100 Q", { { T::peaking, 100, 0, defaultQ } }, {} },

        // Units
        { "Filter 2: ON PK Fc 1,5 kHz Gain 2 dB Q 1", { { T::peaking, 1500, 2, 1 } }, {} },
        { "Filter 2: ON PK Fc 1.5kHz Gain 2 dB Q 1", { { T::peaking, 1500, 2, 1 } }, {} },
        { "Filter 2: ON PK Fc 1.5khz Gain 2 dB Q 1", { { T::peaking, 1.5, 2, 1 } }, {} },
        { "Filter 2: ON PK Fc 20,0 Hz Gain -3,5 dB Q 22,81", { { T::peaking, 20, -3.5, 22.81 } }, {} },

        // The number rule
        { "Filter 1: ON PK Fc .5 Gain -,25 Q 5.", { { T::peaking, 0.5, -0.25, 5 } }, {} },
        { "Filter 1: ON PK Fc 1e3 Hz Gain +2", { { T::peaking, 1, 2, defaultQ } }, {} },
        { "Filter 1: ON PK Fc 100 Gain - Q 2", { { T::peaking, 100, 0, 2 } }, { "unreadable Gain value '-'" } },
        { "Filter 1: ON PK Gain Fc 100", { { T::peaking, 100, 0, defaultQ } }, { "unreadable Gain value 'Fc'" } },
        { "Filter 7: ON PK Fc abc Hz", {}, { "unreadable Fc value 'abc'", "no Fc field, skipped" } },
        { "Filter 6: ON PK Gain -3 dB Q 2", {}, { "no Fc field, skipped" } },

        // Shelves and slope tokens
        { "Filter 3: ON LS 6dB Fc 100 Hz Gain 5.0 dB",
          { { T::lowShelf, 100, 5, defaultQ } },
          { "fixed-slope shelf modifier '6dB' ignored, using Q 0.7071" } },
        { "Filter 3: ON HS 12dB Fc 8 kHz Gain -2 dB Q 3",
          { { T::highShelf, 8000, -2, 3 } },
          { "fixed-slope shelf modifier '12dB' ignored, using Q 0.7071" } },
        { "Filter 4: ON LSQ Fc 100 Hz Gain 5.0 dB Q 0.9", { { T::lowShelf, 100, 5, 0.9 } }, {} },
        { "Filter 4: ON HSQ Fc 4000 Hz Gain -1 dB", { { T::highShelf, 4000, -1, defaultQ } }, {} },
        { "Filter 4: ON PK 6dB Fc 100 Hz", { { T::peaking, 100, 0, defaultQ } }, {} },

        // States and types
        { "Filter 8: on PK Fc 100", {}, { "unrecognised state 'on', skipped" }, false },
        { "Filter 9: OFF PK Fc 100 Hz Gain -3 dB", {}, {} },
        { "Filter 10: ON None", {}, {} },
        { "Filter 11: ON", {}, { "no filter type, skipped" } },
        { "Filter: ON PK Fc 100", {}, {}, false },
        { "Filters 1: ON PK Fc 100", {}, {}, false },
        { "Filter x1: ON PK Fc 100", {}, {}, false },
        { "Filter 12: ON LP1 Fc 100 Hz", {}, { "unsupported filter type 'LP1', skipped" } },
        { "Filter 12: ON HP1 Fc 100 Hz", {}, { "unsupported filter type 'HP1', skipped" } },
        { "Filter 13: ON Modal Fc 50.0 Hz Gain -3.0 dB T60 target 300 ms",
          {},
          { "unsupported filter type 'Modal', skipped" } },
        { "Filter 14: ON PEQ Fc 100 Hz Gain -3 dB BW/60 0.5", {}, { "unsupported filter type 'PEQ', skipped" } },
        { "Filter 15: ON pk Fc 100 Hz", {}, { "unsupported filter type 'pk', skipped" } },
        { "Filter 16: ON All Fc 100 Hz", {}, { "unsupported filter type 'All', skipped" } },

        // REW 5.40 writes some types as two tokens or as words
        { "Filter  2: ON  LS Q     Fc   105.0 Hz  Gain   3.0 dB  Q  0.707", { { T::lowShelf, 105, 3, 0.707 } }, {} },
        { "Filter  3: ON  HS Q     Fc  6000 Hz  Gain  -2.5 dB  Q  0.9", { { T::highShelf, 6000, -2.5, 0.9 } }, {} },
        { "Filter  4: ON  LP Q     Fc  18000 Hz  Q  0.5", { { T::lowPass, 18000, 0, 0.5 } }, {} },
        { "Filter  5: ON  HP Q     Fc  25.0 Hz  Q  0.8", { { T::highPass, 25, 0, 0.8 } }, {} },
        { "Filter  6: ON  Notch    Fc  1000 Hz", { { T::notch, 1000, 0, defaultQ } }, {} },
        { "Filter  7: ON  Notch Q  Fc  1000 Hz  Q  10.0", { { T::notch, 1000, 0, 10 } }, {} },
        { "Filter  8: ON  All pass Fc  500 Hz  Q  0.7", { { T::allPass, 500, 0, 0.7 } }, {} },
        { "Filter  9: ON  LS Q", {}, { "no Fc field, skipped" } },
        { "Filter 10: ON LS Q 0.9 Fc 100 Hz Gain 2 dB", { { T::lowShelf, 100, 2, 0.9 } }, {} },

        // Thousands groups
        { "Filter 1: ON PK Fc   1 066 Hz  Gain -2 dB", { { T::peaking, 1066, -2, defaultQ } }, {} },
        { "Filter 1: ON PK Fc 1 066,5 Hz", { { T::peaking, 1066.5, 0, defaultQ } }, {} },
        { "Filter 1: ON PK Fc 12 500 Hz", { { T::peaking, 12500, 0, defaultQ } }, {} },
        { "Filter 1: ON PK Fc 1\xC2\xA0"
          "066 Hz",
          { { T::peaking, 1066, 0, defaultQ } },
          {} },
        { "Filter 1: ON PK Fc 12\xE2\x80\xAF"
          "500,5 Hz",
          { { T::peaking, 12500.5, 0, defaultQ } },
          {} },
        { "Filter 1: ON PK Fc 1\xC2\xA0"
          "066\xC2\xA0kHz",
          { { T::peaking, 1066000, 0, defaultQ } },
          {} },
        { "Filter 1: ON PK Fc 1066 Hz Gain 1 Q 2", { { T::peaking, 1066, 1, 2 } }, {} },
        { "Filter 1: ON PK Fc 1 06 Hz", { { T::peaking, 1, 0, defaultQ } }, {} },
        { "Filter 1: ON PK Fc 1000 066 Hz", { { T::peaking, 1000, 0, defaultQ } }, {} },

        // Numbers too long to hold are unreadable, not infinite
        { "Filter 1: ON PK Fc 100 Gain 1e5 Q 2", { { T::peaking, 100, 1, 2 } }, {} },
    };

    for (const auto& c : cases)
        checkLine (c);
}

TEST (RewParser, aFourHundredDigitValueIsUnreadable)
{
    // Four hundred nines is about 1e400, beyond the largest double of about 1.8e308, so a plain
    // conversion would overflow.
    const std::string huge (400, '9');
    const auto r = parse ("Filter 1: ON PK Fc " + huge + " Hz Gain -3 dB\nFilter 2: ON PK Fc 100 Gain " + huge);
    // The first line loses its band because no Fc is left, with one warning for the value and one
    // for the missing field. The second keeps its band with a gain of 0, so it is now at index 0.
    ASSERT_EQ (r.filters.size(), 1u);
    EXPECT_EQ (r.filters[0].fc, 100.0);
    EXPECT_EQ (r.filters[0].gain, 0.0);
    EXPECT_EQ (r.warnings,
               (std::vector<std::string> { "line 1: unreadable Fc value '" + huge + "'", "line 1: no Fc field, skipped",
                                           "line 2: unreadable Gain value '" + huge + "'" }));
}

TEST (RewParser, aRealExport)
{
    const char* text = "Filter Settings file\n"
                       "\n"
                       "Room EQ V5.40\n"
                       "Dated: 14-Dec-2026 21:40:12\n"
                       "\n"
                       "Notes:Living room - Front Left\n"
                       "\n"
                       "Equaliser: Generic\n"
                       "Averages 1 + 2 + 3\n"
                       "Filter  1: ON  PK       Fc   63.0 Hz  Gain  -5.0 dB  Q  4.000\n"
                       "Filter  2: ON  LS Q     Fc   105.0 Hz  Gain   3.0 dB  Q  0.707\n"
                       "Filter  3: ON  PK       Fc   1 066 Hz  Gain  -2.5 dB  Q  6.20\n"
                       "Filter  4: OFF PK       Fc   200.0 Hz  Gain  -1.0 dB  Q  2.000\n"
                       "Filter  5: ON  None\n"
                       "Filter  6: ON  Modal    Fc   42.0 Hz  Gain  -6.0 dB  T60 target   300 ms\n";

    const auto r = parse (text);
    EXPECT_TRUE (r.recognised);
    EXPECT_EQ (r.notes, "Living room - Front Left");
    EXPECT_EQ (r.label, "Front Left");
    ASSERT_EQ (r.filters.size(), 3u);
    // The third band has its frequency written with a thousands group, "1 066".
    EXPECT_EQ (r.filters[2].fc, 1066.0);
    EXPECT_EQ (r.warnings, std::vector<std::string> { "line 15: unsupported filter type 'Modal', skipped" });
}

TEST (RewParser, textLinesNotesAndTheLimit)
{
    // Two Notes lines, of which the second has no " - " in it.
    const std::string body = "Filter Settings file\nNotes:A - B\nFilter 1: ON PK Fc 100 Hz Gain -3 dB Q 2\nNotes:C\n";

    const auto lf = parse (body);
    // The later line replaces the notes, but having no label of its own it leaves the label taken
    // from "A - B" in place.
    EXPECT_EQ (lf.notes, "C");
    EXPECT_EQ (lf.label, "B");

    std::string crlf;
    for (char c : body)
        crlf += (c == '\n') ? std::string ("\r\n") : std::string (1, c);

    // The same text with Windows line ends, then with a UTF-8 byte order mark in front as well. A
    // carriage return left on a line would show up in the notes and the label, and a mark left in
    // place would spoil the first line.
    const auto withCrlf = parse (crlf);
    const auto withBom = parse ("\xEF\xBB\xBF" + crlf);

    for (const auto* r : { &withCrlf, &withBom })
    {
        EXPECT_TRUE (r->recognised);
        EXPECT_EQ (r->notes, "C");
        EXPECT_EQ (r->label, "B");
        ASSERT_EQ (r->filters.size(), 1u);
        EXPECT_EQ (r->filters[0].fc, 100.0);
    }

    EXPECT_EQ (parse ("Notes:  Living room - Front Left  ").label, "Front Left");
    // The label is what follows the last " - ", not the first.
    EXPECT_EQ (parse ("Notes:a - b - c").label, "c");
    EXPECT_EQ (parse ("Notes:no label here").label, "");
    // Blanks around the header line are ignored, but its letters must match in case.
    EXPECT_TRUE (parse ("\t Filter Settings file \t").recognised);
    EXPECT_FALSE (parse ("Filter Settings File").recognised);

    // Lines separated by carriage returns only are one long line.
    const auto crOnly = parse ("Filter Settings file\rFilter 1: ON PK Fc 100 Hz\r");
    // The header is then only the start of a longer line, so it does not match, and neither does
    // the filter after it.
    EXPECT_FALSE (crOnly.recognised);
    EXPECT_TRUE (crOnly.filters.empty());

    std::string forty = "Filter Settings file\n";
    for (int i = 1; i <= 40; ++i)
        forty += "Filter " + std::to_string (i) + ": ON PK Fc " + std::to_string (100 + i) + " Hz Gain -1 dB Q 2\n";

    const auto limited = parse (forty);
    ASSERT_EQ (limited.filters.size(), 32u);
    EXPECT_EQ (limited.filters.back().fc, 132.0);
    EXPECT_EQ (limited.warnings,
               std::vector<std::string> { "line 42: file has 40 active filters; keeping the first 32" });
}

TEST (RewParser, foreignTextIsNotRecognised)
{
    // The length of 11 is given for the PNG header because its zero bytes would otherwise end the
    // string early. The last text is one line of 1048576 characters.
    for (const std::string& text : { std::string(), std::string ("hello"), std::string ("\x89PNG\r\n\x1a\n\0\0\0", 11),
                                     std::string ("{\"format\": \"helmora.correction\"}"), std::string (1 << 20, 'x') })
    {
        const auto r = parse (text);
        EXPECT_FALSE (r.recognised);
        EXPECT_TRUE (r.filters.empty());
        EXPECT_TRUE (r.warnings.empty());
    }

    // Only OFF and None lines: a REW file with no bands.
    const auto empty = parse ("Filter 1: OFF PK Fc 100\nFilter 2: ON None\n");
    // Recognition hangs on well-formed filter lines and not on whether a band came out of them.
    EXPECT_TRUE (empty.recognised);
    EXPECT_TRUE (empty.filters.empty());
}

TEST (RewParser, helpers)
{
    using rew::detail::isSlopeModifier;
    using rew::detail::readNumber;
    using rew::detail::tokenize;

    // The colon stays on the number's token, and runs of blanks and tabs give no empty tokens.
    EXPECT_EQ (tokenize ("  Filter\t 1:  ON "), (std::vector<std::string_view> { "Filter", "1:", "ON" }));
    EXPECT_TRUE (tokenize (" \t ").empty());

    for (const char* yes : { "6dB", "12dB", "0dB" })
        EXPECT_TRUE (isSlopeModifier (yes)) << yes;
    // Only whole digits followed by exactly "dB" count, with no sign, point or other case.
    for (const char* no : { "dB", "6db", "x6dB", "6.5dB", "-6dB", "" })
        EXPECT_FALSE (isSlopeModifier (no)) << no;

    // Either a point or a comma is the decimal mark, and digits may be missing on one side of it.
    // Exponents are not read: "1e3" gives 1 and leaves "e3" as the trailing text, in line with the
    // "Fc 1e3 Hz" row above.
    const std::pair<const char*, double> readable[] = {
        { ".5", 0.5 }, { "-,25", -0.25 }, { "5.", 5.0 }, { "1e3", 1.0 }, { "+7", 7.0 }, { "-0.5x", -0.5 },
    };

    for (const auto& [text, value] : readable)
    {
        const auto n = readNumber (text);
        ASSERT_TRUE (n.has_value()) << text;
        EXPECT_DOUBLE_EQ (n->value, value) << text;
    }

    EXPECT_EQ (readNumber ("1e3")->trailing, "e3");
    EXPECT_EQ (readNumber ("5.")->trailing, "");
    EXPECT_EQ (readNumber ("5.x")->trailing, "x");

    // At least one digit is needed; a sign or a decimal mark alone is no number.
    for (const char* unreadable : { "-", ".", "abc", "", "+", "-.", ",x" })
        EXPECT_FALSE (readNumber (unreadable).has_value()) << unreadable;
}
