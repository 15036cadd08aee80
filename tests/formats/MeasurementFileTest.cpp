#include "dsp/FilterModel.h"
#include "formats/MeasurementFile.h"
#include "formats/SourceFile.h"

#include "TestPaths.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace parvelin;

namespace
{
std::string example (const juce::String& relative)
{
    return juce::File (test::paths::examples).getChildFile (relative).loadFileAsString().toStdString();
}
} // namespace

TEST (MeasurementFile, readsTheFormsRewAndSpreadsheetsWrite)
{
    struct Case
    {
        const char* what;
        const char* text;
        bool phase;
    };

    // Each holds 20 Hz at 71.25 dB and 25 Hz at 73.125 dB (and -12.5° / -30.75° with phase).
    const Case cases[] {
        { "REW's comma-separated export",
          "* Measurement data measured by REW V5.20.13\n* Measurement: Left\n* Freq(Hz), SPL(dB), Phase(degrees)\n"
          "20.000000, 71.250, -12.5000\n25.000000, 73.125, -30.7500\n",
          true },
        { "tabs with decimal commas",
          "* Measurement: Left\n* "
          "Freq(Hz)\tSPL(dB)\tPhase(degrees)\n20,000000\t71,250\t-12,5000\r\n25,0\t73,125\t-30,75\r\n",
          true },
        { "blanks with decimal commas", "* Note: Delay 0,1234 ms\n20,0 71,25 -12,5\n25,0 73,125 -30,75\n", true },
        { "semicolons", "Freq;SPL;Phase\n20;71.25;-12.5\n25;73.125;-30.75\n", true },
        { "commas without blanks and no phase", "20,71.25\n25,73.125\n", false },
        { "a header of words and blanks", "Freq(Hz) SPL(dB)\n  20   71.25  \n25\t73.125\n", false },
        { "exponents", "2e1, 7.125e1, -1.25E1\n2.5e+1, 73.125, -3.075e1\n", true },
        { "decimal commas with a comma and a blank between the columns",
          "20,000000, 71,250, -12,5000\n25,000000, 73,125, -30,7500\n", true },
        { "four columns", "20 71.25 -12.5 0.99\n25 73.125 -30.75 0.98\n", true },
        { "a linear export from 0 Hz", "0 74 0\n20 71.25 -12.5\n25 73.125 -30.75\n", true },
    };

    for (const auto& c : cases)
    {
        EXPECT_TRUE (looksLikeMeasurement (c.text)) << c.what;
        const auto r = readMeasurement (c.text);
        ASSERT_TRUE (r.ok()) << c.what << ": " << r.problem;
        const auto& m = r.measurement;
        ASSERT_EQ (m.size(), 2) << c.what;
        EXPECT_DOUBLE_EQ (m.hz[0], 20.0) << c.what;
        EXPECT_DOUBLE_EQ (m.db[1], 73.125) << c.what;
        EXPECT_EQ (m.hasPhase(), c.phase) << c.what;

        if (c.phase)
        {
            EXPECT_DOUBLE_EQ (m.phaseDegrees[1], -30.75) << c.what;
        }
    }

    EXPECT_EQ (readMeasurement (cases[0].text).measurement.name, "Left");

    // The shipped example, and what it is told apart from: a REW filter file, whatever either is called.
    const auto measured = readMeasurement (example ("measurements/Left measurement.txt"));
    ASSERT_TRUE (measured.ok()) << measured.problem;
    EXPECT_GT (measured.measurement.size(), 500);
    EXPECT_FALSE (looksLikeMeasurement (example ("rew-5.1/Left filters.txt")));
}

TEST (MeasurementFile, refusesWhatIsNoMeasurementAndSaysWhere)
{
    const std::pair<const char*, const char*> cases[] {
        { "", "holds no measurement" },
        { "* only comments\n", "holds no measurement" },
        { "20 71\n", "holds no measurement" },
        { "20 71\n20 72\n", "do not rise at line 2" },
        { "20 71\n10 72\n", "do not rise at line 2" },
        { "0 71\n10 72\n", "holds no measurement" },
        { "10 71\n0 72\n", "do not rise at line 2" },
        { "-5 71\n10 72\n", "do not rise at line 1" },
        { "20 71 3\n40 72\n", "rows of 2 numbers at line 2" },
        { "20 71 3 4\n40 72\n", "rows of 2 numbers at line 2" },
        { "1 2 3 4 5 6 7 8 9\n2 2 3 4 5 6 7 8 9\n", "rows of 9 numbers at line 1" },
        { "20\n40\n", "rows of 1 numbers at line 1" },
        { "20 71\n40 1e999\n", "not finite at line 2" },
        { "20 71\n40 nan\n", "not numbers at line 2" },
        { "20 71\n40 72\nthe end\n", "not numbers at line 3" },
        { "20 71\n40 1e99999999999\n", "not numbers at line 2" },
    };

    for (const auto& [text, problem] : cases)
    {
        const auto r = readMeasurement (text);
        EXPECT_FALSE (r.ok()) << text;
        EXPECT_TRUE (r.problem.contains (problem)) << text << " -> " << r.problem;
        EXPECT_EQ (r.measurement.size(), 0);
    }

    // Bytes that are not text (a binary file, a cut-off UTF-8 sequence, a NUL) are refused before any reading.
    std::string noise;
    for (int i = 1; i < 2000; ++i)
        noise += (char) ((i * 7919) % 250 + 1);
    for (const auto& bytes : { noise, std::string ("20 71\n40 72\n* \xe2\x80"), std::string ("20 71\n40 72\0\n", 13) })
    {
        EXPECT_FALSE (looksLikeMeasurement (bytes));
        EXPECT_EQ (readMeasurement (bytes).problem, "is not text (a measurement export is plain text)");
    }
}

TEST (MeasurementFile, smoothingAveragesPowerOverItsBand)
{
    // A flat response with one point 20 dB up, on a 1/100-octave grid (no band edge falls on a point): smoothing
    // spreads its power over the points of the band.
    Measurement m;
    for (int i = 0; i <= 100 * 10; ++i)
    {
        m.hz.push_back (20.0 * std::pow (2.0, i / 100.0));
        m.db.push_back (i == 100 * 5 ? 20.0 : 0.0); // the spike at 640 Hz
    }

    const size_t spike = 100 * 5;
    EXPECT_EQ (m.smoothedDb (0.0), m.db) << "none leaves it";

    // Power is straight between the points: the spike is a triangle of height 99 over two steps of 1/100 octave, its
    // area 99 times a hundredth of an octave, spread over the band of w octaves on top of the flat 1.
    for (const double octaves : { 1.0 / 12.0, 1.0 / 6.0, 1.0 / 3.0 })
    {
        const auto s = m.smoothedDb (octaves);
        EXPECT_NEAR (s[spike], 10.0 * std::log10 (1.0 + 0.99 / octaves), 1.0e-9) << octaves;
        EXPECT_NEAR (s.front(), 0.0, 1.0e-9) << "far from it, flat stays flat";
    }

    // On a 1/48-octave grid a 1/12-octave band's edges fall on points: whether a frequency was rounded a hair up or
    // down no longer takes a point in or out of the band (counting the points inside it moved the result by 0.9 dB).
    Measurement grid;
    for (int i = 0; i <= 48 * 4; ++i)
    {
        grid.hz.push_back (100.0 * std::pow (2.0, i / 48.0));
        grid.db.push_back (i % 2 == 0 ? 6.0 : -6.0);
    }

    for (const double nudge : { 1.0 + 1.0e-9, 1.0 - 1.0e-9 })
    {
        Measurement moved = grid;
        moved.hz[96 - 2] *= nudge;
        moved.hz[96 + 2] *= nudge;
        EXPECT_NEAR (moved.smoothedDb (1.0 / 12.0)[96], grid.smoothedDb (1.0 / 12.0)[96], 1.0e-6) << nudge;
    }

    // The variable width: 1/48 octave up to 100 Hz, 1/6 at 1 kHz, 1/3 from 10 kHz.
    for (const auto& [hz, octaves] :
         { std::pair { 80.0, 1.0 / 48.0 }, std::pair { 1000.0, 1.0 / 6.0 }, std::pair { 12000.0, 1.0 / 3.0 } })
    {
        Measurement at;
        for (int i = -200; i <= 200; ++i)
        {
            at.hz.push_back (hz * std::pow (2.0, i / 96.0));
            at.db.push_back (i == 0 ? 20.0 : 0.0);
        }

        EXPECT_NEAR (at.smoothedDb (0.0, true)[200], at.smoothedDb (octaves)[200], 0.01) << hz;
    }
}

TEST (MeasurementFile, thePredictionIsTheProductSmoothedNotTheSmoothedMeasurementPlusTheCorrection)
{
    // A flat room and a narrow cut: measured after the correction and smoothed over 1/3 octave, the cut's lost power
    // is spread over the band (-8.2 dB at its centre); adding the cut to the smoothed measurement showed its whole
    // depth (-12 dB).
    Measurement flat;
    for (int i = 0; i <= 48 * 10; ++i)
    {
        flat.hz.push_back (20.0 * std::pow (2.0, i / 48.0));
        flat.db.push_back (0.0);
    }

    const auto cut = calculate ({ FilterType::peaking, 1000.0, -12.0, 10.0, true }, 48000.0);
    std::vector<double> hz, db;
    for (int i = 0; i < 3000; ++i)
    {
        hz.push_back (10.0 * std::pow (3000.0, i / 2999.0));
        db.push_back (levelDb (&cut, 1, hz.back(), 48000.0));
    }

    // The band's mean power, summed finely on its own.
    double sum = 0.0;
    const int steps = 20000;
    for (int k = 0; k < steps; ++k)
        sum += std::pow (10.0,
                         levelDb (&cut, 1, 1000.0 * std::pow (2.0, ((k + 0.5) / steps - 0.5) / 3.0), 48000.0) / 10.0);

    const auto at1k = (size_t) (48 * std::log2 (1000.0 / 20.0) + 0.5);
    ASSERT_NEAR (flat.hz[at1k], 1000.0, 10.0);
    const auto predicted = flat.predictedDb (hz, db, 1.0 / 3.0);
    EXPECT_NEAR (predicted[at1k], 10.0 * std::log10 (sum / steps), 0.05);
    EXPECT_GT (predicted[at1k], levelDb (&cut, 1, flat.hz[at1k], 48000.0) + 2.0) << "not the cut's whole depth";
}
