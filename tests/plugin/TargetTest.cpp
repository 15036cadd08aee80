#include "ProcessorFixtures.h"
#include "TempFiles.h"

#include "formats/RewParser.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace parvelin;
using parvelin::test::makeProcessor;
using parvelin::test::rewWithBand;
using parvelin::test::TempDir;
using Access = ParvelinProcessorTestAccess;

namespace
{
const juce::String houseCurve = "* a house curve\n20 6\n200 2\n2000 0\n20000 -3\n";

/** A room with a mode at 63 Hz and a dip at 180 Hz, on a 1/48-octave grid, as REW exports one. */
juce::String roomText()
{
    juce::String text = "* Measurement data measured by REW V5.20.13\n* Freq(Hz), SPL(dB), Phase(degrees)\n";

    for (double f = 10.0; f < 24000.0; f *= std::pow (2.0, 1.0 / 48.0))
    {
        const double mode = 9.0 / (1.0 + std::pow (std::log2 (f / 63.0) * 6.0, 2.0));
        const double dip = -5.0 / (1.0 + std::pow (std::log2 (f / 180.0) * 5.0, 2.0));
        text << juce::String (f, 4) << ", " << juce::String (75.0 + mode + dip, 3) << ", 0\n";
    }

    return text;
}

} // namespace

TEST (Targets, aDroppedHouseCurveAimsTheRoomOrItsChannelAndEachChoiceIsAStep)
{
    TempDir dir;
    auto p = makeProcessor (juce::AudioChannelSet::create5point1());
    auto& c = p->getCorrections();
    const auto curve = dir.write ("Harman.txt", houseCurve);
    const auto measured = dir.write ("Left.txt", roomText());

    // Told apart by content: the curve aims, the measurement is shown; neither changes what plays.
    const auto playing = Access::lastHash (*p);
    EXPECT_EQ (c.loadDropped ({ curve.getFullPathName(), measured.getFullPathName() }, 1), 2);
    EXPECT_EQ (c.measurement (1).source != nullptr, true);
    ASSERT_NE (c.aim().bus.source, nullptr);
    EXPECT_EQ (c.aim().bus.source->describe(), "Harman.txt");
    EXPECT_DOUBLE_EQ (c.aim().targetFor (4).dbAt (200.0), 2.0);
    EXPECT_EQ (Access::lastHash (*p), playing);

    // Onto a tab, the channel's own; the others keep the room's.
    c.setTarget ("tilt:-1,bass:6@100");
    c.loadDropped ({ curve.getFullPathName() }, 2, true);
    EXPECT_DOUBLE_EQ (c.aim().targetFor (2).dbAt (2000.0), 0.0);
    EXPECT_NEAR (c.aim().targetFor (0).dbAt (2000.0), -1.0, 1.0e-3);
    EXPECT_EQ (c.aim().bus.source->describe(), "tilt -1.0 dB/oct, bass +6 dB below 100 Hz");

    // Undo walks back one choice at a time; what is no house curve is refused and leaves no step.
    const auto steps = c.undoName();
    EXPECT_FALSE (c.loadTarget (dir.write ("bogus.txt", "Filter 1: ON PK Fc 100 Hz Gain -3 dB Q 2\n"), -1));
    EXPECT_EQ (c.undoName(), steps);
    EXPECT_EQ (c.messages().joinIntoString ("|"), "'bogus.txt' holds no target curve (fewer than two lines of "
                                                  "frequency and level); the target stays as it was");
    p->undo();
    EXPECT_EQ (c.aim().channels[2].source, nullptr);
    p->undo();
    EXPECT_EQ (c.aim().bus.source->describe(), "Harman.txt");
    p->redo();
    p->redo();
    EXPECT_NE (c.aim().channels[2].source, nullptr);
    c.useBusTarget (2);
    EXPECT_EQ (c.aim().sourceFor (2), c.aim().bus.source.get());

    // The range is the user's, in bounds.
    c.setFitRange (30.0, 800.0);
    c.setFitRange (800.0, 30.0);
    EXPECT_EQ (c.aim().fromHz, 30.0);
    EXPECT_EQ (c.aim().toHz, 800.0);
}

TEST (Targets, andTheRangeAreSavedWholeFollowedOnDiskAndKeptWhenTheFileGoes)
{
    TempDir dir;
    const auto curve = dir.write ("house.txt", houseCurve);
    auto p = makeProcessor();
    auto& c = p->getCorrections();
    ASSERT_TRUE (c.loadTarget (curve, 1));
    c.setTarget ("tilt:-0.5");
    c.setFitRange (25.0, 1000.0);
    c.setFitLimits (16, 3.0);
    const auto saved = parvelin::test::stateOf (*p);

    curve.deleteFile();
    auto q = makeProcessor();
    q->setStateInformation (saved.getData(), (int) saved.getSize());
    auto aim = q->getCorrections().aim();
    ASSERT_NE (aim.channels[1].source, nullptr);
    EXPECT_TRUE (aim.channels[1].missing);
    EXPECT_DOUBLE_EQ (aim.targetFor (1).dbAt (20.0), 6.0);
    EXPECT_NEAR (aim.targetFor (0).dbAt (4000.0), -1.0, 1.0e-9);
    EXPECT_EQ (aim.fromHz, 25.0);
    EXPECT_EQ (aim.toHz, 1000.0);
    EXPECT_EQ (aim.maxBands, 16);
    EXPECT_EQ (aim.maxBoostDb, 3.0);
    EXPECT_TRUE (q->getCorrections().messages().isEmpty()) << q->getCorrections().messages().joinIntoString ("|");

    // The file comes back changed and is read; one that no longer reads keeps the last curve, said once.
    parvelin::test::saveLater (curve, houseCurve.replace ("200 2", "200 4"));
    Access::tick (*q);
    EXPECT_DOUBLE_EQ (q->getCorrections().aim().targetFor (1).dbAt (200.0), 4.0);
    parvelin::test::saveLater (curve, "nothing of the kind");
    Access::tick (*q);
    Access::tick (*q);
    EXPECT_DOUBLE_EQ (q->getCorrections().aim().targetFor (1).dbAt (200.0), 4.0);
    EXPECT_EQ (q->getCorrections().messages().size(), 1);

    // A damaged saved target is said, and the room aims at flat.
    auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    ASSERT_NE (xml, nullptr);
    auto* aimElement = xml->getChildByName ("REW")->getChildByName ("AIM");
    ASSERT_NE (aimElement, nullptr) << xml->toString();
    aimElement->getChildByName ("TARGET")->setAttribute ("spec", "tilt:banana");
    aimElement->setAttribute ("from", "-5");
    juce::MemoryBlock damaged;
    juce::AudioProcessor::copyXmlToBinary (*xml, damaged);
    auto r = makeProcessor();
    r->setStateInformation (damaged.getData(), (int) damaged.getSize());
    EXPECT_EQ (r->getCorrections().aim().bus.source, nullptr);
    EXPECT_EQ (r->getCorrections().aim().fromHz, 20.0);
    EXPECT_EQ (r->getCorrections().messages().joinIntoString ("|"),
               "The saved target is damaged; the room aims at flat");
}

TEST (Targets, aFitPutsBandsInPlaceOfTheEqBandsKeepsTheRestAndIsOneStepSavedAsAFit)
{
    TempDir dir;
    auto p = makeProcessor (juce::AudioChannelSet::create5point1());
    auto& c = p->getCorrections();
    ASSERT_TRUE (c.loadMeasurement (dir.write ("Left.txt", roomText()), 0));
    ASSERT_TRUE (c.loadMeasurement (dir.write ("Right.txt", roomText()), 1));
    ASSERT_TRUE (c.loadRewFile (dir.write ("Left filters.txt", rewWithBand (1000.0)), 0));

    // Right plays a correction file's delay, gain, polarity and phase band: all of it stays.
    parvelin::test::editChannel (*p, 1,
                                 [] (ParvelinProcessor::ChannelSlot& s)
                                 {
                                     s.source = SourceKind::ulvaNamed;
                                     s.delayMs = 2.0;
                                     s.gainDb = -3.0;
                                     s.polarity = -1;
                                     s.phase = { { FilterType::allPass, 300.0, 0.0, 0.7, true } };
                                     s.eq = { { FilterType::peaking, 90.0, -2.0, 3.0, true } };
                                 });

    const auto before = c.current();
    ParvelinProcessor::FitSettings settings;
    const auto direct = p->fitChannel (1, c.measurement (1).source->data, TargetCurve::flat(), settings);
    ASSERT_GE (direct.bands.size(), 2u);
    EXPECT_LT (direct.after.rmsDb, 0.3 * direct.before.rmsDb);

    for (const auto& b : direct.bands)
    {
        EXPECT_GE (b.fc, settings.fromHz);
        EXPECT_LE (b.fc, settings.toHz);
        EXPECT_LE (b.gain, settings.maxBoostDb);
    }

    ASSERT_TRUE (p->fitInBackground ({ 0, 1, 2 }, settings.smoothing, "fit of every channel to target"));
    EXPECT_EQ (p->fitsUnderWay(), 0);
    EXPECT_EQ (c.undoName(), "fit of every channel to target");

    const auto fitted = c.slot (1);
    EXPECT_TRUE (sameBands (fitted.eq, direct.bands)) << "the same bands as a fit on its own: the command line's";
    EXPECT_EQ (fitted.source, SourceKind::fit);
    EXPECT_EQ (fitted.delayMs, 2.0);
    EXPECT_EQ (fitted.gainDb, -3.0);
    EXPECT_EQ (fitted.polarity, -1);
    EXPECT_EQ (fitted.phase.size(), 1u);
    EXPECT_EQ (c.slot (0).source, SourceKind::fit);
    EXPECT_FALSE (c.slot (2).isLoaded()) << "no measurement, no fit";

    // Exported as REW writes them, they read back to the very bands that play.
    const auto read = rew::parse (rewFilterFile (fitted.eq, "Fitted by PARVELIN"));
    EXPECT_TRUE (read.recognised && read.warnings.empty());
    EXPECT_TRUE (sameBands (read.filters, fitted.eq));

    // Saved and restored as a fit, whole; undone in one step.
    const auto saved = parvelin::test::stateOf (*p);
    auto q = makeProcessor (juce::AudioChannelSet::create5point1());
    q->setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_TRUE (sameSlot (q->getCorrections().slot (1), fitted));
    EXPECT_EQ (Access::lastHash (*q), Access::lastHash (*p));

    p->undo();
    EXPECT_TRUE (c.current()->sameCorrectionsAs (*before));
    EXPECT_FALSE (p->fitInBackground ({ 2, 3 }, settings.smoothing, "fit")) << "nothing to fit";
}
