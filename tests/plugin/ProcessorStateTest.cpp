#include "ProcessorFixtures.h"
#include "Response.h"
#include "TempFiles.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <random>

using Access = ParvelinProcessorTestAccess;

using namespace parvelin;
using parvelin::test::band;
using parvelin::test::ChangeCounter;
using parvelin::test::editChannel;
using parvelin::test::makeProcessor;
using parvelin::test::putChannel;
using parvelin::test::TempDir;
using Source = ParvelinProcessor::SourceKind;
using Slot = ParvelinProcessor::ChannelSlot;

namespace
{
/** A state block as a host holds it, made from XML text. */
juce::MemoryBlock blockFromXml (const juce::String& xml)
{
    juce::MemoryBlock block;
    const auto parsed = juce::parseXML (xml);

    // Text that does not parse leaves the block empty, and restore then hands over zero bytes. A
    // typing mistake in a test document therefore shows up as a state that changes nothing, not as
    // a parse error.
    if (parsed != nullptr)
        juce::AudioProcessor::copyXmlToBinary (*parsed, block);

    return block;
}

/** Raw text in the framework's binary wrapping, unparsed: what a crafted project file could hold. */
juce::MemoryBlock wrapText (const juce::String& text)
{
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    // The length counts the zero byte written last. For a text of 10 bytes the field says 11, and
    // the whole block is 4 + 4 + 11 = 19 bytes.
    out.writeInt ((int) text.getNumBytesAsUTF8() + 1);
    out << text;
    out.writeByte (0);
    return out.getMemoryBlock();
}

void restore (ParvelinProcessor& p, const juce::MemoryBlock& block)
{
    p.setStateInformation (block.getData(), (int) block.getSize());
}

// Leaves out calChannels, missing and modTime, which depend on the file on disk and are checked
// separately. Warnings must be empty in the restored slot even where the saved one had some, as
// slot 0 of the round trip does.
void expectSameCorrection (const Slot& restored, const Slot& saved, int channel)
{
    SCOPED_TRACE ("channel " + std::to_string (channel));
    EXPECT_TRUE (sameBands (restored.eq, saved.eq));
    EXPECT_TRUE (sameBands (restored.phase, saved.phase));
    EXPECT_EQ (restored.delayMs, saved.delayMs);
    EXPECT_EQ (restored.gainDb, saved.gainDb);
    EXPECT_EQ (restored.polarity, saved.polarity);
    EXPECT_EQ (restored.calibratedAt, saved.calibratedAt);
    EXPECT_EQ (restored.name, saved.name);
    EXPECT_EQ (restored.calChannel, saved.calChannel);
    EXPECT_EQ (restored.source, saved.source);
    EXPECT_EQ (restored.file, saved.file);
    EXPECT_TRUE (restored.warnings.isEmpty());
}
} // namespace

TEST (ProcessorState, roundTripKeepsEveryFieldOfEverySlotKind)
{
    TempDir dir;
    const auto rewFile = dir.write ("Left.txt", parvelin::test::rewWithBand (50.0));
    const auto hcorrFile = dir.write ("Room.hcorr", parvelin::test::hcorrText ({ { "Left", 1 }, { "Right", 2 } }));
    const auto gone = dir.dir.getChildFile ("gone.hcorr");

    auto p = makeProcessor (juce::AudioChannelSet::create7point1());
    auto rew = Access::slot (*p, 0);
    rew.source = Source::rew;
    rew.file = rewFile;
    rew.name = "Front Left";
    rew.eq = { band (FilterType::peaking, 63.123456789012345, -5.5, 4.25),
               band (FilterType::lowShelf, 120, 2, 0.7, false), band (FilterType::allPass1, 333.3),
               band (static_cast<FilterType> (9), 1000) };
    rew.warnings.add ("line 3: something");

    auto named = Access::slot (*p, 1);
    named.source = Source::ulvaNamed;
    named.file = hcorrFile;
    named.name = "Left";
    named.calChannel = "Left";
    named.eq = { band (FilterType::notch, 60, 0, 10), band (FilterType::highPass, 20, 0, 0.5) };
    named.phase = { band (FilterType::allPass, 90, 0, 0.8), band (FilterType::allPass1, 200, 0, 0.7, false) };
    named.delayMs = 3.25;
    named.gainDb = -1.5;
    named.polarity = -1;
    named.calibratedAt = 1765400000.5;

    auto current = Access::slot (*p, 2);
    current.source = Source::ulvaCurrent;
    current.file = gone;
    current.name = "Center";
    current.delayMs = 0.1;

    auto emptyRew = Access::slot (*p, 3);
    emptyRew.source = Source::rew;
    emptyRew.file = rewFile;

    auto noFile = Access::slot (*p, 4); // bands without a source file, as a project restored after the file went
    noFile.source = Source::rew;
    noFile.eq = { band (FilterType::peaking, 1.0 / 3.0, 1.0e-7, 123456789.123) };

    for (const auto& [ch, slot] :
         { std::pair { 0, rew }, { 1, named }, { 2, current }, { 3, emptyRew }, { 4, noFile } })
        putChannel (*p, ch, slot);

    editChannel (*p, 5, [&] (auto& s) { s.name = "not written: no bands, no file, no correction file"; });

    parvelin::test::setParameter (*p, "output", -6.5f);
    parvelin::test::setParameter (*p, "amount", 42.5f);
    parvelin::test::setParameter (*p, "enabled", 0.0f);

    const auto state = parvelin::test::stateOf (*p);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "ParvelinState");
    ASSERT_NE (xml->getChildByName ("PARAMS"), nullptr);
    ASSERT_NE (xml->getChildByName ("REW"), nullptr);
    EXPECT_EQ (xml->getChildByName ("REW")->getIntAttribute ("version"), 3);
    EXPECT_EQ (xml->getChildByName ("REW")->getNumChildElements(), 5) << "slot 5 holds nothing worth saving";

    const auto* first = xml->getChildByName ("REW")->getChildByName ("CHANNEL");
    EXPECT_EQ (first->getChildElement (0)->getStringAttribute ("enabled"), "") << "enabled bands carry no flag";
    EXPECT_EQ (first->getChildElement (1)->getStringAttribute ("enabled"), "0");
    EXPECT_EQ (first->getChildElement (3)->getStringAttribute ("type"), "PK") << "an unknown type saves as PK";
    EXPECT_FALSE (first->hasAttribute ("delayMs")) << "a REW slot saves no delay";

    auto restored = makeProcessor (juce::AudioChannelSet::create7point1());
    restored->getCorrections().report ("old");
    ChangeCounter changes (*restored);
    restore (*restored, state);

    EXPECT_TRUE (Access::messages (*restored).isEmpty());
    EXPECT_EQ (changes.take(), 1);

    auto expected = p->getCorrections().slots();
    expected[0].eq[3].type = FilterType::peaking;

    for (int ch = 0; ch < 5; ++ch)
        expectSameCorrection (Access::slot (*restored, ch), expected[(size_t) ch], ch);

    EXPECT_EQ (Access::slot (*restored, 1).calChannels, juce::StringArray ({ "Left", "Right" }))
        << "rebuilt from the file";
    EXPECT_TRUE (Access::slot (*restored, 2).calChannels.isEmpty());
    EXPECT_FALSE (Access::slot (*restored, 1).missing);
    EXPECT_TRUE (Access::slot (*restored, 2).missing);
    EXPECT_EQ (Access::slot (*restored, 2).modTime, juce::Time());
    EXPECT_EQ (Access::slot (*restored, 0).modTime, rewFile.getLastModificationTime());
    EXPECT_EQ (Access::slot (*restored, 3).source, Source::rew);
    EXPECT_TRUE (Access::slot (*restored, 3).eq.empty());
    EXPECT_EQ (Access::slot (*restored, 5).source, Source::none);
    EXPECT_TRUE (Access::slot (*restored, 5).name.isEmpty());
    EXPECT_EQ (restored->parameters.getParameter ("output")->getCurrentValueAsText(), "-6.5 dB");
    EXPECT_EQ (restored->parameters.getParameter ("amount")->getCurrentValueAsText(), "42.5 %");
    EXPECT_EQ (restored->parameters.getParameter ("enabled")->getValue(), 0.0f);
}

// The bands live in the state itself, so a path that is not absolute costs the slot only its file.
// Slot 0 keeps its 63 Hz band and is not flagged as missing, since there is no usable path to
// miss.
TEST (ProcessorState, relativePathsRestoreBandsWithoutAFile)
{
    // The elements with index 8 and with no index must land in no slot. Otherwise slot 0 could end
    // up with the 2 Hz band, or one of the slots from 3 on would count as loaded.
    const auto block = blockFromXml (R"(<ParvelinState><REW version="3">
        <CHANNEL index="0" path="relative/Left.txt" source="rew"><FILTER type="PK" fc="63" gain="-5" q="4"/></CHANNEL>
        <CHANNEL index="1" path="relative.hcorr" source="ulva-named" delayMs="2" gainDb="1" polarity="-3" calChannel="X"/>
        <CHANNEL index="1" name="later wins" source="ulva-named" delayMs="4"/>
        <CHANNEL index="8" source="rew"><FILTER type="PK" fc="1"/></CHANNEL>
        <CHANNEL source="rew"><FILTER type="PK" fc="2"/></CHANNEL>
        <CHANNEL index="2" source="rew"><FILTER type="XX"/><FILTER type="pk"/><FILTER type="HP"/></CHANNEL>
        </REW></ParvelinState>)");

    auto p = makeProcessor (juce::AudioChannelSet::create5point1());
    restore (*p, block);

    EXPECT_EQ (Access::slot (*p, 0).file, juce::File());
    EXPECT_FALSE (Access::slot (*p, 0).missing);
    EXPECT_EQ (Access::slot (*p, 0).source, Source::rew);
    ASSERT_EQ (Access::slot (*p, 0).eq.size(), 1u);
    EXPECT_EQ (Access::slot (*p, 0).eq[0].fc, 63.0);

    // The second element for index 1 replaces the first as a whole and is not merged with it. The
    // delay goes from 2 to 4, while gain, polarity and calChannel, which it does not name, return
    // to 0, 1 and empty.
    EXPECT_EQ (Access::slot (*p, 1).source, Source::ulvaNamed);
    EXPECT_EQ (Access::slot (*p, 1).name, "later wins");
    EXPECT_EQ (Access::slot (*p, 1).delayMs, 4.0);
    EXPECT_EQ (Access::slot (*p, 1).gainDb, 0.0);
    EXPECT_EQ (Access::slot (*p, 1).polarity, 1);
    EXPECT_TRUE (Access::slot (*p, 1).calChannel.isEmpty());

    ASSERT_EQ (Access::slot (*p, 2).eq.size(), 1u) << "unknown and lower-case codes are skipped";
    EXPECT_EQ (Access::slot (*p, 2).eq[0].type, FilterType::highPass);
    // The HP element carries nothing but its type, so these are the fallback values: 1000 Hz and a
    // Q of one over the square root of two.
    EXPECT_EQ (Access::slot (*p, 2).eq[0].fc, 1000.0);
    EXPECT_EQ (Access::slot (*p, 2).eq[0].q, 0.7071067811865476);

    // Slots 6 and 7 lie past the six channels of this layout but exist all the same, so they are
    // checked as well.
    for (int ch = 3; ch < 8; ++ch)
        EXPECT_FALSE (Access::slot (*p, ch).isLoaded());
}

TEST (ProcessorState, olderLayoutsAreRead)
{
    TempDir dir;
    const auto file = dir.write ("Room.txt", parvelin::test::rewWithBand (40.0));

    // The oldest layout has no version and no CHANNEL elements: one path and one list of filters
    // sit directly in REW and are copied to every slot.
    const auto v1 = blockFromXml ("<ParvelinState><REW path=\"" + file.getFullPathName() + R"(">
        <FILTER type="PK" fc="63" gain="-5" q="4"/><FILTER type="LS" fc="120" gain="2" q="0.7"/>
        <FILTER type="HS" fc="9000" gain="-1" q="0.7" enabled="0"/></REW></ParvelinState>)");

    auto p = makeProcessor (juce::AudioChannelSet::create7point1());
    restore (*p, v1);

    for (const auto& s : p->getCorrections().slots())
    {
        // An assertion that stops the test, because the next lines index the second and third
        // band.
        ASSERT_EQ (s.eq.size(), 3u);
        EXPECT_EQ (s.eq[1].type, FilterType::lowShelf);
        EXPECT_FALSE (s.eq[2].enabled);
        EXPECT_EQ (s.file, file);
        EXPECT_EQ (s.source, Source::rew);
    }

    // In version 2 the source attribute holds the name to show, and ulva="1" marks the kind of
    // correction. In version 3 the same attribute holds the kind, so reading it the new way would
    // lose the name and leave the kind unknown.
    const auto v2 = blockFromXml (R"(<ParvelinState><REW version="2">
        <CHANNEL index="0" path="" source="Front Left"><FILTER type="PK" fc="63" gain="-5" q="4"/></CHANNEL>
        <CHANNEL index="1" path="/no/such/Room.hcorr" source="Living room" ulva="1"><FILTER type="NO" fc="60" q="9"/></CHANNEL>
        <CHANNEL index="2" path="" source="nothing"/>
        </REW></ParvelinState>)");

    // The processor still holds the bands of the first layout in all its slots, which is what
    // makes the check on slot 3 below meaningful.
    restore (*p, v2);
    EXPECT_EQ (Access::slot (*p, 0).name, "Front Left");
    EXPECT_EQ (Access::slot (*p, 0).source, Source::rew);
    EXPECT_EQ (Access::slot (*p, 1).source, Source::ulvaNamed);
    EXPECT_EQ (Access::slot (*p, 1).name, "Living room");
    EXPECT_TRUE (Access::slot (*p, 1).missing);
    EXPECT_EQ (Access::slot (*p, 2).source, Source::none);
    EXPECT_FALSE (Access::slot (*p, 3).isLoaded()) << "the older layout's slots are all reset first";
}

TEST (ProcessorState, rawTextWithCommentsInstructionsAndCdataIsStillRead)
{
    // What a hand-edited or foreign-written project may hold, all within what the framework's reader takes safely.
    auto p = makeProcessor (juce::AudioChannelSet::create5point1());
    // The stray closing tags sit in a comment, an instruction, a CDATA section and an escaped
    // name, so a reader that searches for tags without knowing these would end the document too
    // early. It is wrapped raw because a pass through the framework's parser and writer would drop
    // the comments before the processor saw them.
    restore (*p, wrapText (R"(<?xml version="1.0" encoding="UTF-8"?>
        <!-- </REW> --><?editor note="</ParvelinState>"?>
        <ParvelinState><REW version='3'><!-- <CHANNEL index="1"> -->
          <CHANNEL index="0" source="rew" name="L&#x27;eft &lt;/REW&gt;"><![CDATA[</CHANNEL></REW>]]>
            <FILTER type="PK" fc="63" gain="-5" q="4"/></CHANNEL></REW></ParvelinState>)"));

    ASSERT_EQ (Access::slot (*p, 0).eq.size(), 1u);
    EXPECT_EQ (Access::slot (*p, 0).name, "L'eft </REW>");
    // The only element for index 1 is inside a comment, so it must not load anything.
    EXPECT_FALSE (Access::slot (*p, 1).isLoaded());
}

TEST (ProcessorState, aStateWithoutRewOnlyRestoresTheParameters)
{
    auto p = makeProcessor();
    editChannel (*p, 0,
                 [&] (auto& s)
                 {
                     s.source = Source::rew;
                     s.eq = { band (FilterType::peaking, 63, -5, 4) };
                 });
    p->getCorrections().report ("kept");
    p->compileAndPublish();
    const auto generation = Access::generation (*p);

    restore (*p, blockFromXml (R"(<ParvelinState><PARAMS><PARAM id="output" value="-3"/></PARAMS></ParvelinState>)"));

    EXPECT_EQ (p->parameters.getParameter ("output")->getCurrentValueAsText(), "-3.0 dB");
    EXPECT_EQ (Access::slot (*p, 0).eq.size(), 1u);
    EXPECT_EQ (Access::messages (*p), juce::StringArray ({ "kept" }));
    EXPECT_EQ (Access::generation (*p), generation);
}

TEST (ProcessorState, aParameterTheStateCannotGiveKeepsPlayingAndIsSavedAsPlayed)
{
    const juce::String states[] = {
        R"(<ParvelinState><PARAMS><PARAM id="amount" value="nan"/><PARAM id="output" value="-3"/></PARAMS></ParvelinState>)",
        R"(<ParvelinState><PARAMS><PARAM id="amount" value="text"/><PARAM id="output" value="-3"/></PARAMS></ParvelinState>)",
        R"(<ParvelinState><PARAMS><PARAM id="output" value="-3"/></PARAMS></ParvelinState>)",
    };

    for (const auto& text : states)
    {
        SCOPED_TRACE (text.toStdString());
        auto p = makeProcessor();
        parvelin::test::setParameter (*p, "amount", 50.0f);
        restore (*p, blockFromXml (text));
        EXPECT_EQ (p->parameters.getRawParameterValue ("amount")->load(), 50.0f);
        EXPECT_EQ (p->parameters.getRawParameterValue ("output")->load(), -3.0f);

        auto reopened = makeProcessor();
        restore (*reopened, parvelin::test::stateOf (*p));
        EXPECT_EQ (reopened->parameters.getRawParameterValue ("amount")->load(), 50.0f);
        EXPECT_EQ (reopened->parameters.getRawParameterValue ("output")->load(), -3.0f);
    }
}

TEST (ProcessorState, aSourceFileThatChangedWhileClosedIsNotReadUntilItChangesAgain)
{
    TempDir dir;
    const auto file = dir.write ("Left.txt", parvelin::test::rewWithBand (50.0));
    auto p = makeProcessor();
    ASSERT_TRUE (p->loadRewFile (file, 0));
    const auto state = parvelin::test::stateOf (*p);

    file.replaceWithText (parvelin::test::rewWithBand (70.0)); // edited while the project was closed

    auto reopened = makeProcessor();
    restore (*reopened, state);
    ParvelinProcessorTestAccess::tick (*reopened);
    EXPECT_EQ (Access::slot (*reopened, 0).eq[0].fc, 50.0) << "the project's saved bands";

    file.replaceWithText (parvelin::test::rewWithBand (80.0));
    file.setLastModificationTime (file.getLastModificationTime() + juce::RelativeTime::seconds (5));
    ParvelinProcessorTestAccess::tick (*reopened);
    EXPECT_EQ (Access::slot (*reopened, 0).eq[0].fc, 80.0);
}

TEST (ProcessorState, hostileStatesLeaveTheProcessorWorking)
{
    auto p = makeProcessor (juce::AudioChannelSet::create5point1());
    editChannel (*p, 0,
                 [&] (auto& s)
                 {
                     s.source = Source::rew;
                     s.eq = { band (FilterType::peaking, 63, -5, 4) };
                 });
    p->compileAndPublish();

    const auto expectUntouched = [&] (const char* what)
    {
        EXPECT_EQ (Access::slot (*p, 0).eq.size(), 1u) << what;
        EXPECT_EQ (Access::slot (*p, 0).source, Source::rew) << what;
    };

    // Not a state at all: nothing changes.
    juce::MemoryBlock valid;
    p->getStateInformation (valid);
    std::mt19937 gen (7);

    std::vector<juce::MemoryBlock> garbage { {}, juce::MemoryBlock (1, true) };

    for (int i = 0; i < 64; ++i)
    {
        juce::MemoryBlock b ((size_t) (gen() % 4096));
        for (size_t k = 0; k < b.getSize(); ++k)
            b[k] = (char) gen();
        garbage.push_back (b);
    }

    for (size_t cut = 0; cut < valid.getSize(); cut += 7)
        garbage.emplace_back (valid.getData(), cut);

    for (const juce::uint32 length : { 0u, 0xffffffffu, 0x80000000u }) // length fields that claim nothing
    {
        auto lying = valid;
        std::memcpy (static_cast<char*> (lying.getData()) + 4, &length, 4);
        garbage.push_back (lying);
    }

    garbage.push_back (blockFromXml ("<ParvelinState>" + juce::String::repeatedString ("<a>", 60) + "x"
                                     + juce::String::repeatedString ("</a>", 60) + "</ParvelinState>"));

    {
        // Deep nesting and self-expanding entities would take the framework's XML reader down.
        garbage.push_back (
            wrapText (juce::String::repeatedString ("<a>", 100000) + juce::String::repeatedString ("</a>", 100000)));

        // Malformed UTF-8 inside an otherwise good document (a lead byte with no continuation near the end).
        juce::MemoryOutputStream bad;
        const char text[] =
            "<ParvelinState><REW version=\"3\"><CHANNEL index=\"0\" name=\"\xff\"/></REW></ParvelinState>";
        bad.writeInt (0x21324356);
        bad.writeInt ((int) sizeof (text));
        bad.write (text, sizeof (text));
        garbage.push_back (bad.getMemoryBlock());
        garbage.push_back (
            wrapText (R"(<?xml version="1.0"?><!DOCTYPE lolz [<!ENTITY lol "&lol;&lol;">]>)"
                      R"(<ParvelinState><REW version="3"><CHANNEL index="0" name="&lol;"/></REW></ParvelinState>)"));

        // Deep nesting that a count of tags misses: closers inside text, attribute values, CDATA and comments, and a
        // character reference that makes the framework's reader step over the '<' of the closer after it.
        const auto deep = [] (const char* open)
        { return wrapText ("<ParvelinState>" + juce::String::repeatedString (open, 30000)); };
        for (const auto* open : { "<a>/>", "<a x='/>' y=\"</a>\">", "<a><![CDATA[</a>]]>", "<a><!--</a>-->",
                                  "<a>&#x</a>", "<a>&#12</a></a>;</a>", "<a><?pi </a>?>" })
            garbage.push_back (deep (open));

        // An entity named like elements is parsed as elements; a character reference cut off by the end reads past it.
        garbage.push_back (wrapText ("<ParvelinState>&<REW><REW>;</ParvelinState>"));
        garbage.push_back (wrapText ("<ParvelinState><REW version=\"3\">&#x"));
    }

    for (size_t i = 0; i < garbage.size(); ++i)
    {
        const auto& g = garbage[i];
        std::string shown;

        for (size_t k = 0; k < std::min<size_t> (g.getSize(), 72); ++k)
            if (std::strchr ("<>/=\"'!?[]&#;- ", g[k]) != nullptr || std::isalnum ((unsigned char) g[k]))
                shown += g[k];

        SCOPED_TRACE ("garbage " + std::to_string (i) + ": " + shown);
        restore (*p, g);
        expectUntouched ("garbage");
    }

    // A processing instruction inside an element, then text, sent the framework's reader round for ever: these are
    // well-formed documents, read for what they hold (a correction with no channels) and at once.
    for (const auto* looping :
         { R"(<?xml version="1.0"?><ParvelinState><REW version="3"><?x?>text</REW></ParvelinState>)",
           R"(<ParvelinState><?x?>t<REW version="3"><CHANNEL index="0"/></REW></ParvelinState>)" })
    {
        editChannel (*p, 0, [&] (auto& s) { s.eq = { band (FilterType::peaking, 63, -5, 4) }; });
        restore (*p, wrapText (looping));
        EXPECT_TRUE (Access::slot (*p, 0).eq.empty()) << looping;
    }

    // Crafted documents with a "REW" element: read, with absurd pieces falling back, and the audio stays finite.
    const juce::String huge = juce::String::repeatedString ("x", 1 << 20);
    juce::MemoryOutputStream many; // the framework's strings grow one copy per append
    many << R"(<ParvelinState><REW version="3">)";

    for (int i = 0; i < 100000; ++i)
        many
            << R"(<CHANNEL index=")" << (i % 9)
            << R"(" source="ulva-named" delayMs="1e999" gainDb="nan" polarity="-99999999999999999999"><FILTER type="PK" fc="nan" gain="1e999" q="-0"/></CHANNEL>)";

    many << "</REW></ParvelinState>";

    const juce::String crafted[] = {
        many.toString(),
        R"(<ParvelinState><REW version="99999999999999999999"><CHANNEL index="99999999999999999999"/>)"
        R"(<CHANNEL index="-0" name=")"
            + huge + R"(" path=")" + huge
            + R"(" source="rew"><FILTER type="HS" fc="1e308" gain="-1e308" q="1e308"/></CHANNEL></REW></ParvelinState>)",
        R"(<ParvelinState><PARAMS><PARAM id="output" value="nan"/><PARAM id="amount" value="1e999"/><PARAM id="enabled" value="-inf"/></PARAMS>)"
        R"(<REW version="3"><CHANNEL index="0" source="ulva-current" delayMs="-1e300" gainDb="1e300" polarity="1"><PHASE type="AP" fc="inf" q="nan"/></CHANNEL></REW></ParvelinState>)",
        // Exponents and integer parts too long for the framework's number readers.
        R"(<ParvelinState><PARAMS><PARAM id="output" value="1e99999999999999"/></PARAMS><REW version="3">)"
        R"(<CHANNEL index="0" source="ulva-named" delayMs="1e-99999999999999" gainDb="123456789012345678901234567890">)"
        R"(<FILTER type="PK" fc="1000" gain="-1e99999999999999" q="2"/></CHANNEL></REW></ParvelinState>)",
    };

    for (const auto& text : crafted)
    {
        restore (*p, blockFromXml (text));

        juce::AudioBuffer<float> buffer (6, 512);
        for (int ch = 0; ch < 6; ++ch)
            for (int i = 0; i < 512; ++i)
                buffer.setSample (ch, i, std::sin ((float) i * 0.05f) * 0.5f);

        juce::MidiBuffer midi;

        for (int block = 0; block < 20; ++block)
        {
            p->processBlock (buffer, midi);

            for (int ch = 0; ch < 6; ++ch)
                for (int i = 0; i < 512; ++i)
                    ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i))) << text.substring (0, 80);
        }

        // And what was read can be saved and read again.
        auto again = makeProcessor (juce::AudioChannelSet::create5point1());
        restore (*again, parvelin::test::stateOf (*p));
        EXPECT_EQ (Access::slot (*again, 0).eq.size(), Access::slot (*p, 0).eq.size());
    }

    EXPECT_TRUE (std::isfinite (p->parameters.getRawParameterValue ("output")->load()));
}
