#include "ProcessorFixtures.h"
#include "TempFiles.h"

#include <gtest/gtest.h>

using namespace parvelin;
using parvelin::test::makeProcessor;
using parvelin::test::rewWithBand;
using parvelin::test::TempDir;
using Access = ParvelinProcessorTestAccess;

namespace
{
const juce::String measuredText = "* Measurement data measured by REW V5.20.13\n* Measurement: Left\n"
                                  "* Freq(Hz), SPL(dB), Phase(degrees)\n20.0, 71.0, -10.0\n40.0, 74.0, -40.0\n"
                                  "80.0, 69.0, -90.0\n";

} // namespace

TEST (Measurements, aDropTellsThemApartByContentAndTheyNeverChangeWhatPlays)
{
    TempDir dir;
    auto p = makeProcessor (juce::AudioChannelSet::create5point1());
    auto& c = p->getCorrections();

    // Named like a REW filter file but holding a measurement, and the other way round.
    const auto measured = dir.write ("Left filters.txt", measuredText);
    const auto filters = dir.write ("Left measurement.txt", rewWithBand (120.0));
    ASSERT_EQ (c.loadDropped ({ filters.getFullPathName() }, 1), 1);
    const auto playing = Access::lastHash (*p);
    const auto generation = Access::generation (*p);

    ASSERT_EQ (c.loadDropped ({ measured.getFullPathName() }, 1), 1);
    const auto m = c.measurement (1);
    ASSERT_NE (m.source, nullptr);
    EXPECT_EQ (m.source->data.size(), 3);
    EXPECT_EQ (m.source->data.name, "Left");
    EXPECT_EQ (c.slot (1).eq.size(), 1u) << "the correction stays";
    EXPECT_EQ (Access::lastHash (*p), playing);
    EXPECT_EQ (Access::generation (*p), generation);
    EXPECT_TRUE (c.messages().isEmpty()) << c.messages().joinIntoString ("|");

    // Clearing or replacing the correction leaves the measurement; copying a correction does not copy it.
    c.loadDropped ({ filters.getFullPathName() }, 1);
    c.copyChannelToAll (1);
    EXPECT_EQ (c.measurement (0).source, nullptr);
    c.clearChannel (1);
    EXPECT_EQ (c.measurement (1).source, m.source);

    // A broken one is refused with a message naming it, and the channel keeps what it showed.
    const auto broken = dir.write ("broken.txt", "20 71\n10 72\n30 70\n");
    c.loadMeasurement (broken, 1);
    EXPECT_EQ (c.measurement (1).source, m.source);
    ASSERT_EQ (c.messages().size(), 1);
    EXPECT_EQ (c.messages()[0],
               "R: 'broken.txt' has frequencies that do not rise at line 2; the channel keeps what it showed");

    c.clearMeasurement (1);
    EXPECT_EQ (c.measurement (1).source, nullptr);
}

TEST (Measurements, inADropOrAFolderGoByNameAsCorrectionsDo)
{
    TempDir dir;
    const auto left = dir.write ("Left filters.txt", rewWithBand (50.0)).getFullPathName();
    const auto right = dir.write ("Right filters.txt", rewWithBand (60.0)).getFullPathName();
    const auto rightMeasured = dir.write ("Right measurement.txt", measuredText).getFullPathName();

    // Beside their corrections: the measurement goes to the channel its name names, not to the drop's.
    auto p = makeProcessor();
    auto& c = p->getCorrections();
    EXPECT_EQ (c.loadDropped ({ left, right, rightMeasured }, 0), 3);
    EXPECT_EQ (c.measurement (0).source, nullptr);
    ASSERT_NE (c.measurement (1).source, nullptr);
    EXPECT_TRUE (c.messages().isEmpty()) << c.messages().joinIntoString ("; ");

    // Inside a folder a measurement is one, not a REW file that does not read; ".frd" is a measurement too.
    TempDir room;
    room.write ("Left filters.txt", rewWithBand (50.0));
    room.write ("Left.frd", "20 71 -10\n40 74 -40\n80 69 -90\n");
    room.write ("Right measurement.txt", measuredText);

    auto q = makeProcessor();
    EXPECT_EQ (q->getCorrections().loadDropped ({ room.dir.getFullPathName() }, 1), 3);
    EXPECT_TRUE (q->getCorrections().messages().isEmpty()) << q->getCorrections().messages().joinIntoString ("; ");
    ASSERT_NE (q->getCorrections().measurement (0).source, nullptr);
    EXPECT_EQ (q->getCorrections().measurement (0).source->data.db[1], 74.0);
    ASSERT_NE (q->getCorrections().measurement (1).source, nullptr);
    EXPECT_EQ (q->getCorrections().measurement (1).source->data.db[1], 74.0);
    EXPECT_EQ (Access::slot (*q, 1).eq.size(), 1u) << "a folder's one REW file goes where it was dropped";
}

TEST (Measurements, areSavedWholeFollowedOnDiskAndKeptWhenTheFileGoes)
{
    TempDir dir;
    const auto file = dir.write ("Left.txt", measuredText);
    auto p = makeProcessor();
    ASSERT_TRUE (p->getCorrections().loadMeasurement (file, 0));
    const auto saved = parvelin::test::stateOf (*p);

    // Restored elsewhere with the file gone: shown from the project, marked missing.
    file.deleteFile();
    auto q = makeProcessor();
    q->setStateInformation (saved.getData(), (int) saved.getSize());
    auto m = q->getCorrections().measurement (0);
    ASSERT_NE (m.source, nullptr);
    EXPECT_TRUE (m.missing);
    EXPECT_EQ (m.source->data.db, (std::vector<double> { 71.0, 74.0, 69.0 }));
    EXPECT_TRUE (q->getCorrections().messages().isEmpty());

    // The file comes back changed: the watcher reads it; a version that no longer reads leaves the last one shown.
    parvelin::test::saveLater (file, measuredText.replace ("74.0", "76.5"));
    Access::tick (*q);
    m = q->getCorrections().measurement (0);
    EXPECT_FALSE (m.missing);
    EXPECT_EQ (m.source->data.db[1], 76.5);

    parvelin::test::saveLater (file, "not a measurement");
    Access::tick (*q);
    EXPECT_EQ (q->getCorrections().measurement (0).source->data.db[1], 76.5);
    EXPECT_EQ (q->getCorrections().messages().size(), 1);

    // A damaged saved one is reported and the rest restores.
    auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    ASSERT_NE (xml, nullptr);
    auto* element =
        xml->getChildByName ("REW") != nullptr ? xml->getChildByName ("REW")->getChildByName ("MEASUREMENT") : nullptr;
    ASSERT_NE (element, nullptr) << xml->toString();
    element->deleteAllTextElements();
    element->addTextElement ("20 71\n20 71\n");
    juce::MemoryBlock damaged;
    juce::AudioProcessor::copyXmlToBinary (*xml, damaged);
    auto r = makeProcessor();
    r->setStateInformation (damaged.getData(), (int) damaged.getSize());
    EXPECT_EQ (r->getCorrections().measurement (0).source, nullptr);
    EXPECT_EQ (r->getCorrections().messages().joinIntoString ("|"),
               "The saved measurement of channel 1 is damaged; it was not restored");
}

TEST (Measurements, areSavedAsTheFrameworkWritesTextAndReadBackTheSame)
{
    // Every character a header line may hold: the five the writer escapes, a tab, other controls, non-ASCII text.
    juce::String header ("* Measurement: L&R <\"mic\"> 'A'\t`^\x01\x7f ");
    header += juce::String::fromUTF8 (
        "\xce\x91\xcf\x81\xce\xb9\xcf\x83\xcf\x84\xce\xb5\xcf\x81\xcf\x8c \xe5\xb7\xa6 \xf0\x9f\x8e\xa7\n");

    for (const auto& text : { measuredText, header + measuredText })
    {
        TempDir dir;
        const auto file = dir.write ("Left.txt", text);
        auto p = makeProcessor();
        ASSERT_TRUE (p->getCorrections().loadMeasurement (file, 0));
        const auto saved = parvelin::test::stateOf (*p);

        // The framework's own writing of the same document, byte for byte.
        const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
        ASSERT_NE (xml, nullptr);
        juce::MemoryBlock written;
        juce::AudioProcessor::copyXmlToBinary (*xml, written);
        EXPECT_TRUE (written == saved) << text;

        auto q = makeProcessor();
        q->setStateInformation (saved.getData(), (int) saved.getSize());
        const auto m = q->getCorrections().measurement (0);
        ASSERT_NE (m.source, nullptr) << text;
        EXPECT_EQ (m.source->data.hz, p->getCorrections().measurement (0).source->data.hz);
        EXPECT_TRUE (parvelin::test::stateOf (*q) == saved) << "saved again unchanged";
    }
}
