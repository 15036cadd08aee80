#include "ProcessorFixtures.h"
#include "Response.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace parvelin;
using Access = ParvelinProcessorTestAccess;

namespace
{
/** Three channels, each with its own correction: a delay, a band and an inverted polarity. */
std::unique_ptr<ParvelinProcessor> correctedLcr()
{
    auto p = test::makeProcessor (juce::AudioChannelSet::createLCR(), 48000.0, 256);

    for (int ch = 0; ch < 3; ++ch)
    {
        auto slot = Access::slot (*p, ch);
        slot.source = ParvelinProcessor::SourceKind::ulvaNamed;
        slot.eq = { test::band (FilterType::peaking, 100.0 * (ch + 1), -6.0, 2.0) };
        slot.delayMs = 1.0 + ch;
        slot.polarity = ch == 1 ? -1 : 1;
        test::putChannel (*p, ch, slot);
    }

    p->compileAndPublish();
    return p;
}

} // namespace

TEST (ChannelBypass, glidesOneChannelToItsDryInputAndLeavesTheOthersBitIdentical)
{
    auto plain = correctedLcr();
    // The glide is the engage's: a 10 ms pole that lands exactly on its end within a second.
    const auto reference = test::runSines (*plain, 3, 400, 0.07);

    auto p = correctedLcr();
    // The callback gets the block number; the bypass covers blocks 10 to 299.
    const auto bypassed = test::runSines (*p, 3, 400, 0.07,
                                          [&] (int b)
                                          {
                                              if (b == 10)
                                                  p->getCorrections().setBypassed (1, true);
                                              if (b == 300)
                                                  p->getCorrections().setBypassed (1, false);
                                          });

    // The other channels are the same bits.
    for (const int ch : { 0, 2 })
        for (int i = 0; i < reference.getNumSamples(); ++i)
            ASSERT_EQ (bypassed.getSample (ch, i), reference.getSample (ch, i)) << ch << " at " << i;

    // Settled, the bypassed channel is its input exactly; before and long after, the correction.
    for (int i = 200 * 256; i < 300 * 256; ++i)
        ASSERT_EQ (bypassed.getSample (1, i), 0.5f * (float) std::sin (0.07 * i + 1)) << i;

    for (int i = 0; i < 10 * 256; ++i)
        ASSERT_EQ (bypassed.getSample (1, i), reference.getSample (1, i)) << i;

    for (int i = 380 * 256; i < 400 * 256; ++i)
        ASSERT_EQ (bypassed.getSample (1, i), reference.getSample (1, i)) << i;

    // No click: the largest step at each switch is no larger than the bus's engage glide makes of the same signal.
    auto engaged = correctedLcr();
    const auto glide = test::runSines (*engaged, 3, 400, 0.07,
                                       [&] (int b)
                                       {
                                           if (b == 10)
                                               test::setParameter (*engaged, "enabled", 0.0f);
                                           if (b == 300)
                                               test::setParameter (*engaged, "enabled", 1.0f);
                                       });

    // Four blocks are 1024 samples, about 21 ms, which covers the steep start of the glide.
    for (const int at : { 10, 300 })
        EXPECT_LE (test::largestStep (bypassed, at * 256, (at + 4) * 256, 1),
                   test::largestStep (glide, at * 256, (at + 4) * 256, 1) + 1.0e-6f)
            << "block " << at;
}

TEST (ChannelBypass, isSavedWithTheProjectAndAHostileListIsIgnored)
{
    auto p = correctedLcr();
    p->getCorrections().setBypassed (2, true);
    p->getCorrections().setBypassed (0, true);
    juce::MemoryBlock state;
    p->getStateInformation (state);

    auto q = test::makeProcessor (juce::AudioChannelSet::createLCR());
    q->setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (q->getCorrections().bypassBits(), 0b101u);

    auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    ASSERT_NE (xml, nullptr);
    auto* rew = xml->getChildByName ("REW");
    ASSERT_NE (rew, nullptr);
    EXPECT_EQ (rew->getStringAttribute ("bypassed"), "0,2");

    for (const auto* hostile : { "-1,16,99,x,1e3, 1", "" })
    {
        rew->setAttribute ("bypassed", hostile);
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (*xml, block);
        q->setStateInformation (block.getData(), (int) block.getSize());
        EXPECT_EQ (q->getCorrections().bypassBits(), juce::String (hostile).isEmpty() ? 0u : 0b10u) << hostile;
    }
}

TEST (ChannelBypass, aSoloMutesTheOthersWithTheGlideAndIsNeitherSavedNorAParameter)
{
    auto plain = correctedLcr();
    const auto reference = test::runSines (*plain, 3, 400, 0.07);

    auto p = correctedLcr();
    juce::MemoryBlock before;
    p->getStateInformation (before);
    const auto parameters = p->getParameters().size();

    const auto soloed = test::runSines (*p, 3, 400, 0.07,
                                        [&] (int b)
                                        {
                                            if (b == 10)
                                                p->solo (1);
                                            if (b == 300)
                                                p->solo (-1);
                                        });

    // The soloed channel plays the same bits throughout; the others fall silent, and come back as they were.
    for (int i = 0; i < reference.getNumSamples(); ++i)
        ASSERT_EQ (soloed.getSample (1, i), reference.getSample (1, i)) << i;

    for (const int ch : { 0, 2 })
    {
        for (int i = 200 * 256; i < 300 * 256; ++i)
            ASSERT_EQ (soloed.getSample (ch, i), 0.0f) << ch << " at " << i;

        for (int i = 380 * 256; i < 400 * 256; ++i)
            ASSERT_EQ (soloed.getSample (ch, i), reference.getSample (ch, i)) << ch << " at " << i;

        // Without a click: no step larger than the signal's own.
        EXPECT_LE (test::largestStep (soloed, 10 * 256, 14 * 256, ch),
                   test::largestStep (reference, 10 * 256, 14 * 256, ch) + 1.0e-3f);
    }

    // A listening aid: the project and the host's parameters know nothing of it.
    p->solo (2);
    juce::MemoryBlock during;
    p->getStateInformation (during);
    EXPECT_EQ (during, before);
    EXPECT_EQ (p->getParameters().size(), parameters);
    auto q = test::makeProcessor (juce::AudioChannelSet::createLCR());
    q->setStateInformation (during.getData(), (int) during.getSize());
    EXPECT_EQ (q->soloedChannel(), -1);

    // A channel outside the bus soloes nothing.
    p->solo (7);
    EXPECT_EQ (p->soloedChannel(), -1);
}
