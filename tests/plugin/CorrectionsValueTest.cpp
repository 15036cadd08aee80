#include "ProcessorFixtures.h"
#include "TempFiles.h"

#include "plugin/Corrections.h"
#include "plugin/Worker.h"

#include <gtest/gtest.h>

using namespace parvelin;
using parvelin::test::rewWithBand;
using parvelin::test::TempDir;

namespace
{
/** The corrections alone on a 5.1 bus that records every value it is told of, and whether the lock was free then. */
struct Recorded : Corrections::Bus
{
    int numActiveChannels() const override { return 6; }
    juce::String channelLabel (int ch) const override
    {
        return juce::StringArray { "L", "R", "C", "LFE", "Ls", "Rs" }[ch];
    }
    juce::String channelName (int ch) const override
    {
        return juce::StringArray { "Left", "Right", "Centre", "LFE", "Left Surround", "Right Surround" }[ch];
    }

    void correctionsChanged (const CorrectionsValue& now) override
    {
        announced.push_back (now.generation);

        // A listener that reads back must never find the lock held by its announcer, on any thread.
        std::thread reader (
            [this] { lockWasFree = lockWasFree && corrections != nullptr && corrections->current() != nullptr; });
        reader.join();
    }

    std::vector<std::uint64_t> take() { return std::exchange (announced, {}); }

    std::vector<std::uint64_t> announced;
    Corrections* corrections = nullptr;
    bool lockWasFree = true;
};

struct Bench
{
    Bench()
    {
        worker.setInBackground (false);
        bus.corrections = &corrections;
        corrections.prepare (48000.0);
        bus.take();
    }

    ~Bench() { worker.stop(); }

    Recorded bus;
    Worker worker;
    EqCore engine;
    std::atomic<float> amount { 100.0f };
    ProgramCompiler compiler { engine, worker, amount };
    Corrections corrections { bus, compiler, worker };
};
} // namespace

TEST (CorrectionsValue, aValueHeldByAReaderNeverChangesAndEachChangeIsANewGeneration)
{
    TempDir dir;
    Bench b;
    auto& c = b.corrections;

    const auto before = c.current();
    ASSERT_TRUE (c.loadRewFile (dir.write ("Left.txt", rewWithBand (50.0)), 0));
    const auto after = c.current();

    EXPECT_TRUE (before->slots()[0].eq.empty()) << "a held value is never changed";
    ASSERT_EQ (after->slots()[0].eq.size(), 1u);
    EXPECT_GT (after->generation, before->generation);

    // Nothing changed, nothing new: the same value, no announcement.
    b.bus.take();
    c.withdraw ("a message nobody wrote");
    c.setBypassed (3, false);
    EXPECT_EQ (c.current(), after);
    EXPECT_TRUE (b.bus.take().empty());
}

TEST (CorrectionsValue, aUserActionIsAnnouncedOnceWithTheLockFreeAndTheLatestValue)
{
    TempDir dir;
    Bench b;
    auto& c = b.corrections;

    // A drop of REW files, a measurement and a file nothing loads: several transactions, one user action.
    juce::StringArray drop;
    drop.add (dir.write ("Left filters.txt", rewWithBand (50.0)).getFullPathName());
    drop.add (dir.write ("Right filters.txt", rewWithBand (60.0)).getFullPathName());
    drop.add (dir.write ("Notes.pdf", "%PDF").getFullPathName());
    drop.add (dir.write ("Left measurement.txt",
                         "* Freq(Hz), SPL(dB), Phase(degrees)\n20.0, 71.0, -10.0\n40.0, 74.0, -40.0\n")
                  .getFullPathName());

    c.loadDropped (drop, 0);

    const auto announced = b.bus.take();
    ASSERT_EQ (announced.size(), 1u) << "one announcement for the whole drop";
    EXPECT_EQ (announced.front(), c.current()->generation) << "of the value as the action left it";
    EXPECT_TRUE (b.bus.lockWasFree);
    EXPECT_EQ (c.undoName(), "load of 4 files");

    // Its undo is one step back to the empty value, announced once.
    c.undo (0.0f);
    EXPECT_EQ (b.bus.take().size(), 1u);
    EXPECT_FALSE (c.current()->slots()[0].isLoaded());
    EXPECT_EQ (c.current()->playingSet().measurements[0].source, nullptr);
}

TEST (CorrectionsValue, setsAreAnIndexAndAStateRestoresTheWholeValue)
{
    TempDir dir;
    Bench b;
    auto& c = b.corrections;
    ASSERT_TRUE (c.loadRewFile (dir.write ("Left.txt", rewWithBand (50.0)), 0));

    c.playSet (1);
    const auto onB = c.current();
    EXPECT_EQ (onB->playing, 1);
    EXPECT_EQ (onB->sets[0].slots[0].eq.size(), 1u) << "A keeps its place while B plays";
    EXPECT_TRUE (onB->sets[1].isEmpty());

    c.setLevelMatched (true);
    juce::XmlElement rew ("REW");
    std::vector<juce::String> texts;
    c.writeState (rew, texts);

    Bench other;
    other.corrections.applyState (other.corrections.readState (rew));
    const auto restored = other.corrections.current();
    EXPECT_EQ (restored->playing, 1);
    EXPECT_TRUE (restored->levelMatched);
    EXPECT_EQ (restored->sets[0].slots[0].eq.size(), 1u);
    EXPECT_TRUE (restored->sets[1].isEmpty());
    EXPECT_EQ (other.bus.take().size(), 1u);
}
