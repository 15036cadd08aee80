#include "ProcessorFixtures.h"
#include "TempFiles.h"

#include "plugin/ChannelNames.h"

#include <gtest/gtest.h>

#include <algorithm>

using Access = ParvelinProcessorTestAccess;

using namespace parvelin;
using parvelin::test::ChangeCounter;
using parvelin::test::editChannel;
using parvelin::test::makeProcessor;
using parvelin::test::putChannel;
using parvelin::test::rewWithBand;
using parvelin::test::TempDir;
using Source = ParvelinProcessor::SourceKind;

namespace
{
/** The six speaker files of a 5.1 room, each with its own first-band frequency so a landing can be read back. */
struct FivePointOneSet
{
    // The names follow JUCE's channel order for 5.1, so path `i` belongs on channel `i` and
    // carries 100 + i Hz: "Sub" is the fourth, for the LFE on channel 3, with 103 Hz.
    FivePointOneSet()
    {
        const char* names[] = { "Left", "Right", "Centre", "Sub", "LS", "RS" };

        for (int i = 0; i < 6; ++i)
            paths.add (dir.write (juce::String (names[i]) + " filters.txt", rewWithBand (100.0 + i)).getFullPathName());
    }

    TempDir dir;
    juce::StringArray paths;
};

// An empty slot reads as 0, a frequency that no file here uses, so a channel left unfilled fails
// its comparison.
double firstFc (const ParvelinProcessor& p, int channel)
{
    const auto& eq = Access::slot (p, channel).eq;
    return eq.empty() ? 0.0 : eq.front().fc;
}
} // namespace

TEST (Placement, exactNamesThenPrefixesThenPositions)
{
    struct Case
    {
        const char* what;
        // `keys` has one entry for each item to place. `labels` and `names` have one for each
        // channel, its short and its full name.
        juce::StringArray keys, labels, names;
        std::vector<bool> free;
        // The channel from which items without a match are handed out. Matches by name ignore it.
        int start;
        // One entry for each item, in the order of `keys`. Channel -1 means that no place was
        // left, and the flag tells whether the name decided.
        std::vector<Placement> expected;
    };

    const juce::StringArray six { "left", "right", "centre", "lfe", "leftsurround", "rightsurround" };
    // "left" and "leftsurround" both begin each of these names, which makes a prefix ambiguous and
    // tests which channel wins.
    const juce::StringArray sideAndRear { "leftsurroundside", "leftsurroundrear" };

    // In the third case "left" would take channel 0 by prefix, but "leftsurroundside" is that
    // channel's exact name. All exact matches therefore have to be made before any prefix is
    // tried, which leaves channel 1 for "left". In the fifth, "right" takes channel 1 by name, the
    // empty key gets channel 2 as the first free one from start 1, and "mic" gets -1 although
    // channel 0 is free, since positions never go below the start.
    const Case cases[] = {
        { "every name in place, whatever the order",
          { "rightsurround", "left", "lfe" },
          six,
          six,
          std::vector<bool> (6, true),
          0,
          { { 5, true }, { 0, true }, { 3, true } } },
        { "a short label matches as well as the full name",
          { "c2" },
          { "c1", "c2" },
          { "channel1", "channel2" },
          { true, true },
          0,
          { { 1, true } } },
        { "an exact name wins over an earlier item's prefix",
          { "left", "leftsurroundside" },
          { "ls", "lrs" },
          sideAndRear,
          { true, true },
          0,
          { { 1, true }, { 0, true } } },
        { "a prefix finds the first free channel it begins",
          { "leftsurround" },
          { "ls", "lrs" },
          sideAndRear,
          { true, true },
          0,
          { { 0, true } } },
        { "the rest go by position from the start, past taken channels",
          { "", "right", "mic" },
          { "left", "right", "centre" },
          { "left", "right", "centre" },
          { true, true, true },
          1,
          { { 2, false }, { 1, true }, { -1, false } } },
        { "positions go on from the last one, never back",
          { "x", "y" },
          { "a", "b", "c" },
          { "a", "b", "c" },
          { true, false, true },
          0,
          { { 0, false }, { 2, false } } },
        { "a channel that is not free takes nothing, not even its own name",
          { "left" },
          { "left", "right" },
          { "left", "right" },
          { false, true },
          0,
          { { 1, false } } },
        { "more items than channels",
          { "a", "b", "c" },
          { "1", "2" },
          { "1", "2" },
          { true, true },
          0,
          { { 0, false }, { 1, false }, { -1, false } } },
        { "nothing to place", {}, six, six, std::vector<bool> (6, true), 0, {} },
    };

    for (const auto& c : cases)
    {
        const auto placed = placeByName (c.keys, c.labels, c.names, c.free, c.start);
        // Fatal, because the loop below uses the index into `placed` for `expected` as well.
        ASSERT_EQ (placed.size(), c.expected.size()) << c.what;

        for (size_t k = 0; k < placed.size(); ++k)
        {
            EXPECT_EQ (placed[k].channel, c.expected[k].channel) << c.what << ", item " << k;
            EXPECT_EQ (placed[k].byName, c.expected[k].byName) << c.what << ", item " << k;
        }
    }
}

TEST (ChannelNames, canonicalName)
{
    const std::pair<const char*, const char*> cases[] = {
        { "Front Left", "left" },
        { "front_left", "left" },
        { "LF", "left" },
        { "L", "left" },
        { "  Front-Left ", "left" },
        { "Left Surround", "leftsurround" },
        { "SUB", "lfe" },
        { "LFE", "lfe" },
        { "Subwoofer", "lfe" },
        { "Centre", "centre" },
        { "Center", "centre" },
        { "C", "centre" },
        { "Rear Right", "rightsurroundrear" },
        { "Surround Rear Left", "leftsurroundrear" },
        { "Lrs", "leftsurroundrear" },
        { "RS", "rightsurround" },
        { "Height 1", "height1" },
        { "Ch 7", "ch7" },
        { "", "" },
    };

    for (const auto& [in, out] : cases)
        EXPECT_EQ (canonicalName (juce::CharPointer_UTF8 (in)), out) << in;
}

TEST (ChannelNames, aNameMatchesByItsWholeThenByItsWordsLongestFirst)
{
    const struct
    {
        const char* name;
        juce::StringArray keys;
    } cases[] = {
        { "Left", { "left" } },
        { "rephase Left 48k", { "rephaseleft48k", "rephaseleft", "left48k", "rephase", "left", "48k" } },
        { "Sub impulse", { "subimpulse", "lfe", "impulse" } },
        { "Left Side", { "leftsurroundside", "leftsurround", "left", "side" } },
        { "Side_Right", { "rightsurroundside", "rightsurround", "side", "right" } },
        { "LB", { "leftsurroundrear", "leftsurround" } },
        { "Subwoofer 1", { "lfe" } },
        { "  ", {} },
    };

    for (const auto& c : cases)
        EXPECT_EQ (nameKeys (c.name).joinIntoString ("|"), c.keys.joinIntoString ("|")) << c.name;
}

TEST (ChannelLoading, speakerNamesOfSeveralWordsAndShortFormsLandOnTheirSpeakersWhateverTheOrder)
{
    const auto fivePointOne = juce::AudioChannelSet::create5point1();
    const auto sevenPointOne = juce::AudioChannelSet::create7point1(); // L R C LFE Lss Rss Lrs Rrs
    const struct
    {
        juce::AudioChannelSet layout;
        juce::StringArray files;
        std::vector<int> channels; ///< where each file lands, by name
    } cases[] = {
        { fivePointOne, { "Rear L", "Rear R" }, { 4, 5 } },
        { fivePointOne, { "Surround L", "Surround R" }, { 4, 5 } },
        { fivePointOne, { "L Surround", "R Surround" }, { 4, 5 } },
        { fivePointOne, { "Side L", "Side R" }, { 4, 5 } },
        { fivePointOne, { "SBL", "SBR" }, { 4, 5 } },
        { fivePointOne, { "FL", "FR", "FC", "SW", "SL", "SR" }, { 0, 1, 2, 3, 4, 5 } },
        { fivePointOne, { "Left Back", "R Rear" }, { 4, 5 } },
        { sevenPointOne, { "Side L", "Side R" }, { 4, 5 } },
        { sevenPointOne, { "Back L", "Back R", "Rear L", "Rear R" }, { 6, 7, 4, 5 } },
        { sevenPointOne, { "SBL", "SBR", "SL", "SR", "FL", "FR" }, { 6, 7, 4, 5, 0, 1 } },
        { fivePointOne, { "Top Front Left", "FHR" }, { 0, 1 } },
        { sevenPointOne, { "TRL", "Rear Height Right" }, { 6, 7 } },
    };

    for (const auto& c : cases)
    {
        TempDir dir;
        juce::StringArray paths;

        for (int k = 0; k < c.files.size(); ++k)
            paths.add (dir.write (c.files[k] + ".txt", rewWithBand (100.0 + k)).getFullPathName());

        auto p = makeProcessor (c.layout);
        EXPECT_EQ (p->loadFiles (paths, 0), c.files.size());
        const auto what = c.files.joinIntoString (", ") + " on " + c.layout.getDescription();
        EXPECT_TRUE (Access::messages (*p).isEmpty()) << what << ": " << Access::messages (*p).joinIntoString ("; ");

        for (int k = 0; k < c.files.size(); ++k)
            EXPECT_EQ (firstFc (*p, c.channels[(size_t) k]), 100.0 + k) << c.files[k] << " of " << what;
    }
}

TEST (ChannelLoading, aNameThatMatchesNothingSaysSoInAnyScript)
{
    TempDir dir;
    auto p = makeProcessor();
    juce::StringArray names;
    names.add (juce::CharPointer_UTF8 ("\xce\x91\xcf\x81\xce\xb9\xcf\x83\xcf\x84\xce\xb5\xcf\x81\xcf\x8c")); // Αριστερό
    names.add (juce::CharPointer_UTF8 (
        "\xe5\xb7\xa6\xe3\x83\x81\xe3\x83\xa3\xe3\x83\xb3\xe3\x83\x8d\xe3\x83\xab")); // 左チャンネル
    juce::StringArray paths;

    for (const auto& name : names)
        paths.add (dir.write (name + ".txt", rewWithBand (100.0)).getFullPathName());

    EXPECT_EQ (p->loadFiles (paths, 0), 2);
    juce::StringArray expected;
    expected.add ("'" + names[0] + ".txt' matched no channel name, loaded on L");
    expected.add ("'" + names[1] + ".txt' matched no channel name, loaded on R");
    EXPECT_EQ (Access::messages (*p), expected);
}

TEST (ChannelLoading, sixFilesLandOnTheirFivePointOneChannelsInAnyOrderFromAnyStart)
{
    FivePointOneSet set;
    // Has to start sorted, because next_permutation ends the loop when it comes back to the sorted
    // order.
    std::vector<int> order { 0, 1, 2, 3, 4, 5 };
    int permutation = 0;

    do
    {
        // Orders 0, 97, 194 and so on up to 679 are tried, eight in all, each from six start
        // channels. In a do-while loop `continue` goes to the condition, so the next order is
        // still made.
        if (permutation++ % 97 != 0) // a spread of the 720 orders keeps this quick
            continue;

        for (int start = 0; start < 6; ++start)
        {
            // A new processor for every attempt, so that no channel keeps a file from the one
            // before.
            auto p = makeProcessor (juce::AudioChannelSet::create5point1());
            juce::StringArray paths;

            for (int i : order)
                paths.add (set.paths[i]);

            EXPECT_EQ (p->loadFiles (paths, start), 6);
            // A file whose name finds no channel leaves a message, so an empty list shows that
            // none of the six was placed by position.
            EXPECT_TRUE (Access::messages (*p).isEmpty()) << Access::messages (*p).joinIntoString ("; ");

            for (int ch = 0; ch < 6; ++ch)
            {
                EXPECT_EQ (firstFc (*p, ch), 100.0 + ch) << "channel " << ch << " start " << start;
                EXPECT_EQ (Access::slot (*p, ch).source, Source::rew);
            }
        }
    } while (std::next_permutation (order.begin(), order.end()));
}

TEST (ChannelLoading, sevenPointOneSurroundsFindTheirSideChannelsByPrefix)
{
    TempDir dir;
    juce::StringArray paths;
    const char* names[] = { "L", "R", "C", "LFE", "Left Surround", "Right Surround", "Rear Left", "Rear Right" };

    for (int i = 0; i < 8; ++i)
        paths.add (dir.write (juce::String (names[i]) + ".txt", rewWithBand (200.0 + i)).getFullPathName());

    auto p = makeProcessor (juce::AudioChannelSet::create7point1());
    // "Left Surround" becomes "leftsurround", which begins both the side and the rear name. "Rear
    // Left" is the exact name of the rear channel and takes that one, and the prefix goes to the
    // side channel, number 4.
    EXPECT_EQ (p->loadFiles (paths, 0), 8);
    EXPECT_TRUE (Access::messages (*p).isEmpty()) << Access::messages (*p).joinIntoString ("; ");

    for (int ch = 0; ch < 8; ++ch)
        EXPECT_EQ (firstFc (*p, ch), 200.0 + ch) << p->getChannelName (ch);
}

TEST (ChannelLoading, notesLabelBeatsTheFileName)
{
    TempDir dir;
    // The second argument is the label inside the file. "Front Right" sends this one to channel 1
    // against its file name, while the other, whose file name matches nothing, gets to channel 0
    // by its label "L".
    const auto kitchen = dir.write ("Left.txt", rewWithBand (321.0, "Front Right"));
    const auto left = dir.write ("other.txt", rewWithBand (123.0, "L"));

    auto p = makeProcessor();
    EXPECT_EQ (p->loadFiles ({ kitchen.getFullPathName(), left.getFullPathName() }, 0), 2);
    EXPECT_EQ (firstFc (*p, 1), 321.0);
    EXPECT_EQ (firstFc (*p, 0), 123.0);
    EXPECT_EQ (Access::slot (*p, 1).name, "Front Right");
    EXPECT_TRUE (Access::messages (*p).isEmpty());
}

TEST (ChannelLoading, leftoversGoByPositionFromTheStartChannel)
{
    TempDir dir;
    juce::StringArray paths;

    for (auto name : { "kitchen", "garage", "attic" })
        paths.add (dir.write (juce::String (name) + ".txt", rewWithBand (100.0)).getFullPathName());

    auto p = makeProcessor();
    // From start 1 a stereo bus has a single channel to give, so the first file gets it and the
    // other two are only reported. The result counts the files that were loaded.
    EXPECT_EQ (p->loadFiles (paths, 1), 1);
    EXPECT_FALSE (Access::slot (*p, 0).isLoaded()) << "channels below the start are never used";
    EXPECT_TRUE (Access::slot (*p, 1).isLoaded());
    EXPECT_EQ (Access::messages (*p),
               juce::StringArray ({ "'kitchen.txt' matched no channel name, loaded on R",
                                    "No free channel for 'garage.txt'", "No free channel for 'attic.txt'" }));
}

TEST (ChannelLoading, aSecondFileForTheSameChannelIsPlacedByPosition)
{
    TempDir dir;
    const auto a = dir.write ("Left A.txt", rewWithBand (111.0, "Left"));
    const auto b = dir.write ("Left B.txt", rewWithBand (222.0, "Left"));

    auto p = makeProcessor();
    // Both labels ask for channel 0 and the earlier file gets it. A name whose channel is taken
    // counts as no match, so the second file goes to channel 1 by position and is reported.
    EXPECT_EQ (p->loadFiles ({ a.getFullPathName(), b.getFullPathName() }, 0), 2);
    EXPECT_EQ (firstFc (*p, 0), 111.0);
    EXPECT_EQ (firstFc (*p, 1), 222.0);
    EXPECT_EQ (Access::messages (*p), juce::StringArray ({ "'Left B.txt' matched no channel name, loaded on R" }));
}

TEST (ChannelLoading, filesWithoutNamesFillFreeChannelsSilently)
{
    TempDir dir;
    const auto named = dir.write ("Right.txt", rewWithBand (2.0));
    // Nothing of this name is left once the punctuation is dropped. There is then no name that
    // failed to match, and the placement by position is not reported.
    const auto unnamed = dir.write ("!!!.txt", rewWithBand (1.0));

    auto p = makeProcessor();
    EXPECT_EQ (p->loadFiles ({ unnamed.getFullPathName(), named.getFullPathName() }, 0), 2);
    EXPECT_EQ (firstFc (*p, 0), 1.0);
    EXPECT_EQ (firstFc (*p, 1), 2.0);
    EXPECT_TRUE (Access::messages (*p).isEmpty());
}

TEST (ChannelLoading, onePathGoesToTheStartChannelWhateverItsName)
{
    TempDir dir;
    const auto left = dir.write ("Left filters.txt", rewWithBand (80.0, "Front Left"));
    auto p = makeProcessor (juce::AudioChannelSet::create5point1());
    ChangeCounter changes (*p);

    // A single path is taken as a choice of channel: both its name and its label say left, yet it
    // goes to channel 4, and channel 0 stays empty.
    EXPECT_EQ (p->loadFiles ({ left.getFullPathName() }, 4), 1);
    EXPECT_EQ (firstFc (*p, 4), 80.0);
    EXPECT_FALSE (Access::slot (*p, 0).isLoaded());
    EXPECT_EQ (changes.take(), 1);

    // The start channel is clamped to the active channels.
    EXPECT_EQ (p->loadFiles ({ left.getFullPathName() }, 12), 1);
    // 12 becomes 5, the last of the six channels.
    EXPECT_EQ (firstFc (*p, 5), 80.0);
}

TEST (ChannelLoading, foreignFilesChangeNoSlotAndSayWhy)
{
    TempDir dir;
    const auto good = dir.write ("Left.txt", rewWithBand (90.0));
    auto p = makeProcessor();
    ASSERT_EQ (p->loadFiles ({ good.getFullPathName() }, 0), 1);

    juce::MemoryBlock binary;
    for (int i = 0; i < 4096; ++i)
        binary.append (&i, 1);

    const auto binaryFile = dir.dir.getChildFile ("x.txt");
    binaryFile.replaceWithData (binary.getData(), binary.getSize());

    const auto huge = dir.write ("huge.txt", "Filter Settings file\nFilter 1: ON PK Fc "
                                                 + juce::String::repeatedString ("1", 10 << 20));

    struct Case
    {
        juce::File file;
        juce::String message;
    };

    const Case cases[] = {
        { binaryFile, "L: 'x.txt' is not a REW filter settings file" },
        { dir.write ("empty.txt", {}), "L: 'empty.txt' is not a REW filter settings file" },
        { dir.dir.getChildFile ("gone.txt"), "L: 'gone.txt' is not a REW filter settings file" },
        { dir.dir, "L: '" + dir.dir.getFileName() + "' is not a REW filter settings file" },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (p->loadFiles ({ c.file.getFullPathName() }, 0), 0);
        EXPECT_EQ (Access::messages (*p), juce::StringArray ({ c.message }));
        EXPECT_EQ (firstFc (*p, 0), 90.0) << "the slot is untouched";
        EXPECT_EQ (Access::slot (*p, 0).file, good);
    }

    // A 10 MB line is read to its end: one band whose frequency is too long to be a number, so nothing the file
    // meant as a filter reads; the channel keeps what it had, and the message stays short.
    EXPECT_EQ (p->loadFiles ({ huge.getFullPathName() }, 0), 0);
    EXPECT_EQ (firstFc (*p, 0), 90.0);
    ASSERT_EQ (Access::messages (*p).size(), 1);
    EXPECT_TRUE (
        Access::messages (*p)[0].startsWith ("L: 'huge.txt' has no filter that can be read (line 2: unreadable Fc"));
    EXPECT_LT (Access::messages (*p)[0].length(), 200);

    // Channels outside the slots are ignored without a word.
    p->getCorrections().dismissMessages();
    EXPECT_FALSE (p->loadIntoSlot (good, parvelin::maxChannels, true));
    EXPECT_FALSE (p->loadIntoSlot (good, -1, true));
    EXPECT_TRUE (Access::messages (*p).isEmpty());
    EXPECT_EQ (firstFc (*p, 0), 90.0);
}

TEST (ChannelLoading, aBatchReportsItsForeignFilesAndLoadsTheRest)
{
    TempDir dir;
    const auto left = dir.write ("Left.txt", rewWithBand (90.0));
    const auto junk = dir.write ("notes.txt", "shopping list");
    auto p = makeProcessor();

    EXPECT_EQ (p->loadFiles ({ junk.getFullPathName(), left.getFullPathName() }, 0), 1);
    // Unlike the message for a single path, this one has no channel name in front.
    EXPECT_EQ (Access::messages (*p), juce::StringArray ({ "'notes.txt' is not a REW filter settings file" }));
    EXPECT_EQ (firstFc (*p, 0), 90.0);
}

TEST (ChannelLoading, emptyBatchClearsMessagesPublishesAndBroadcasts)
{
    auto p = makeProcessor();
    p->getCorrections().report ("old news");
    ChangeCounter changes (*p);

    EXPECT_EQ (p->loadFiles ({}, 0), 0);
    EXPECT_TRUE (Access::messages (*p).isEmpty());
    EXPECT_EQ (changes.take(), 1);
}

TEST (ChannelLoading, slotOfARewFileHoldsItsFileLabelAndWarnings)
{
    TempDir dir;
    const auto file = dir.write (
        "Sub.txt", parvelin::test::rewText ({ "ON PK Fc 40 Hz Gain -6 dB Q 5", "ON Modal Fc 30 Hz" }, "Subwoofer"));
    auto p = makeProcessor();
    p->getCorrections().report ("old news");
    ASSERT_TRUE (p->loadRewFile (file, 1));

    const auto& s = Access::slot (*p, 1);
    EXPECT_TRUE (Access::messages (*p).isEmpty());
    EXPECT_EQ (s.source, Source::rew);
    EXPECT_EQ (s.file, file);
    EXPECT_EQ (s.modTime, file.getLastModificationTime());
    EXPECT_EQ (s.name, "Subwoofer");
    EXPECT_EQ (s.warnings, juce::StringArray ({ "line 11: unsupported filter type 'Modal', skipped" }));
    EXPECT_FALSE (s.missing);
    EXPECT_TRUE (s.phase.empty());
    EXPECT_EQ (s.polarity, 1);

    // Not a REW file: the same message is added once however often the watcher retries.
    const auto junk = dir.write ("junk.txt", "junk");
    EXPECT_FALSE (p->loadIntoSlot (junk, 1, false));
    EXPECT_FALSE (p->loadIntoSlot (junk, 1, false));
    EXPECT_EQ (Access::messages (*p).size(), 1);
    EXPECT_EQ (Access::slot (*p, 1).file, file);
}

TEST (ChannelLoading, clearAndCopyToAll)
{
    TempDir dir;
    auto p = makeProcessor (juce::AudioChannelSet::createLCR());
    editChannel (*p, 7, [&] (auto& s) { s.name = "beyond the bus"; });
    ASSERT_TRUE (p->loadRewFile (dir.write ("a.txt", rewWithBand (77.0, "Centre")), 2));
    ChangeCounter changes (*p);

    p->getCorrections().report ("old");
    p->copyChannelToAll (2);
    EXPECT_TRUE (Access::messages (*p).isEmpty());
    EXPECT_EQ (changes.take(), 1);

    for (int ch = 0; ch < 3; ++ch)
    {
        EXPECT_EQ (firstFc (*p, ch), 77.0);
        EXPECT_EQ (Access::slot (*p, ch).name, "Centre");
        EXPECT_EQ (Access::slot (*p, ch).file, Access::slot (*p, 2).file);
    }

    EXPECT_EQ (Access::slot (*p, 7).name, "beyond the bus") << "slots past the active channels keep their contents";

    p->clearChannel (1);
    EXPECT_FALSE (Access::slot (*p, 1).isLoaded());
    EXPECT_EQ (Access::slot (*p, 1).file, juce::File());
    EXPECT_EQ (Access::slot (*p, 1).source, Source::none);
    EXPECT_EQ (changes.take(), 1);

    p->clearChannel (9);
    p->copyChannelToAll (-1);
    EXPECT_EQ (changes.take(), 0);
}
