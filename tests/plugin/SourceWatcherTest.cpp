#include "ProcessorFixtures.h"
#include "TempFiles.h"

#include <gtest/gtest.h>

using namespace parvelin;
using parvelin::test::ChangeCounter;
using parvelin::test::editChannel;
using parvelin::test::makeProcessor;
using parvelin::test::putChannel;
using parvelin::test::rewWithBand;
using parvelin::test::TempDir;
using Access = ParvelinProcessorTestAccess;

namespace
{
// Gives 0.0 for a slot without bands, so a comparison with an expected frequency fails plainly
// instead of reading the front of an empty list.
double firstFc (const ParvelinProcessor& p, int channel)
{
    const auto& eq = Access::slot (p, channel).eq;
    return eq.empty() ? 0.0 : eq.front().fc;
}
} // namespace

TEST (SourceWatcher, quietTicksTouchNothing)
{
    TempDir dir;
    auto p = makeProcessor();
    ASSERT_TRUE (p->loadRewFile (dir.write ("Left.txt", rewWithBand (50.0)), 0));
    ChangeCounter changes (*p);
    // Drops what the load itself read, so that the count below belongs to the three ticks alone.
    Access::takeSourceFileReads (*p);

    for (int i = 0; i < 3; ++i)
        Access::tick (*p);

    EXPECT_EQ (changes.take(), 0);
    EXPECT_EQ (Access::takeSourceFileReads (*p), 0) << "an unchanged file is only looked at, not read";
}

TEST (SourceWatcher, anEditedRewFileIsReloaded)
{
    TempDir dir;
    const auto f = dir.write ("Left.txt", rewWithBand (50.0));
    auto p = makeProcessor();
    ASSERT_TRUE (p->loadRewFile (f, 0));
    const auto generation = Access::generation (*p);
    ChangeCounter changes (*p);

    parvelin::test::saveLater (f, rewWithBand (55.0));
    Access::tick (*p);

    EXPECT_EQ (firstFc (*p, 0), 55.0);
    EXPECT_EQ (Access::slot (*p, 0).modTime, f.getLastModificationTime());
    EXPECT_EQ (Access::generation (*p), generation + 1);
    EXPECT_EQ (changes.take(), 1);
}

TEST (SourceWatcher, touchingAFileKeepsTheGenerationAndSoTheFilterMemory)
{
    TempDir dir;
    const auto f = dir.write ("Left.txt", rewWithBand (50.0));
    auto p = makeProcessor();
    ASSERT_TRUE (p->loadRewFile (f, 0));
    parvelin::test::runBlock (*p, 2, 256, 0.3f);
    const auto memory = p->engine.getSection (0, 0);
    ASSERT_NE (memory.z1, 0.0);
    const auto generation = Access::generation (*p);

    parvelin::test::saveLater (f, f.loadFileAsString());
    Access::tick (*p);
    parvelin::test::runBlock (*p, 2, 0);

    EXPECT_EQ (Access::slot (*p, 0).modTime, f.getLastModificationTime()) << "reloaded";
    EXPECT_EQ (Access::generation (*p), generation);
    EXPECT_EQ (p->engine.getSection (0, 0).z1, memory.z1);
}

TEST (SourceWatcher, aDeletedFileIsMarkedOnceAndReloadedWhenItReturns)
{
    TempDir dir;
    const auto f = dir.write ("Left.txt", rewWithBand (50.0));
    auto p = makeProcessor();
    ASSERT_TRUE (p->loadRewFile (f, 0));
    ChangeCounter changes (*p);

    const auto text = f.loadFileAsString();
    ASSERT_TRUE (f.deleteFile());
    Access::tick (*p);
    EXPECT_TRUE (Access::slot (*p, 0).missing);
    EXPECT_EQ (firstFc (*p, 0), 50.0) << "the slot keeps playing its correction";
    EXPECT_EQ (changes.take(), 1);

    // The file is still gone, but the slot is already marked, so further ticks have nothing new to
    // announce.
    Access::tick (*p);
    Access::tick (*p);
    EXPECT_EQ (changes.take(), 0);

    // Written without save(), so nothing here pushes the time forward: the file's return has to be
    // noticed from the missing mark. If the text did not contain "50.0", the replacement would do
    // nothing and the check for 52.0 would fail.
    f.replaceWithText (text.replace ("50.0", "52.0"));
    Access::tick (*p);
    EXPECT_FALSE (Access::slot (*p, 0).missing);
    EXPECT_EQ (firstFc (*p, 0), 52.0);
    EXPECT_EQ (changes.take(), 1);
}

TEST (SourceWatcher, aFileThatStopsBeingARewFileIsRetriedEveryTickWithOneMessage)
{
    TempDir dir;
    const auto f = dir.write ("Left.txt", rewWithBand (50.0));
    auto p = makeProcessor();
    ASSERT_TRUE (p->loadRewFile (f, 0));
    const auto loadedAt = Access::slot (*p, 0).modTime;
    ChangeCounter changes (*p);

    parvelin::test::saveLater (f, "half a thought");

    for (int i = 0; i < 3; ++i)
    {
        Access::takeSourceFileReads (*p);
        Access::tick (*p);
        EXPECT_EQ (Access::takeSourceFileReads (*p), 1);
        EXPECT_EQ (changes.take(), i == 0 ? 1 : 0) << "announced when the message comes, not at every retry";
    }

    EXPECT_EQ (firstFc (*p, 0), 50.0);
    EXPECT_EQ (Access::slot (*p, 0).modTime, loadedAt);
    EXPECT_EQ (Access::messages (*p), juce::StringArray ({ "L: 'Left.txt' is not a REW filter settings file" }));

    parvelin::test::saveLater (f, rewWithBand (60.0));
    Access::tick (*p);
    EXPECT_EQ (firstFc (*p, 0), 60.0);
    Access::tick (*p);
    EXPECT_EQ (changes.take(), 1);
}

TEST (SourceWatcher, aCorrectionFileFeedingSixChannelsIsReadOncePerTick)
{
    TempDir dir;
    std::vector<parvelin::test::HcorrChannel> room { { "Left", 1 }, { "Right", 2 },         { "Center", 3 },
                                                     { "LFE", 4 },  { "Left Surround", 5 }, { "Right Surround", 6 } };
    const auto f = dir.write ("Room.hcorr", parvelin::test::hcorrText (room));
    auto p = makeProcessor (juce::AudioChannelSet::create5point1());
    ASSERT_TRUE (p->loadHcorr (f));
    ChangeCounter changes (*p);

    for (auto& c : room)
        c.fc += 100.0;

    parvelin::test::saveLater (f, parvelin::test::hcorrText (room));
    Access::takeSourceFileReads (*p);
    Access::tick (*p);

    EXPECT_EQ (Access::takeSourceFileReads (*p), 1);
    EXPECT_EQ (changes.take(), 1);

    for (int ch = 0; ch < 6; ++ch)
    {
        EXPECT_EQ (firstFc (*p, ch), 101.0 + ch);
        EXPECT_EQ (Access::slot (*p, ch).modTime, f.getLastModificationTime());
    }

    // Caught half written: every channel keeps playing, and the next tick reads it again, once.
    parvelin::test::saveLater (f, R"({"format": "helmora.correction", "version": 1, "channels": [{"ind)");

    for (int i = 0; i < 2; ++i)
    {
        Access::tick (*p);
        EXPECT_EQ (Access::takeSourceFileReads (*p), 1);
    }

    EXPECT_EQ (firstFc (*p, 5), 106.0);

    // A deleted correction file marks all six, once.
    ASSERT_TRUE (f.deleteFile());
    changes.take();
    Access::tick (*p);
    Access::tick (*p);
    EXPECT_EQ (changes.take(), 1);

    for (int ch = 0; ch < 6; ++ch)
        EXPECT_TRUE (Access::slot (*p, ch).missing);
}

TEST (SourceWatcher, emptySlotsAreNeverExamined)
{
    auto p = makeProcessor (juce::AudioChannelSet::create7point1());
    editChannel (*p, 3,
                 [&] (auto& s) { s.eq = { parvelin::FilterSpec {} }; }); // bands restored from a project, no file
    ChangeCounter changes (*p);
    Access::tick (*p);
    EXPECT_EQ (changes.take(), 0);
    EXPECT_FALSE (Access::slot (*p, 3).missing);
}

TEST (SourceWatcher, itsOwnTimerReloadsAnEditedFile)
{
    // No hand-driven ticks here: the processor as a host creates it, its watcher running on the message thread.
    TempDir dir;
    const auto f = dir.write ("Left.txt", rewWithBand (50.0));
    auto p = std::make_unique<ParvelinProcessor>();
    p->prepareToPlay (48000.0, 512);
    ASSERT_TRUE (p->loadRewFile (f, 0));

    parvelin::test::saveLater (f, rewWithBand (55.0));

    // The watcher looks once a second; a generous deadline is the failure.
    const auto deadline = juce::Time::getMillisecondCounter() + 10000;
    while (firstFc (*p, 0) != 55.0 && juce::Time::getMillisecondCounter() < deadline)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

    EXPECT_EQ (firstFc (*p, 0), 55.0);
}
