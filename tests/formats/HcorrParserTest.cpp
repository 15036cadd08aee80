/*
 * Feeds correction files written as JSON text to parse and compares the ok and rejected flags, the
 * exact wording of refusals and warnings, and the channels with their bands. The helpers nest:
 * bands makes a filter list, oneChannel puts members into a channel, and file puts a channel list
 * behind a valid header, so a test spells out just the part it is about. Trouble with the file as
 * a whole ends in a refusal without channels, while an out-of-range value inside a channel leaves
 * the file accepted and becomes a warning. The last test pins the folder that configDir returns.
 */
#include "formats/HcorrParser.h"

#include <gtest/gtest.h>

using namespace parvelin;
using parvelin::hcorr::parse;

namespace
{
/** A version 1 file around this "channels" text. */
juce::String file (const juce::String& channels, const juce::String& extra = {})
{
    // The extra text lands between two members, so it must bring its own trailing comma, as in
    // "name": "Living room", followed by a space. Left empty, it keeps the JSON valid.
    return R"({"format": "helmora.correction", "version": 1, )" + extra + R"("channels": )" + channels + "}";
}

/** A version 1 file with one channel made of these members. */
juce::String oneChannel (const juce::String& members)
{
    // The channel already has a polarity of 1. Members that name polarity again make a duplicate
    // key, and the tests count on the later one winning: "polarity": -1 reads as -1.
    return file (R"([{"index": 0, "name": "Left", "polarity": 1)"
                 + (members.isEmpty() ? juce::String() : ", " + members) + "}]");
}

// A JSON list of filters that differ in frequency alone: 100 Hz for the first, 101 for the second
// and so on. The frequency thus tells which entry of the list a parsed band came from.
juce::String bands (const char* type, int count)
{
    juce::StringArray items;

    for (int i = 0; i < count; ++i)
        items.add (R"({"type": ")" + juce::String (type) + R"(", "freqHz": )" + juce::String (100 + i)
                   + R"(, "q": 2, "gainDb": -3})");

    return "[" + items.joinIntoString (", ") + "]";
}
} // namespace

TEST (HcorrParser, refusalsInCheckOrder)
{
    // One text and the complete refusal it must produce.
    struct Case
    {
        juce::String text;
        const char* reason;
        // Stays empty when the text cannot be read at all; a refused file that did read as an
        // object has a message here.
        const char* message;
        // Separates the two kinds of refusal: false for text that gives no JSON object, true for
        // an object whose format, version or channels are not accepted.
        bool rejected;
    };

    // The rows follow the checks: readable text, then format, version and channels. A row for a
    // later check passes the earlier ones, so its reason can come from one place only. Versions
    // are cut to whole numbers, 3.9 being reported as 3, and 1e400, which is beyond a double, is
    // reported as the largest int, 2147483647. The format must match in case as well.
    const Case cases[] = {
        { "", "is not a readable correction file", "", false },
        { "[1, 2, 3]", "is not a readable correction file", "", false },
        { R"({"format": "helmora.correction", "version": 1, "chan)", "is not a readable correction file", "", false },
        { "\"just text\"", "is not a readable correction file", "", false },
        // A minus sign without a digit after it: the JSON reader must not see it.
        { R"({"format": "helmora.correction", "version": -)", "is not a readable correction file", "", false },
        { "[-  \n\t", "is not a readable correction file", "", false },
        { R"([-"0020814603671512860e-0"])", "is not a readable correction file", "", false },
        { R"({"format": "helmora.correction", "version": - x, "channels": []})", "is not a readable correction file",
          "", false },
        { juce::String::repeatedString ("[", 50000) + juce::String::repeatedString ("]", 50000),
          "is not a readable correction file", "", false },
        { R"({"format": "helmora.correction", "version": 1, "channels": )" + juce::String::repeatedString ("[", 200)
              + juce::String::repeatedString ("]", 200) + "}",
          "is not a readable correction file", "", false },
        // Deep nesting hidden from a reader of plain JSON: behind single quotes, escapes and what looks like a string.
        { "{\"a\":'" + juce::String::repeatedString ("\"]", 100000) + "', \"b\":"
              + juce::String::repeatedString ("[", 100000) + juce::String::repeatedString ("]", 100000) + "}",
          "is not a readable correction file", "", false },
        { "{\"a\":\"\\\\\", \"b\":'\\''," + juce::String::repeatedString ("[", 200) + "}",
          "is not a readable correction file", "", false },
        { "['\\u0022'," + juce::String::repeatedString ("{\"k\":[", 100) + "}", "is not a readable correction file", "",
          false },
        { R"({"version": 1, "channels": []})", "is not a Helmora correction file", "Not a PARVELIN correction file",
          true },
        { R"({"format": "Helmora.Correction", "version": 1, "channels": []})", "is not a Helmora correction file",
          "Not a PARVELIN correction file", true },
        { R"({"format": 7, "version": 1, "channels": []})", "is not a Helmora correction file",
          "Not a PARVELIN correction file", true },
        { R"({"format": "helmora.correction", "channels": []})", "has no valid format version",
          "Not a PARVELIN correction file", true },
        { R"({"format": "helmora.correction", "version": 2, "channels": []})",
          "needs a newer PARVELIN (format version 2)", "Made by a newer Ulvanneth; update PARVELIN", true },
        { R"({"format": "helmora.correction", "version": 3.9, "channels": []})",
          "needs a newer PARVELIN (format version 3)", "Made by a newer Ulvanneth; update PARVELIN", true },
        { R"({"format": "helmora.correction", "version": 1e400, "channels": []})",
          "needs a newer PARVELIN (format version 2147483647)", "Made by a newer Ulvanneth; update PARVELIN", true },
        { R"({"format": "helmora.correction", "version": 0, "channels": []})", "has no valid format version",
          "Not a PARVELIN correction file", true },
        { R"({"format": "helmora.correction", "version": -1, "channels": []})", "has no valid format version",
          "Not a PARVELIN correction file", true },
        { R"({"format": "helmora.correction", "version": "one", "channels": []})", "has no valid format version",
          "Not a PARVELIN correction file", true },
        { R"({"format": "helmora.correction", "version": 1})", "has no channels", "Correction file has no channels",
          true },
        { R"({"format": "helmora.correction", "version": 1, "channels": {"0": {}}})", "has no channels",
          "Correction file has no channels", true },
    };

    for (const auto& c : cases)
    {
        const auto f = parse (c.text);
        // Some of these texts run to hundreds of thousands of characters, so a failure shows the
        // first 120.
        SCOPED_TRACE (c.text.substring (0, 120));
        EXPECT_FALSE (f.ok);
        EXPECT_EQ (f.reason, c.reason);
        EXPECT_EQ (f.message, c.message);
        EXPECT_EQ (f.rejected, c.rejected);
        EXPECT_TRUE (f.channels.empty());
    }

    // Accepted: a string version reads as its number; an empty channel list is a file without channels.
    const auto stringVersion = parse (R"({"format": "helmora.correction", "version": "1", "channels": []})");
    EXPECT_TRUE (stringVersion.ok);
    EXPECT_FALSE (stringVersion.rejected);
    EXPECT_TRUE (stringVersion.channels.empty());
}

TEST (HcorrParser, theReadersLooserGrammarStillReadsUpToTheDepthLimit)
{
    // Single quotes, escaped quotes of either kind and trailing commas: the framework's reader takes them.
    const auto f =
        parse (R"({"format": 'helmora.correction', "version": 1, "channels": [{"index": 0, "name": 'L\'eft "1"',)"
               R"( "eq": [{"type": "peaking", "freqHz": 1e2, "gainDb": - 3, "q": 1,},],},],})");
    // Stops here on a refusal, since the lines below index into channels and eq, which a refused
    // file leaves empty.
    ASSERT_TRUE (f.ok) << f.reason;
    EXPECT_EQ (f.channels[0].name, "L'eft \"1\"");
    // White space between the minus and its digit is accepted, so "- 3" is -3, whereas the "- x"
    // among the refusals is not a number and fails the whole text.
    EXPECT_EQ (f.channels[0].eq[0].gain, -3.0);

    // The root object is one level; 127 more are read, 128 more are not.
    const auto nested = [] (int levels)
    {
        // Each level opens with a string holding an escaped single quote. Taking that quote for
        // the end of the string would lose count of the brackets after it. One level gives ['\'',]
        // and so also ends in a trailing comma.
        return R"({"format": "helmora.correction", "version": 1, "channels": [], "x": )"
               + juce::String::repeatedString ("['\\'',", levels) + juce::String::repeatedString ("]", levels) + "}";
    };
    // Root plus 127 makes 128 levels, the deepest that is read; the next line asks for 129.
    EXPECT_TRUE (parse (nested (127)).ok);
    EXPECT_EQ (parse (nested (128)).reason, "is not a readable correction file");
}

TEST (HcorrParser, channelFindings)
{
    // Members added to a valid channel, and the values and warnings the channel must end up with.
    struct Case
    {
        juce::String members;
        // Compared as a whole list, so the order counts and an unexpected extra warning fails the
        // case.
        juce::StringArray warnings;
        double delayMs, gainDb;
        int polarity;
    };

    // Both ends of a range belong to it: 0 and 100 ms, -60 and 12 dB pass without a warning. A
    // value outside is replaced by 0, not moved to the nearest limit, so 150 ms gives 0 and not
    // 100. The warning quotes the value as read, delay with two decimals and gain with one.
    // Warnings the file brings along come before those the parser adds.
    const Case cases[] = {
        { R"("delayMs": 3.2, "gainDb": -1.5)", {}, 3.2, -1.5, 1 },
        { R"("delayMs": 100, "gainDb": 12)", {}, 100, 12, 1 },
        { R"("delayMs": 0, "gainDb": -60)", {}, 0, -60, 1 },
        { R"("delayMs": 150)", { "delay 150.00 ms is outside 0 to 100 ms; using 0" }, 0, 0, 1 },
        { R"("delayMs": -0.5)", { "delay -0.50 ms is outside 0 to 100 ms; using 0" }, 0, 0, 1 },
        { R"("delayMs": 1e400)", { "delay inf ms is outside 0 to 100 ms; using 0" }, 0, 0, 1 },
        { R"("gainDb": -70)", { "gain -70.0 dB is outside -60 to 12 dB; using 0" }, 0, 0, 1 },
        { R"("gainDb": 12.5)", { "gain 12.5 dB is outside -60 to 12 dB; using 0" }, 0, 0, 1 },
        { R"("gainDb": -1e400)", { "gain -inf dB is outside -60 to 12 dB; using 0" }, 0, 0, 1 },
        { R"("polarity": -1)", {}, 0, 0, -1 },
        { R"("polarity": 0.5)", { "polarity '0.5' is not +1 or -1; using +1" }, 0, 0, 1 },
        { R"("polarity": "inverted")", { "polarity 'inverted' is not +1 or -1; using +1" }, 0, 0, 1 },
        { R"("warnings": ["mic moved", "noisy"], "delayMs": 200)",
          { "mic moved", "noisy", "delay 200.00 ms is outside 0 to 100 ms; using 0" },
          0,
          0,
          1 },
    };

    for (const auto& c : cases)
    {
        const auto f = parse (oneChannel (c.members));
        SCOPED_TRACE (c.members);
        ASSERT_TRUE (f.ok);
        ASSERT_EQ (f.channels.size(), 1u);
        const auto& ch = f.channels[0];
        EXPECT_EQ (ch.warnings, c.warnings);
        EXPECT_DOUBLE_EQ (ch.delayMs, c.delayMs);
        EXPECT_DOUBLE_EQ (ch.gainDb, c.gainDb);
        EXPECT_EQ (ch.polarity, c.polarity);
    }

    // A missing polarity is a finding too.
    const auto noPolarity = parse (file (R"([{"index": 0, "name": "L"}])"));
    // An absent member is quoted as empty text, hence the two quotes with nothing between them.
    EXPECT_EQ (noPolarity.channels[0].warnings, juce::StringArray ({ "polarity '' is not +1 or -1; using +1" }));
}

TEST (HcorrParser, bandsTypesAndCapacities)
{
    // Three bands over the EQ capacity and two over the phase capacity, so that the two limits and
    // their warnings cannot be confused.
    const auto f = parse (oneChannel (R"("eq": )" + bands ("peaking", 35) + R"(, "phase": )" + bands ("allpass", 18)));
    ASSERT_TRUE (f.ok);
    const auto& ch = f.channels[0];
    EXPECT_EQ (ch.eq.size(), 32u);
    EXPECT_EQ (ch.phase.size(), 16u);
    EXPECT_EQ (ch.warnings, juce::StringArray ({ "3 EQ bands dropped: the file has 35, the plugin holds 32",
                                                 "2 phase bands dropped: the file has 18, the plugin holds 16" }));
    // The surplus is dropped from the end: entry 31 still has 100 + 31 = 131 Hz, so the first 32
    // were kept in file order.
    EXPECT_EQ (ch.eq[31].fc, 131.0);

    // Thirteen entries, of which nine survive. "Peaking" is unknown because types are
    // case-sensitive, and the entry without a type is reported as ''. The text and the nested
    // array are skipped without a warning.
    const auto mixed = parse (oneChannel (R"("eq": [
        {"type": "lowpass", "freqHz": 18000, "q": 0.7},
        {"type": "highpass", "freqHz": 20, "q": 0.5},
        {"type": "peaking", "freqHz": 63, "q": 4, "gainDb": -5, "enabled": false},
        {"type": "notch", "freqHz": 60, "q": 10},
        {"type": "lowshelf", "freqHz": 100, "q": 0.7, "gainDb": 3},
        {"type": "highshelf", "freqHz": 8000, "q": 0.7, "gainDb": -2},
        {"type": "allpass", "freqHz": 500, "q": 0.7},
        {"type": "allpass1", "freqHz": 300},
        {"type": "Peaking", "freqHz": 1000},
        "not an object",
        [{"type": "peaking", "freqHz": 1000}],
        {"freqHz": 1000},
        {"type": "peaking", "freqHz": 1e400, "q": 1, "gainDb": 2}
    ])"));

    ASSERT_TRUE (mixed.ok);
    const auto& m = mixed.channels[0];
    ASSERT_EQ (m.eq.size(), 9u);

    // The first eight entries are listed in the order of the FilterType values 0 to 7. Reordering
    // that enum breaks this loop even if parsing still works.
    for (int t = 0; t < 8; ++t)
        EXPECT_EQ (m.eq[(size_t) t].type, static_cast<FilterType> (t));

    EXPECT_FALSE (m.eq[2].enabled);
    EXPECT_TRUE (m.eq[1].enabled);
    EXPECT_EQ (m.eq[2].gain, -5.0);
    // Entry 7 is the allpass1 filter, which was given a frequency but no q.
    EXPECT_EQ (m.eq[7].q, 0.0) << "a missing number reads as 0";
    // Numbers too long for the framework's reader are read as what they are.
    const auto huge = parse (oneChannel (
        R"("delayMs": 29999999999999999999999, "eq": [{"type": "notch", "freqHz": 60, "q": 1e99999999999}])"));
    ASSERT_TRUE (huge.ok);
    // At this size neighbouring doubles lie 4194304 apart, so 29999999999999999999999 becomes
    // 3e22, and that is what the warning prints.
    EXPECT_EQ (huge.channels[0].warnings[0], "delay 30000000000000000000000.00 ms is outside 0 to 100 ms; using 0");
    EXPECT_EQ (huge.channels[0].eq[0].q, std::numeric_limits<double>::infinity());

    // The band with the infinite frequency stays in the list. Its number counts kept bands from 1:
    // it is entry 13 in the file but band 9 here.
    EXPECT_EQ (m.warnings,
               juce::StringArray ({ "unknown EQ filter type 'Peaking' skipped", "unknown EQ filter type '' skipped",
                                    "EQ band 9 has a value that is not a finite number; it plays flat" }));
}

TEST (HcorrParser, channelsSortStablyByIndexAndAreNamed)
{
    // The indexes arrive as 1, 0, 2, 1, 4 and 2147483647, mixed with a number and an array that
    // are no channels and must vanish without failing the file. The second argument adds members
    // of the file itself and ends in the comma that file needs.
    const auto f =
        parse (file (R"([
        {"index": 1, "name": "  Right  ", "channelId": "ch-r", "polarity": 1},
        {"index": 0, "name": "Left", "polarity": 1},
        7,
        [{"index": 3, "name": "an array is no channel"}],
        {"index": 2, "name": "", "polarity": 1},
        {"index": 1, "name": "Right again", "polarity": 1},
        {"index": 4, "name": {"nested": true}, "polarity": 1},
        {"index": 2147483647, "name": "   ", "polarity": 1}
    ])",
                     R"("name": "Living room", "calibratedAt": 1765400000.5, "warnings": ["seat 2 skipped"], )"));

    ASSERT_TRUE (f.ok);
    EXPECT_EQ (f.name, "Living room");
    EXPECT_EQ (f.calibratedAt, 1765400000.5);
    EXPECT_EQ (f.warnings, juce::StringArray ({ "seat 2 skipped" }));

    juce::StringArray names;
    for (const auto& c : f.channels)
        names.add (c.name);

    // The two channels with index 1 keep their file order, and spaces around a name are trimmed. A
    // blank name becomes "Channel" and the index plus one; for 2147483647 that sum no longer fits
    // an int, so it must be formed in a wider type.
    EXPECT_EQ (names,
               juce::StringArray ({ "Left", "Right", "Right again", "Channel 3", "Channel 5", "Channel 2147483648" }));
    EXPECT_EQ (f.channels[1].channelId, "ch-r");
    // A name of the wrong type earns a warning, and the substitute is the same one a blank name
    // gets: index 4 gives Channel 5.
    EXPECT_EQ (f.channels[4].warnings[0], "channel name is not text; using 'Channel 5'");
}

TEST (HcorrParser, largeInputIsReadUpToEightMegabytes)
{
    juce::StringArray channels;
    const auto one =
        R"({"index": 3, "name": "Left", "polarity": -1, "delayMs": 1.5, "eq": )" + bands ("peaking", 4) + "}";

    // The same index 20000 times over: repeated indexes are neither merged nor refused.
    for (int i = 0; i < 20000; ++i)
        channels.add (one);

    const auto text = file ("[" + channels.joinIntoString (",") + "]");
    // One channel is 300 characters long, so with commas the text comes to about 6 million bytes.
    // The two checks keep it between 4 and 8 MiB if someone edits the channel text.
    ASSERT_GT (text.getNumBytesAsUTF8(), 4u << 20);
    ASSERT_LT (text.getNumBytesAsUTF8(), 8u << 20);

    const auto f = parse (text);
    ASSERT_TRUE (f.ok);
    EXPECT_EQ (f.channels.size(), 20000u);
    EXPECT_EQ (f.channels.back().eq.size(), 4u);

    // Tens of megabytes are refused before the JSON reader sees them.
    const auto huge = file ("[" + channels.joinIntoString (",") + "," + channels.joinIntoString (",") + "]")
                      + juce::String::repeatedString (" ", 20 << 20);
    // This text is well-formed, being the channels twice over and then 20 MiB of blanks, so its
    // size of about 33 million bytes is the one ground for refusing it.
    const auto refused = parse (huge);
    EXPECT_FALSE (refused.ok);
    EXPECT_EQ (refused.reason, "is not a readable correction file");
}

TEST (HcorrParser, configDirIsTheCompanionsFolder)
{
    const auto dir = hcorr::configDir();
    EXPECT_EQ (dir.getFileName(), "Ulvanneth");
    EXPECT_EQ (dir.getParentDirectory().getFileName(), "Application Support");
    // On macOS the framework's application data directory is the Library folder itself, so
    // Application Support has to be a level of its own in the path.
    EXPECT_EQ (dir.getParentDirectory().getParentDirectory(),
               juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory));
}
