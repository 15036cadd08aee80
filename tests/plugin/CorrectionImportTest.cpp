#include "ProcessorFixtures.h"
#include "TempFiles.h"

#include "formats/HcorrParser.h"

#include <gtest/gtest.h>

#include <map>

#include <cmath>
#include <complex>

using Access = ParvelinProcessorTestAccess;

using namespace parvelin;
using parvelin::test::editChannel;
using parvelin::test::hcorrText;
using parvelin::test::makeProcessor;
using parvelin::test::putChannel;
using parvelin::test::TempDir;
using Source = ParvelinProcessor::SourceKind;
using HC = parvelin::test::HcorrChannel;

namespace
{
// The band frequencies count up in 5.1 channel order, so channel ch is filled correctly exactly
// when its first band is at 101 + ch; a swap of two channels shows up as a wrong number.
const std::vector<HC> fivePointOne { { "Left", 101 }, { "Right", 102 },         { "Center", 103 },
                                     { "LFE", 104 },  { "Left Surround", 105 }, { "Right Surround", 106 } };

double firstFc (const ParvelinProcessor& p, int channel)
{
    // An empty slot gives 0.0, which no file here uses as a frequency, so a channel that failed to
    // load fails its comparison instead of calling front() on an empty list.
    const auto& eq = Access::slot (p, channel).eq;
    return eq.empty() ? 0.0 : eq.front().fc;
}

/** Moves a file's modification time on, as a save by the companion application would. */
void rewrite (const juce::File& f, const juce::String& text)
{
    f.replaceWithText (text);
    // Must follow the write, which sets a time of its own. Two rewrites in quick succession could
    // otherwise carry the same time and look like an unchanged file.
    f.setLastModificationTime (f.getLastModificationTime() + juce::RelativeTime::seconds (2));
}
} // namespace

TEST (CorrectionImport, fivePointOneFillsByNameWithoutMessages)
{
    TempDir dir;
    const auto f = dir.write ("Room.hcorr", hcorrText (fivePointOne));
    auto p = makeProcessor (juce::AudioChannelSet::create5point1());

    ASSERT_TRUE (p->loadHcorr (f));
    EXPECT_TRUE (Access::messages (*p).isEmpty()) << Access::messages (*p).joinIntoString ("; ");

    for (int ch = 0; ch < 6; ++ch)
    {
        const auto& s = Access::slot (*p, ch);
        EXPECT_EQ (firstFc (*p, ch), 101.0 + ch);
        EXPECT_EQ (s.source, Source::ulvaNamed);
        EXPECT_EQ (s.file, f);
        EXPECT_EQ (s.modTime, f.getLastModificationTime());
        EXPECT_EQ (s.name, fivePointOne[(size_t) ch].name);
        EXPECT_EQ (s.calibratedAt, 1765400000.0);
        // An empty calChannel means the automatic choice; a name here would be a pin made by the
        // user. calChannels lists what the file offers, whichever channel this slot took.
        EXPECT_TRUE (s.calChannel.isEmpty());
        EXPECT_EQ (s.calChannels.size(), 6);
        EXPECT_EQ (p->getCalibrationChannels (ch), s.calChannels);
    }
}

TEST (CorrectionImport, eightFileChannelsOnStereoFillLeftAndRight)
{
    TempDir dir;
    auto channels = fivePointOne;
    // Putting an extra channel in front moves Left to the second place. Filling by position would
    // give L the 99 Hz band, so 101 on L proves that names come first.
    channels.insert (channels.begin(), { "Rear Left", 99 });
    channels.push_back ({ "Rear Right", 107 });
    const auto f = dir.write ("Room.hcorr", hcorrText (channels));
    auto p = makeProcessor();

    ASSERT_TRUE (p->loadHcorr (f));
    EXPECT_TRUE (Access::messages (*p).isEmpty());
    EXPECT_EQ (firstFc (*p, 0), 101.0);
    EXPECT_EQ (firstFc (*p, 1), 102.0);
    EXPECT_FALSE (Access::slot (*p, 2).isLoaded()) << "the other file channels are dropped silently";
}

TEST (CorrectionImport, unnamedChannelsGoByPosition)
{
    TempDir dir;
    const auto f = dir.write ("Mics.hcorr", hcorrText ({ { "Mic 1", 10 }, { "Mic 2", 20 } }));

    auto stereo = makeProcessor();
    ASSERT_TRUE (stereo->loadHcorr (f));
    EXPECT_EQ (firstFc (*stereo, 0), 10.0);
    EXPECT_EQ (firstFc (*stereo, 1), 20.0);
    EXPECT_EQ (Access::messages (*stereo), juce::StringArray ({ "'Mic 1' matched no channel name, loaded on L",
                                                                "'Mic 2' matched no channel name, loaded on R" }));

    // With one output, Mic 1 fills it and Mic 2 is dropped; unlike on stereo, the unmatched name
    // is not reported.
    auto mono = makeProcessor (juce::AudioChannelSet::mono());
    ASSERT_TRUE (mono->loadHcorr (f));
    EXPECT_EQ (firstFc (*mono, 0), 10.0);
    EXPECT_TRUE (Access::messages (*mono).isEmpty());
}

TEST (CorrectionImport, aPinIsKeptWhileItsFileChannelAlsoFillsAnotherByName)
{
    TempDir dir;
    const auto f = dir.write ("Room.hcorr", hcorrText ({ { "Left", 1 }, { "Right", 2 } }));
    auto p = makeProcessor();
    ASSERT_TRUE (p->loadHcorr (f));

    // Pins R to the file's Left: its band moves from 2.0 to 1.0. The file's Right is then used by
    // no channel.
    p->setCalibrationChannel (1, "Left");
    EXPECT_EQ (firstFc (*p, 1), 1.0);
    EXPECT_EQ (p->getCalibrationChannel (1), "Left");

    // A user's load and a watcher's refresh both have to honour the pin, and neither may treat
    // Left as used up by it, or L would lose its match by name.
    for (const bool refresh : { false, true })
    {
        ASSERT_TRUE ((refresh ? p->getCorrections().refreshHcorr (f) : p->loadHcorr (f)));
        EXPECT_EQ (firstFc (*p, 1), 1.0) << "R plays its pin";
        EXPECT_EQ (p->getCalibrationChannel (1), "Left");
        EXPECT_EQ (firstFc (*p, 0), 1.0) << "L gets Left by name";
        EXPECT_TRUE (Access::messages (*p).isEmpty());
    }
}

TEST (CorrectionImport, aPinWhoseNameVanishedReturnsToAutoWithAWarning)
{
    TempDir dir;
    const auto f = dir.write ("Room.hcorr", hcorrText ({ { "Left", 1 }, { "Right", 2 } }));
    auto p = makeProcessor();
    ASSERT_TRUE (p->loadHcorr (f));
    p->setCalibrationChannel (1, "Left");

    // Left disappears and Right stays. R's pin finds nothing, so R falls back to its own name and
    // gets 12; Front L matches no name and goes to L, the channel still without one, giving 11.
    rewrite (f, hcorrText ({ { "Front L", 11 }, { "Right", 12 } }));
    ASSERT_TRUE (p->getCorrections().refreshHcorr (f));

    EXPECT_EQ (firstFc (*p, 1), 12.0) << "R is filled automatically, by name";
    EXPECT_EQ (firstFc (*p, 0), 11.0) << "L takes the left-over file channel by position";
    EXPECT_TRUE (p->getCalibrationChannel (1).isEmpty());
    EXPECT_TRUE (Access::slot (*p, 1).warnings.contains ("Calibration channel 'Left' not in file; using auto"));
    EXPECT_TRUE (Access::messages (*p).isEmpty()) << "a refresh writes no user messages";
    EXPECT_EQ (Access::slot (*p, 0).calChannels, juce::StringArray ({ "Front L", "Right" }));
}

TEST (CorrectionImport, aWatchedFileThatTurnsBadKeepsTheBands)
{
    TempDir dir;
    const auto f = dir.write ("Room.hcorr", hcorrText ({ { "Left", 1 }, { "Right", 2 } }));
    auto p = makeProcessor();
    ASSERT_TRUE (p->loadHcorr (f));

    // Half written: nothing changes, not even the time, so the watcher reads it again.
    const auto before = Access::slot (*p, 0).modTime;
    rewrite (f, R"({"format": "helmora.correction", "vers)");
    EXPECT_FALSE (p->getCorrections().refreshHcorr (f));
    EXPECT_EQ (Access::slot (*p, 0).modTime, before);
    EXPECT_TRUE (Access::slot (*p, 0).warnings.isEmpty());

    // A newer format: the bands stay, the channels say why, the new time is taken.
    rewrite (f, hcorrText ({ { "Left", 5 } }, 2));
    EXPECT_FALSE (p->getCorrections().refreshHcorr (f));
    // Refreshed twice on purpose: the comparison below expects exactly one warning, so a repeated
    // failure must not add the same text again.
    EXPECT_FALSE (p->getCorrections().refreshHcorr (f));

    for (int ch = 0; ch < 2; ++ch)
    {
        EXPECT_EQ (firstFc (*p, ch), 1.0 + ch);
        EXPECT_EQ (Access::slot (*p, ch).warnings,
                   juce::StringArray ({ "Made by a newer Ulvanneth; update PARVELIN" }));
        EXPECT_EQ (Access::slot (*p, ch).modTime, f.getLastModificationTime());
    }

    // An empty channel list.
    rewrite (f, R"({"format": "helmora.correction", "version": 1, "channels": []})");
    EXPECT_FALSE (p->getCorrections().refreshHcorr (f));
    EXPECT_TRUE (Access::slot (*p, 0).warnings.contains ("Correction file has no channels"));
    EXPECT_TRUE (Access::messages (*p).isEmpty());
}

TEST (CorrectionImport, aUsersImportThatFailsSaysWhy)
{
    TempDir dir;
    auto p = makeProcessor();
    p->getCorrections().report ("old");

    struct Case
    {
        juce::String name, text, message;
    };

    const Case cases[] = {
        { "a.hcorr", "not json", "'a.hcorr' is not a readable correction file" },
        { "b.hcorr", R"({"format": "other", "version": 1, "channels": []})",
          "'b.hcorr' is not a Helmora correction file" },
        { "c.hcorr", hcorrText ({ { "L" } }, 2), "'c.hcorr' needs a newer PARVELIN (format version 2)" },
        { "d.hcorr", R"({"format": "helmora.correction", "version": 1, "channels": []})", "'d.hcorr' has no channels" },
    };

    for (const auto& c : cases)
    {
        EXPECT_FALSE (p->loadHcorr (dir.write (c.name, c.text)));
        EXPECT_EQ (Access::messages (*p), juce::StringArray ({ c.message }));
        EXPECT_FALSE (Access::slot (*p, 0).isLoaded());
    }

    EXPECT_FALSE (p->loadHcorr (dir.dir.getChildFile ("missing.hcorr")));
    EXPECT_EQ (Access::messages (*p), juce::StringArray ({ "'missing.hcorr' is not a readable correction file" }));
}

TEST (CorrectionImport, theCurrentCalibrationIsMarkedAsSuch)
{
    TempDir home;
    // Has to be in place before configDir() is asked for its path, so that the path falls inside
    // the temporary folder.
    const parvelin::test::ScopedHome scopedHome (home.dir);
    const auto current = hcorr::configDir().getChildFile ("current.hcorr");
    // An ASSERT rather than an EXPECT: the test must stop here if the path lies outside the
    // temporary home, before the lines below write over a user's real calibration.
    ASSERT_TRUE (current.getFullPathName().startsWith (home.dir.getFullPathName()));
    current.getParentDirectory().createDirectory();
    current.replaceWithText (hcorrText ({ { "Left", 1 }, { "Right", 2 } }));
    // The same contents at another path, so only the file's location can account for the different
    // source kind.
    const auto named = home.write ("elsewhere/current copy.hcorr", current.loadFileAsString());

    auto p = makeProcessor();
    ASSERT_TRUE (p->loadHcorr (current));
    EXPECT_EQ (Access::slot (*p, 0).source, Source::ulvaCurrent);

    ASSERT_TRUE (p->loadHcorr (named));
    EXPECT_EQ (Access::slot (*p, 0).source, Source::ulvaNamed);
}

TEST (CorrectionImport, calibrationChoices)
{
    TempDir dir;
    const auto f = dir.write ("Room.hcorr", hcorrText ({ { "Left", 1 }, { "Right", 2 }, { "Centre", 3 } }));
    auto p = makeProcessor();
    ASSERT_TRUE (p->loadHcorr (f));

    p->setCalibrationChannel (0, "Centre");
    EXPECT_EQ (firstFc (*p, 0), 3.0);
    EXPECT_EQ (p->getCalibrationChannel (0), "Centre");
    EXPECT_EQ (Access::slot (*p, 0).name, "Centre");
    EXPECT_EQ (firstFc (*p, 1), 2.0) << "other channels using the file are not touched";

    p->setCalibrationChannel (0, "Nowhere");
    EXPECT_EQ (Access::messages (*p), juce::StringArray ({ "Calibration channel 'Nowhere' not in file" }));
    EXPECT_EQ (firstFc (*p, 0), 3.0);

    p->setCalibrationChannel (0, {});
    EXPECT_TRUE (p->getCalibrationChannel (0).isEmpty());
    EXPECT_EQ (firstFc (*p, 0), 1.0) << "back to the automatic choice";
    EXPECT_TRUE (Access::messages (*p).isEmpty());

    // A REW slot has no calibration channels; out-of-range channels are clamped by the getters.
    editChannel (*p, 2,
                 [&] (auto& s)
                 {
                     s.source = Source::rew;
                     s.file = f;
                 });
    p->setCalibrationChannel (2, "Left");
    EXPECT_TRUE (Access::slot (*p, 2).eq.empty());
    EXPECT_TRUE (p->getCalibrationChannels (2).isEmpty());

    putChannel (*p, parvelin::maxChannels - 1, Access::slot (*p, 0));
    EXPECT_EQ (p->getCalibrationChannels (parvelin::maxChannels + 4),
               Access::slot (*p, parvelin::maxChannels - 1).calChannels);
    EXPECT_EQ (p->getCalibrationChannels (-3), Access::slot (*p, 0).calChannels);
}

TEST (CorrectionImport, delayTrimPolarityAndPhaseAreHeard)
{
    TempDir dir;
    const juce::String allPasses =
        R"({"type": "allpass", "freqHz": 300, "q": 0.7}, {"type": "allpass1", "freqHz": 90})";
    // Both channels carry the same EQ and phase bands, so these cancel out when Left is compared
    // with Right, leaving only delay, trim and polarity.
    const auto f = dir.write ("Room.hcorr", hcorrText ({ { "Left", 20000, 3.2, -6.0, -1, {}, allPasses },
                                                         { "Right", 20000, 0.0, 0.0, 1, {}, allPasses } }));
    auto p = makeProcessor();
    ASSERT_TRUE (p->loadHcorr (f));

    // The one EQ band sits at 20 kHz with Q 4: below 2 kHz the response is the phase bands, delay, trim and sign.
    const int n = 48000;
    const auto out = parvelin::test::runBlock (*p, 2, n, 1.0f, true);

    // 3.2 ms x 48 samples per ms = 153.6, rounded to 154. The exact zeros also show a delay of
    // whole samples, with no interpolation spreading sound ahead of it.
    for (int i = 0; i < 154; ++i)
        ASSERT_EQ (out.getSample (0, i), 0.0f) << "3.2 ms at 48 kHz is 154 samples";

    // Left is Right delayed by 154 samples, inverted and 6 dB down.
    const double trim = std::pow (10.0, (double) ((float) -6.0 / 20.0f));
    // Right has to sound from its very first sample, otherwise the silence at the start of Left
    // would not measure the delay.
    EXPECT_NE (out.getSample (1, 0), 0.0f);

    for (int i = 0; i + 154 < n; i += 7)
        ASSERT_NEAR (out.getSample (0, i + 154), -trim * out.getSample (1, i), 1.0e-6) << i;

    // One bin of a Fourier transform. The 48000 samples last one second, so a whole number of
    // hertz completes whole cycles and needs no window.
    const auto magnitudeAt = [&] (int channel, double hz)
    {
        std::complex<double> sum;
        for (int i = 0; i < n; ++i)
            sum += (double) out.getSample (channel, i) * std::polar (1.0, -2.0 * 3.141592653589793 * hz * i / 48000.0);
        return std::abs (sum);
    };

    for (double hz : { 50.0, 90.0, 300.0, 1000.0 })
    {
        EXPECT_NEAR (magnitudeAt (1, hz), 1.0, 0.01) << "phase bands keep the magnitude flat at " << hz;
        // Delay and inversion change only the phase, so the trim alone sets the level: 10^(-6/20),
        // about 0.501.
        EXPECT_NEAR (magnitudeAt (0, hz), std::pow (10.0, -6.0 / 20.0), 0.01) << hz;
    }
}

TEST (CorrectionImport, bandsWhoseNumbersAreNotNumbersPlayFlatAndSaySo)
{
    TempDir dir;
    // 1e400 is beyond the range of a double, about 1.8e308, so it cannot be read as a finite
    // number. The three bands put it in the frequency, the gain and the Q in turn.
    const juce::String odd = R"({"type": "peaking", "freqHz": 1e400, "q": 2, "gainDb": -3},
                                {"type": "lowshelf", "freqHz": 100, "q": 0.7, "gainDb": 1e400},
                                {"type": "notch", "freqHz": 60, "q": -1e400})";
    const auto f = dir.write ("Room.hcorr", hcorrText ({ { "Left", 200, 1.0, -2.0, 1, odd }, { "Right", 300 } }));
    auto p = makeProcessor();
    ASSERT_TRUE (p->loadHcorr (f));

    // The ordinary 200 Hz band comes first and the three odd ones follow it. The warnings count
    // from one, so they name bands 2 to 4.
    EXPECT_EQ (Access::slot (*p, 0).eq.size(), 4u) << "the rest of the correction stays";
    EXPECT_EQ (Access::slot (*p, 0).warnings,
               juce::StringArray ({ "EQ band 2 has a value that is not a finite number; it plays flat",
                                    "EQ band 3 has a value that is not a finite number; it plays flat",
                                    "EQ band 4 has a value that is not a finite number; it plays flat" }));

    const auto out = parvelin::test::runBlock (*p, 2, 4096, 1.0f, true);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 4096; ++i)
            ASSERT_TRUE (std::isfinite (out.getSample (ch, i)));

    // Sections count from zero, so 1 to 3 are the bands the warnings call 2 to 4. With b0 at 1 and
    // the other coefficients at 0, a section's output equals its input.
    for (int i = 1; i < 4; ++i)
    {
        const auto s = p->engine.getSection (0, i);
        EXPECT_TRUE (s.b0 == 1.0 && s.b1 == 0.0 && s.b2 == 0.0 && s.a1 == 0.0 && s.a2 == 0.0) << "section " << i;
    }
}

TEST (CorrectionImport, twelveAndSixteenSpeakersLandByNameInAnyOrder)
{
    struct Room
    {
        juce::AudioChannelSet layout;
        std::map<juce::String, juce::String> nameOfLabel; // as users name them, by the framework's label
    };

    const Room rooms[] = {
        { juce::AudioChannelSet::create7point1point4(),
          { { "L", "Front Left" },
            { "R", "Front Right" },
            { "C", "Center" },
            { "LFE", "LFE" },
            { "Lss", "Side Left" },
            { "Rss", "Side Right" },
            { "Lrs", "Rear Left" },
            { "Rrs", "Rear Right" },
            { "Tfl", "Top Front Left" },
            { "Tfr", "Top Front Right" },
            { "Trl", "Top Rear Left" },
            { "Trr", "Top Rear Right" } } },
        { juce::AudioChannelSet::create9point1point6(),
          { { "L", "FL" },
            { "R", "FR" },
            { "C", "FC" },
            { "LFE", "SW" },
            { "Lss", "SL" },
            { "Rss", "SR" },
            { "Lrs", "SBL" },
            { "Rrs", "SBR" },
            { "Wl", "FWL" },
            { "Wr", "FWR" },
            { "Tfl", "TFL" },
            { "Tfr", "TFR" },
            { "Tsl", "TML" },
            { "Tsr", "TMR" },
            { "Trl", "TRL" },
            { "Trr", "TRR" } } },
    };

    for (const auto& room : rooms)
    {
        auto p = makeProcessor (room.layout);
        ASSERT_NE (p, nullptr);
        const int n = p->getNumActiveChannels();
        ASSERT_EQ (n, (int) room.nameOfLabel.size());

        // The file lists them backwards; each carries its place in the layout as its band's frequency.
        std::vector<parvelin::test::HcorrChannel> channels;
        for (int ch = n; ch-- > 0;)
        {
            const auto label = p->getChannelLabel (ch);
            ASSERT_EQ (room.nameOfLabel.count (label), 1u) << label;
            channels.push_back ({ room.nameOfLabel.at (label), 100.0 + (double) ch });
        }

        TempDir dir;
        ASSERT_TRUE (p->loadHcorr (dir.write ("Room.hcorr", hcorrText (channels))));
        EXPECT_TRUE (Access::messages (*p).isEmpty()) << Access::messages (*p).joinIntoString ("; ");

        for (int ch = 0; ch < n; ++ch)
            EXPECT_EQ (firstFc (*p, ch), 100.0 + ch)
                << room.nameOfLabel.at (p->getChannelLabel (ch)) << " on " << p->getChannelLabel (ch);
    }
}
