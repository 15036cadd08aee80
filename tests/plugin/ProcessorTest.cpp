#include "ProcessorFixtures.h"
#include "Response.h"

#include <gtest/gtest.h>

#include <limits>

using Access = ParvelinProcessorTestAccess;

using namespace parvelin;
using parvelin::test::band;
using parvelin::test::editChannel;
using parvelin::test::makeProcessor;
using parvelin::test::putChannel;
using parvelin::test::runBlock;
using Slot = ParvelinProcessor::ChannelSlot;
using Source = ParvelinProcessor::SourceKind;

namespace
{
// Gives six EQ bands and one phase band, which become engine sections 0 to 5 and 6. The amount
// test picks sections by these positions, so the order here must not change without changing the
// indices there.
Slot correctionSlot()
{
    Slot s;
    s.source = Source::ulvaNamed;
    s.eq = { band (FilterType::peaking, 100.0, -6.0, 4.0),
             band (FilterType::lowPass, 8000.0),
             band (FilterType::highPass, 30.0),
             band (FilterType::notch, 60.0, 0.0, 10.0),
             band (FilterType::lowShelf, 200.0, 3.0),
             band (FilterType::allPass, 500.0) };
    s.phase = { band (FilterType::allPass1, 300.0) };
    s.delayMs = 3.2;
    s.gainDb = -1.5;
    s.polarity = -1;
    return s;
}

// Leaves out the filter memory, which moves with the audio, so sections can be compared even when
// blocks were run in between.
bool sameCoefficients (const Biquad& a, const Biquad& b)
{
    return a.b0 == b.b0 && a.b1 == b.b1 && a.b2 == b.b2 && a.a1 == b.a1 && a.a2 == b.a2;
}
} // namespace

TEST (Processor, identityAndHostContract)
{
    ParvelinProcessor p;
    EXPECT_EQ (p.getName(), "PARVELIN");
    EXPECT_EQ (p.getTailLengthSeconds(), 0.1);
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_TRUE (p.hasEditor());
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getProgramName (0), "Default");
    EXPECT_EQ (p.getTotalNumInputChannels(), 2);
    EXPECT_EQ (p.getTotalNumOutputChannels(), 2);
    EXPECT_EQ (p.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");

    auto* output = p.parameters.getParameter ("output");
    auto* amount = p.parameters.getParameter ("amount");
    auto* enabled = p.parameters.getParameter ("enabled");
    ASSERT_TRUE (output != nullptr && amount != nullptr && enabled != nullptr);
    EXPECT_EQ (output->getName (32), "Output");
    EXPECT_EQ (amount->getName (32), "Amount");
    EXPECT_EQ (enabled->getName (32), "Enable");
    // Decibels keep their decimal even at zero, while a whole percentage drops it; 50.5 further
    // down shows that a fraction is still displayed.
    EXPECT_EQ (output->getCurrentValueAsText(), "0.0 dB");
    EXPECT_EQ (amount->getCurrentValueAsText(), "100 %");
    EXPECT_EQ (output->getText (output->convertTo0to1 (-12.3f), 0), "-12.3 dB");
    EXPECT_EQ (amount->getText (amount->convertTo0to1 (50.5f), 0), "50.5 %");
    // The text is read with its unit and turned into the 0 to 1 range and back in float, hence the
    // small tolerance.
    EXPECT_NEAR (output->convertFrom0to1 (output->getValueForText ("6.5 dB")), 6.5f, 1.0e-5f);
    EXPECT_NEAR (amount->convertFrom0to1 (amount->getValueForText ("25 %")), 25.0f, 1.0e-5f);
    EXPECT_EQ (enabled->getValue(), 1.0f);
}

TEST (Processor, acceptsMatchingLayoutsOfOneToEightChannels)
{
    ParvelinProcessor p;
    using Set = juce::AudioChannelSet;

    const auto layout = [] (const Set& in, const Set& out)
    {
        juce::AudioProcessor::BusesLayout l;
        l.inputBuses.add (in);
        l.outputBuses.add (out);
        return l;
    };

    for (const auto& set : { Set::mono(), Set::stereo(), Set::createLCR(), Set::create5point1(), Set::create7point1(),
                             Set::discreteChannels (3), Set::discreteChannels (8) })
        EXPECT_TRUE (p.checkBusesLayoutSupported (layout (set, set))) << set.getDescription();

    // Refused are different layouts for input and output, a disabled bus, and more than eight
    // channels: nine discrete ones, and 7.1.2 with its ten.
    EXPECT_FALSE (p.checkBusesLayoutSupported (layout (Set::create7point1(), Set::stereo())));
    EXPECT_FALSE (p.checkBusesLayoutSupported (layout (Set::stereo(), Set::disabled())));
    EXPECT_FALSE (p.checkBusesLayoutSupported (layout (Set::disabled(), Set::disabled())));
    EXPECT_FALSE (p.checkBusesLayoutSupported (layout (Set::discreteChannels (9), Set::discreteChannels (9))));
    EXPECT_FALSE (p.checkBusesLayoutSupported (layout (Set::create7point1point2(), Set::create7point1point2())));
}

TEST (Processor, immersiveTakesSixteenChannelsAndTheOthersPlayTheFirstEightOfItsStateKeepingTheRest)
{
    using Set = juce::AudioChannelSet;
    ParvelinProcessor immersive (Set::create7point1point4(), "PARVELIN Immersive", false, 16);
    ParvelinProcessor eight (Set::create7point1(), "PARVELIN Surround", true);

    const auto layout = [] (const Set& in, const Set& out)
    {
        juce::AudioProcessor::BusesLayout l;
        l.inputBuses.add (in);
        l.outputBuses.add (out);
        return l;
    };

    for (const auto& set : { Set::mono(), Set::create7point1(), Set::create7point1point4(), Set::create9point1point6(),
                             Set::discreteChannels (16) })
        EXPECT_TRUE (immersive.checkBusesLayoutSupported (layout (set, set))) << set.getDescription();

    EXPECT_FALSE (
        immersive.checkBusesLayoutSupported (layout (Set::discreteChannels (17), Set::discreteChannels (17))));
    EXPECT_FALSE (
        immersive.checkBusesLayoutSupported (layout (Set::create9point1point6(), Set::create7point1point4())));
    EXPECT_EQ (immersive.getTotalNumOutputChannels(), 12) << "7.1.4 by default";
    EXPECT_FALSE (eight.checkBusesLayoutSupported (layout (Set::create7point1point4(), Set::create7point1point4())));

    // A 9.1.6 project with a band on every channel.
    auto wide = makeProcessor (Set::create9point1point6());
    ASSERT_NE (wide, nullptr);

    for (int ch = 0; ch < 16; ++ch)
        editChannel (*wide, ch, [&] (auto& s) { s.eq = { band (FilterType::peaking, 60.0 * (ch + 1), -6.0, 2.0) }; });

    wide->compileAndPublish();
    juce::MemoryBlock state;
    wide->getStateInformation (state);

    auto narrow = makeProcessor (Set::create7point1());
    narrow->setStateInformation (state.getData(), (int) state.getSize());
    ASSERT_EQ (Access::messages (*narrow).size(), 1);
    EXPECT_TRUE (Access::messages (*narrow)[0].contains ("8 channels past the 8")) << Access::messages (*narrow)[0];

    // The first eight play as the immersive plug-in plays them; the rest stay in the project.
    const auto wideOut = test::runBlock (*wide, 16, 256, 0.0f, true);
    const auto narrowOut = test::runBlock (*narrow, 8, 256, 0.0f, true);

    for (int ch = 0; ch < 8; ++ch)
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ (narrowOut.getSample (ch, i), wideOut.getSample (ch, i)) << ch << " " << i;

    juce::MemoryBlock again;
    narrow->getStateInformation (again);
    auto reopened = makeProcessor (Set::create9point1point6());
    reopened->setStateInformation (again.getData(), (int) again.getSize());
    EXPECT_TRUE (reopened->getCorrections().slot (15).isLoaded());
    EXPECT_TRUE (Access::messages (*reopened).isEmpty());

    // And an eight-channel project plays in PARVELIN Immersive as it played, and is saved again unchanged.
    auto surround = makeProcessor (Set::create7point1());

    for (int ch = 0; ch < 8; ++ch)
        editChannel (*surround, ch,
                     [&] (auto& s)
                     {
                         s.source = SourceKind::rew;
                         s.eq = { band (FilterType::peaking, 80.0 * (ch + 1), 4.0, 3.0) };
                     });

    surround->compileAndPublish();
    juce::MemoryBlock old;
    surround->getStateInformation (old);
    auto inImmersive = makeProcessor (Set::create7point1(), 48000.0, 512, true);
    inImmersive->setStateInformation (old.getData(), (int) old.getSize());
    EXPECT_TRUE (Access::messages (*inImmersive).isEmpty());

    const auto before = test::runBlock (*surround, 8, 256, 0.0f, true);
    const auto after = test::runBlock (*inImmersive, 8, 256, 0.0f, true);

    for (int ch = 0; ch < 8; ++ch)
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ (after.getSample (ch, i), before.getSample (ch, i)) << ch << " " << i;

    juce::MemoryBlock saved;
    inImmersive->getStateInformation (saved);
    const auto text = [] (const juce::MemoryBlock& b)
    { return juce::AudioProcessor::getXmlFromBinary (b.getData(), (int) b.getSize())->toString(); };
    EXPECT_EQ (text (saved), text (old)) << "saved again as it was";
}

TEST (Processor, channelLabelsAndNamesFollowTheOutputLayout)
{
    auto p = makeProcessor (juce::AudioChannelSet::create5point1());
    ASSERT_NE (p, nullptr);
    EXPECT_EQ (p->getNumActiveChannels(), 6);

    const char* labels[] = { "L", "R", "C", "LFE", "Ls", "Rs" };
    const char* names[] = { "Left", "Right", "Centre", "LFE", "Left Surround", "Right Surround" };

    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ (p->getChannelLabel (i), labels[i]);
        EXPECT_EQ (p->getChannelName (i), names[i]);
    }

    // An index outside the layout falls back to its number counted from one, so 6 gives "7" and -1
    // gives "0" without reading past the layout.
    EXPECT_EQ (p->getChannelLabel (6), "7");
    EXPECT_EQ (p->getChannelLabel (-1), "0");
    EXPECT_EQ (p->getChannelName (6), "Channel 7");

    auto discrete = makeProcessor (juce::AudioChannelSet::discreteChannels (3));
    EXPECT_EQ (discrete->getChannelLabel (2), "3");
    EXPECT_EQ (discrete->getChannelName (2), "Discrete 3");
}

TEST (Processor, amountScalesOnlyGainBearingBandsAndKeepsFilterMemory)
{
    auto p = makeProcessor (juce::AudioChannelSet::mono());
    putChannel (*p, 0, correctionSlot());
    p->compileAndPublish();

    const auto noise = runBlock (*p, 1, 256, 0.25f);
    const auto generation = p->engine.getAppliedGeneration();
    std::vector<Biquad> before;

    for (int i = 0; i < 7; ++i)
        before.push_back (p->engine.getSection (0, i));

    parvelin::test::setParameter (*p, "amount", 0.0f);
    ParvelinProcessorTestAccess::runAsyncUpdate (*p);
    runBlock (*p, 1, 0);

    EXPECT_EQ (p->engine.getAppliedGeneration(), generation) << "an amount change is a retuning";

    for (int i : { 0, 4 }) // peaking and low shelf: flat now
    {
        const auto s = p->engine.getSection (0, i);
        EXPECT_FALSE (sameCoefficients (s, before[(size_t) i]));
        EXPECT_NEAR (test::magnitudeDb ({ s.b0, s.b1, s.b2, s.a1, s.a2 }, 100.0, 48000.0), 0.0, 1.0e-5);
        EXPECT_EQ (s.z1, before[(size_t) i].z1) << "filter memory kept";
    }

    for (int i : { 1, 2, 3, 5, 6 }) // LP, HP, notch, all-pass and the phase band are untouched
        EXPECT_TRUE (sameCoefficients (p->engine.getSection (0, i), before[(size_t) i])) << "section " << i;

    EXPECT_EQ (p->engine.getDelaySamples (0), 154); // 3.2 ms at 48 kHz

    const auto scaled = p->scaledSpec (0);
    EXPECT_EQ (scaled[0].gain, 0.0);
    EXPECT_EQ (scaled[1].gain, Access::slot (*p, 0).eq[1].gain);
}

TEST (Processor, rewSlotsPlayNoDelayGainOrPolarity)
{
    auto p = makeProcessor (juce::AudioChannelSet::mono());
    auto slot = correctionSlot();
    slot.source = Source::rew;
    slot.eq.clear();
    putChannel (*p, 0, slot);
    p->compileAndPublish();

    const auto out = runBlock (*p, 1, 300, 1.0f, true);
    EXPECT_EQ (out.getSample (0, 0), 1.0f);

    for (int i = 1; i < 300; ++i)
        ASSERT_EQ (out.getSample (0, i), 0.0f);
}

TEST (Processor, delayPolarityAndTrimOfACorrectionAreHeard)
{
    // 3.2 ms is 153.6 samples at 48 kHz and 307.2 at 96 kHz: the impulse lands on the nearest whole sample.
    for (const auto& [rate, at] : { std::pair { 48000.0, 154 }, std::pair { 96000.0, 307 } })
    {
        auto p = makeProcessor (juce::AudioChannelSet::mono(), rate);
        Slot s;
        s.source = Source::ulvaCurrent;
        s.delayMs = 3.2;
        s.gainDb = -6.0;
        s.polarity = -1;
        putChannel (*p, 0, s);
        p->compileAndPublish();

        const auto out = runBlock (*p, 1, 400, 1.0f, true);
        const float expected = (float) (std::pow (10.0, (double) ((float) -6.0 / 20.0f)) * -1.0);

        for (int i = 0; i < 400; ++i)
            ASSERT_EQ (out.getSample (0, i), i == at ? expected : 0.0f) << rate << " Hz, sample " << i;
    }
}

TEST (Processor, compilesAtMostThirtyTwoEqBandsAndSixteenPhaseBands)
{
    auto p = makeProcessor();
    Slot s;
    s.source = Source::ulvaNamed;

    for (int i = 0; i < 40; ++i)
        s.eq.push_back (band (FilterType::peaking, 100.0 + i * 10.0, -3.0, 2.0));
    for (int i = 0; i < 20; ++i)
        s.phase.push_back (band (FilterType::allPass, 100.0 + i * 10.0));

    putChannel (*p, 1, s);
    p->compileAndPublish();
    runBlock (*p, 2, 1);

    const auto last = p->engine.getSection (1, 47);
    const auto expected = calculate (s.phase[15], 48000.0);
    EXPECT_EQ (last.b0, (double) (float) expected.b0);

    // Bands past the limit are not hashed: changing them keeps the generation.
    const auto generation = Access::generation (*p);
    editChannel (*p, 1,
                 [&] (auto& edited)
                 {
                     edited.eq[35].fc = 5000.0;
                     edited.phase[18].fc = 5000.0;
                 });
    p->compileAndPublish();
    EXPECT_EQ (Access::generation (*p), generation);
}

TEST (Processor, generationFollowsTheBandLayoutNotTheGains)
{
    auto p = makeProcessor();
    Slot s;
    s.source = Source::rew;
    s.eq = { band (FilterType::peaking, 63.0, -5.0, 4.0), band (FilterType::lowShelf, 120.0, 2.0) };
    putChannel (*p, 0, s);
    p->compileAndPublish();
    const auto g0 = Access::generation (*p);

    putChannel (*p, 0, s); // the same file loaded again
    p->compileAndPublish();
    EXPECT_EQ (Access::generation (*p), g0);

    editChannel (*p, 0,
                 [&] (auto& edited)
                 {
                     edited.eq[0].gain = -8.0; // gains and enabled flags are not part of the layout
                     edited.eq[1].enabled = false;
                 });
    p->compileAndPublish();
    EXPECT_EQ (Access::generation (*p), g0);

    editChannel (*p, 0, [&] (auto& edited) { edited.eq[0].fc = 64.0; });
    p->compileAndPublish();
    EXPECT_EQ (Access::generation (*p), g0 + 1);

    editChannel (*p, 3,
                 [&] (auto& edited)
                 {
                     edited.source = Source::ulvaNamed; // polarity and gain of another channel count too
                     edited.polarity = -1;
                 });
    p->compileAndPublish();
    EXPECT_EQ (Access::generation (*p), g0 + 2);

    p->prepareToPlay (44100.0, 512); // a new rate is always a new generation
    EXPECT_EQ (Access::generation (*p), g0 + 3);
}

TEST (Processor, nothingIsCompiledBeforePreparation)
{
    ParvelinProcessor p;
    editChannel (p, 0, [&] (auto& edited) { edited.eq = { band (FilterType::peaking, 63.0, -5.0, 4.0) }; });
    p.compileAndPublish();
    EXPECT_EQ (Access::generation (p), 0);
    EXPECT_EQ (Access::lastHash (p), 0u);
}

TEST (Processor, metersHoldPeaksAndClipBitsLatch)
{
    auto p = makeProcessor();
    editChannel (*p, 1,
                 [&] (auto& edited)
                 {
                     edited.source = Source::ulvaNamed;
                     edited.gainDb = 6.0; // channel 1 doubles: 0.6 in becomes 1.2 out
                 });
    p->compileAndPublish();

    runBlock (*p, 2, 64, 0.6f);
    EXPECT_FLOAT_EQ (p->inputPeak[0].load(), 0.6f);
    EXPECT_FLOAT_EQ (p->outputPeak[0].load(), 0.6f);
    EXPECT_NEAR (p->outputPeak[1].load(), 1.197f, 0.001f);
    EXPECT_EQ (p->clipBits.load(), 2u);

    // Peaks only rise; the editor takes them with an exchange.
    runBlock (*p, 2, 64, 0.1f);
    EXPECT_FLOAT_EQ (p->inputPeak[0].exchange (0.0f), 0.6f);
    p->clipBits.store (0);

    runBlock (*p, 2, 64, 0.5f);
    EXPECT_EQ (p->clipBits.load(), 0u) << "0.998 out is no clip";

    runBlock (*p, 2, 64, 1.0f);
    EXPECT_EQ (p->clipBits.load(), 3u) << "exactly 1.0 out is a clip";

    // A sample that is no number meters as a clip on its channel, with a finite peak, and plays as silence.
    for (const float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        p->clipBits.store (0);
        p->inputPeak[0].store (0.0f);
        juce::AudioBuffer<float> buffer (2, 64);
        buffer.clear();
        buffer.setSample (0, 10, bad);
        juce::MidiBuffer midi;
        p->processBlock (buffer, midi);
        EXPECT_EQ (p->clipBits.load(), 1u);
        EXPECT_EQ (p->inputPeak[0].load(), 1.0f);
        EXPECT_EQ (buffer.getMagnitude (0, 0, 64), 0.0f);
    }
}

TEST (Processor, emptySlotsPassAudioUnchangedAndMidiIsUntouched)
{
    auto p = makeProcessor (juce::AudioChannelSet::create7point1());
    juce::AudioBuffer<float> buffer (8, 333);

    // Each channel gets its own frequency, so swapped channels would be noticed as well as altered
    // samples.
    for (int ch = 0; ch < 8; ++ch)
        for (int i = 0; i < 333; ++i)
            buffer.setSample (ch, i, std::sin ((float) (i * (ch + 1)) * 0.01f));

    // processBlock works in place, so the input has to be copied before the call.
    juce::AudioBuffer<float> copy (buffer);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), 3);
    p->processBlock (buffer, midi);

    for (int ch = 0; ch < 8; ++ch)
        for (int i = 0; i < 333; ++i)
            ASSERT_EQ (buffer.getSample (ch, i), copy.getSample (ch, i));

    EXPECT_EQ (midi.getNumEvents(), 1);
}

TEST (Processor, channelsPastTheLayoutPlaySilence)
{
    // A player whose device is wider than the layout hands over more channels than the processor plays.
    auto p = makeProcessor (juce::AudioChannelSet::stereo());
    juce::AudioBuffer<float> buffer (4, 64);

    // The extra channels also start at 0.5, so silence on them must have been written by the
    // processor and was not there before.
    for (int ch = 0; ch < 4; ++ch)
        for (int i = 0; i < 64; ++i)
            buffer.setSample (ch, i, 0.5f);

    juce::MidiBuffer midi;
    p->processBlock (buffer, midi);

    EXPECT_EQ (buffer.getMagnitude (0, 0, 64), 0.5f);
    EXPECT_EQ (buffer.getMagnitude (1, 0, 64), 0.5f);
    EXPECT_EQ (buffer.getMagnitude (2, 0, 64), 0.0f);
    EXPECT_EQ (buffer.getMagnitude (3, 0, 64), 0.0f);
}

TEST (Processor, preparationStartsSettledAtTheCurrentEngageAndTrim)
{
    // A project restored as disengaged must not leak 10 ms of processed audio when playback starts.
    auto p = std::make_unique<ParvelinProcessor>();
    parvelin::test::setParameter (*p, "enabled", 0.0f);
    parvelin::test::setParameter (*p, "output", -12.0f);
    p->prepareToPlay (48000.0, 64);
    editChannel (*p, 0,
                 [&] (auto& edited)
                 {
                     edited.source = Source::ulvaNamed;
                     edited.polarity = -1;
                 });
    p->compileAndPublish();

    const auto out = runBlock (*p, 2, 64, 0.5f);

    for (int i = 0; i < 64; ++i)
        ASSERT_EQ (out.getSample (0, i), 0.5f) << i;
}

TEST (Processor, aPreparationNoAudioRunsAtPassesAudioThroughUntilASaneOne)
{
    auto p = makeProcessor();
    putChannel (*p, 0, correctionSlot());
    p->compileAndPublish();
    const auto corrected = runBlock (*p, 2, 64, 0.5f);
    ASSERT_NE (corrected.getSample (0, 63), 0.5f);

    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    const std::pair<double, int> insane[] = {
        { -48000.0, 512 }, { nan, 512 },   { inf, 512 },    { 0.0, 512 },
        { 2.0e6, 512 },    { 48000.0, 0 }, { 48000.0, -1 }, { 48000.0, 1 << 24 }
    };

    for (const auto& [rate, block] : insane)
    {
        SCOPED_TRACE (std::to_string (rate) + " Hz, " + std::to_string (block));
        EXPECT_NO_THROW (p->prepareToPlay (rate, block));

        const auto out = runBlock (*p, 2, 64, 0.5f);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 64; ++i)
                ASSERT_EQ (out.getSample (ch, i), 0.5f);

        p->prepareToPlay (48000.0, 64);
        const auto again = runBlock (*p, 2, 64, 0.5f);
        EXPECT_EQ (again.getSample (0, 63), corrected.getSample (0, 63)) << "recovers on the next sane preparation";
    }
}
