#include "ProcessorFixtures.h"
#include "Response.h"
#include "TempFiles.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace parvelin;
using Access = ParvelinProcessorTestAccess;

namespace
{
/** An LCR processor whose two sets fill each channel's slot as fill (slot, set, channel) says; A plays. */
std::unique_ptr<ParvelinProcessor>
lcrWithSets (const std::function<void (ParvelinProcessor::ChannelSlot&, int, int)>& fill)
{
    auto p = test::makeProcessor (juce::AudioChannelSet::createLCR(), 48000.0, 256);

    for (int set : { 1, 0 })
    {
        p->playSet (set, false);

        for (int ch = 0; ch < 3; ++ch)
        {
            auto slot = Access::slot (*p, ch);
            slot.source = ParvelinProcessor::SourceKind::ulvaNamed;
            fill (slot, set, ch);
            test::putChannel (*p, ch, slot);
        }

        p->compileAndPublish();
    }

    return p;
}

/** Set A: deep cuts and delays; set B: boosts, another delay and an inversion. */
std::unique_ptr<ParvelinProcessor> twoSets()
{
    return lcrWithSets (
        [] (ParvelinProcessor::ChannelSlot& slot, int set, int ch)
        {
            slot.eq = { test::band (FilterType::peaking, 200.0 * (ch + 1), set == 0 ? -12.0 : 9.0, 1.0) };
            slot.delayMs = set == 0 ? 2.0 : 0.5 * ch;
            slot.polarity = set == 1 && ch == 2 ? -1 : 1;
        });
}
} // namespace

TEST (CorrectionSets, switchingIsClickFreeAndLandsOnTheOtherSetExactly)
{
    auto p = twoSets();
    const auto aAlone = test::runSines (*p, 3, 400, 0.05);
    p->reset();
    p->playSet (1, false);
    const auto bAlone = test::runSines (*p, 3, 400, 0.05);

    // Switched between blocks, the processor's own timer driven by hand as the message thread would.
    auto switching = twoSets();
    const auto switched = test::runSines (*switching, 3, 400, 0.05,
                                          [&] (int b)
                                          {
                                              if (b == 100)
                                                  switching->playSet (1);
                                              if (b >= 100)
                                                  Access::switchTick (*switching);
                                          });
    EXPECT_EQ (switching->getCorrections().playingSet(), 1);
    // The largest step around the switch is no larger than what either set plays, or a toggle of "enabled" under
    // either makes of the same signal.
    float bound = std::max (test::largestStep (aAlone, 0, 400 * 256), test::largestStep (bAlone, 0, 400 * 256));

    for (const int set : { 0, 1 })
    {
        auto engaged = twoSets();
        engaged->playSet (set, false);
        const auto toggled = test::runSines (*engaged, 3, 400, 0.05,
                                             [&] (int b)
                                             {
                                                 if (b == 100)
                                                     test::setParameter (*engaged, "enabled", 0.0f);
                                                 if (b == 200)
                                                     test::setParameter (*engaged, "enabled", 1.0f);
                                             });
        bound = std::max (bound, test::largestStep (toggled, 0, 400 * 256));
    }

    EXPECT_LE (test::largestStep (switched, 100 * 256, 400 * 256), bound + 1.0e-6f);

    // Before the switch it played A bit for bit; well after it, what B alone plays.
    for (int ch = 0; ch < 3; ++ch)
    {
        for (int i = 0; i < 100 * 256; ++i)
            ASSERT_EQ (switched.getSample (ch, i), aAlone.getSample (ch, i)) << ch << " at " << i;

        for (int i = 350 * 256; i < 400 * 256; ++i)
            ASSERT_NEAR (switched.getSample (ch, i), bAlone.getSample (ch, i), 1.0e-6f) << ch << " at " << i;
    }
}

TEST (CorrectionSets, copySavingAndUndoKeepBothSetsWhole)
{
    auto p = twoSets();
    const auto bEq = [&] { return p->getCorrections().idleSet().slots[0].eq.front().gain; };
    EXPECT_EQ (bEq(), 9.0);

    // Saved with B playing, reopened it plays B and keeps A.
    p->playSet (1, false);
    juce::MemoryBlock state;
    p->getStateInformation (state);
    auto q = test::makeProcessor (juce::AudioChannelSet::createLCR());
    q->setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (q->getCorrections().playingSet(), 1);
    EXPECT_EQ (q->getCorrections().slot (0).eq.front().gain, 9.0);
    EXPECT_EQ (q->getCorrections().idleSet().slots[0].eq.front().gain, -12.0);
    EXPECT_EQ (q->getCorrections().slot (2).polarity, -1);

    // A state from before sets opens as set A alone.
    auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    auto* rew = xml->getChildByName ("REW");
    rew->removeChildElement (rew->getChildByName ("SET"), true);
    rew->removeAttribute ("playing");
    juce::MemoryBlock old;
    juce::AudioProcessor::copyXmlToBinary (*xml, old);
    q->setStateInformation (old.getData(), (int) old.getSize());
    EXPECT_EQ (q->getCorrections().playingSet(), 0);
    EXPECT_TRUE (q->getCorrections().idleSet().isEmpty());

    // Copy B -> A while B plays: A becomes B; undone, A is back.
    p->getCorrections().copySet (1);
    EXPECT_EQ (p->getCorrections().idleSet().slots[0].eq.front().gain, 9.0);
    EXPECT_EQ (p->getCorrections().undoName(), "copy of B to A");
    p->undo();
    EXPECT_EQ (p->getCorrections().idleSet().slots[0].eq.front().gain, -12.0);
}

TEST (CorrectionSets, levelMatchingTrimsBToTheAverageLevelOfA)
{
    // B is A with every channel 6 dB louder (a trim of +6 dB in a correction file): matched, it plays 6 dB down.
    auto p = lcrWithSets (
        [] (ParvelinProcessor::ChannelSlot& slot, int set, int ch)
        {
            slot.eq = { test::band (FilterType::peaking, 200.0 * (ch + 1), -6.0, 2.0) };
            slot.gainDb = set == 1 ? 6.0 : 0.0;
        });

    // As the engine plays the trim: 6 dB through a single-precision exponent.
    EXPECT_NEAR (p->averageLevelDb (p->getCorrections().slots()) + 6.0,
                 p->averageLevelDb (p->getCorrections().idleSet().slots), 1.0e-6);

    p->getCorrections().setLevelMatched (true);
    EXPECT_EQ (p->setTrimDb(), 0.0f) << "A is the reference";
    p->playSet (1, false);
    EXPECT_NEAR (p->setTrimDb(), -6.0f, 1.0e-4f);

    // The plot and the command line's response show it: the level match plays, so it is part of the correction.
    const auto matched = p->correctionChain (0);
    p->getCorrections().setLevelMatched (false);
    EXPECT_NEAR (20.0 * std::log10 (std::abs (matched.at (1000.0))),
                 20.0 * std::log10 (std::abs (p->correctionChain (0).at (1000.0))) - 6.0, 1.0e-3);
    p->getCorrections().setLevelMatched (true);

    // Saved with the project; what B plays matched is what A plays.
    juce::MemoryBlock state;
    p->getStateInformation (state);
    auto q = test::makeProcessor (juce::AudioChannelSet::createLCR(), 48000.0, 256);
    q->setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_TRUE (q->getCorrections().isLevelMatched());
    EXPECT_NEAR (q->setTrimDb(), -6.0f, 1.0e-4f);

    p->getCorrections().setLevelMatched (false);
    EXPECT_EQ (p->setTrimDb(), 0.0f);
}

TEST (CorrectionSets, aFileThatChangedWhileItsSetWaitedIsReadAtTheSwitch)
{
    test::TempDir dir;
    const auto left = dir.write ("Left filters.txt", test::rewWithBand (120.0, "Left"));
    auto p = test::makeProcessor();
    p->playSet (1, false);
    ASSERT_TRUE (p->loadRewFile (left, 0));
    p->playSet (0, false);

    // Rewritten while A plays: B shows the new band as soon as it plays again.
    const auto before = left.getLastModificationTime();
    left.replaceWithText (test::rewWithBand (480.0, "Left"));
    left.setLastModificationTime (before + juce::RelativeTime::seconds (2));
    p->playSet (1, false);
    EXPECT_EQ (p->getCorrections().slot (0).eq.front().fc, 480.0);
}
