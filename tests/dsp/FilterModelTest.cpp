/*
 * Checks how a filter band becomes biquad coefficients, and how the level of several bands in
 * series is measured. Most tests build a spec with band, pass it through calculate at 48 kHz, and
 * then judge the result by its response in dB and degrees, by comparison with the identity, or by
 * exact comparison of coefficients. The code and name lookups are tested on their own, and the
 * last test feeds designed sections into peakLevelDb. The tests share only the two constants
 * below, so they can run in any order.
 */
#include "Response.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

using namespace parvelin;
using parvelin::test::band;
using parvelin::test::isIdentity;
using parvelin::test::magnitudeDb;
using parvelin::test::phaseDegrees;

namespace
{
constexpr double rate = 48000.0;
// Half of rate, so the two must change together: the cases measured at the top of the spectrum
// rely on it.
constexpr double nyquist = 24000.0;
} // namespace

TEST (FilterDesign, sanityValuesAt48kHz)
{
    struct Case
    {
        FilterType type;
        double gain;
        // Where the response is measured, not where the band sits: the loop below puts each band
        // at 1000 Hz.
        double hz;
        double expectedDb;
    };

    // The low pass is at half power at its corner: 10·log10(0.5) = -3.0103 dB. A shelf reaches
    // half its gain in dB there, so 6 dB reads 3, and its full gain only at the far end of its
    // side. 1.0e-9 Hz stands for DC. The all-passes are measured well away from their corner,
    // because their level must be flat everywhere.
    const Case cases[] = {
        { FilterType::lowPass, 0.0, 1000.0, -3.0103 }, { FilterType::peaking, 6.0, 1000.0, 6.0 },
        { FilterType::peaking, -6.0, 1000.0, -6.0 },   { FilterType::peaking, 6.0, 1.0e-9, 0.0 },
        { FilterType::peaking, 6.0, nyquist, 0.0 },    { FilterType::lowShelf, 6.0, 1.0e-9, 6.0 },
        { FilterType::lowShelf, 6.0, 1000.0, 3.0 },    { FilterType::lowShelf, -6.0, 1000.0, -3.0 },
        { FilterType::highShelf, 6.0, nyquist, 6.0 },  { FilterType::highShelf, 6.0, 1000.0, 3.0 },
        { FilterType::highShelf, -6.0, 1000.0, -3.0 }, { FilterType::allPass, 0.0, 300.0, 0.0 },
        { FilterType::allPass, 0.0, 9000.0, 0.0 },     { FilterType::allPass1, 0.0, 50.0, 0.0 },
        { FilterType::allPass1, 0.0, 15000.0, 0.0 },
    };

    for (const auto& c : cases)
    {
        const auto coeffs = calculate (band (c.type, 1000.0, c.gain), rate);
        EXPECT_NEAR (magnitudeDb (coeffs, c.hz, rate), c.expectedDb, 1.0e-3)
            << codeOf (c.type) << " " << c.gain << " dB at " << c.hz << " Hz";
    }

    // The peaking design hits its gain exactly at fc, and a cut is the exact inverse of the boost.
    EXPECT_NEAR (magnitudeDb (calculate (band (FilterType::peaking, 1000.0, 6.0), rate), 1000.0, rate), 6.0, 1.0e-12);
    EXPECT_NEAR (magnitudeDb (calculate (band (FilterType::peaking, 1000.0, -6.0), rate), 1000.0, rate), -6.0, 1.0e-12);

    // A second-order all-pass has turned the phase by half a circle at its centre. +180 and -180
    // degrees are the same angle and rounding can give either, hence the absolute value. The
    // first-order one turns by a quarter, where the sign is unambiguous.
    EXPECT_NEAR (std::abs (phaseDegrees (calculate (band (FilterType::allPass, 1000.0), rate), 1000.0, rate)), 180.0,
                 1.0e-6);
    EXPECT_NEAR (phaseDegrees (calculate (band (FilterType::allPass1, 1000.0), rate), 1000.0, rate), -90.0, 1.0e-6);
}

TEST (FilterDesign, bandsThatCannotBeDesignedGiveTheIdentity)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();

    // Each pair is a band and the sample rate to design it at, so that a bad rate can be tested
    // with a good band.
    const std::pair<FilterSpec, double> cases[] = {
        { band (FilterType::peaking, 1000.0, 6.0, 1.0, false), rate },
        { band (FilterType::peaking, 0.0, 6.0), rate },
        { band (FilterType::lowPass, -10.0), rate },
        { band (FilterType::peaking, 22800.0, 6.0), rate }, // exactly 0.475 × rate
        { band (FilterType::highShelf, 30000.0, 6.0), rate },
        { band (FilterType::peaking, 1000.0, 6.0), 0.0 },
        { band (FilterType::peaking, nan, 6.0), rate },
        { band (FilterType::peaking, 1000.0, 6.0), nan },
        { band (FilterType::peaking, inf, 6.0), rate },
        { band (FilterType::peaking, 1000.0, inf), rate },
        { band (FilterType::lowShelf, 1000.0, -inf), rate },
        { band (FilterType::peaking, 1000.0, nan), rate },
        { band (FilterType::notch, 1000.0, 0.0, nan), rate },
        { band (FilterType::peaking, 1000.0, 1.0e300), rate }, // designs to non-finite numbers
        { band (static_cast<FilterType> (8), 1000.0, 6.0), rate },
        { band (static_cast<FilterType> (-1), 1000.0, 6.0), rate },
    };

    for (const auto& [spec, sr] : cases)
        EXPECT_TRUE (isIdentity (calculate (spec, sr))) << "type " << (int) spec.type << " fc " << spec.fc << " gain "
                                                        << spec.gain << " q " << spec.q << " rate " << sr;

    // One hertz below the 22800 Hz case above, which pins the limit from both sides: a band at
    // 0.475 of the rate is refused, one just under it is still designed.
    EXPECT_FALSE (isIdentity (calculate (band (FilterType::peaking, 22799.0, 6.0), rate)));
}

TEST (FilterDesign, qIsClampedToItsRange)
{
    // Exact equality is intended: a clamped Q enters the same arithmetic as the limit itself, so
    // even the last bit must agree.
    const auto same = [] (const BiquadCoeffs& a, const BiquadCoeffs& b)
    { return a.b0 == b.b0 && a.b1 == b.b1 && a.b2 == b.b2 && a.a1 == b.a1 && a.a2 == b.a2; };

    for (auto type : { FilterType::peaking, FilterType::lowPass, FilterType::lowShelf, FilterType::allPass })
    {
        // Zero would otherwise be a divisor in the usual biquad formulas. It must design as the
        // lower limit, 0.0001, and not be refused as a NaN Q is.
        EXPECT_TRUE (
            same (calculate (band (type, 500.0, 3.0, 0.0), rate), calculate (band (type, 500.0, 3.0, 0.0001), rate)));
        // The upper limit: a Q of 1000 gives the same filter as 100.
        EXPECT_TRUE (
            same (calculate (band (type, 500.0, 3.0, 1000.0), rate), calculate (band (type, 500.0, 3.0, 100.0), rate)));
        // A negative Q is raised to the lower limit too; its sign is not dropped to give a Q of 5.
        EXPECT_TRUE (
            same (calculate (band (type, 500.0, 3.0, -5.0), rate), calculate (band (type, 500.0, 3.0, 0.0001), rate)));
    }
}

TEST (FilterDesign, gainOnlyMattersForPeakingAndShelves)
{
    // Runs over the numeric values so that a newly added type is covered without editing the test,
    // provided numFilterTypes is kept up to date.
    for (int t = 0; t < numFilterTypes; ++t)
    {
        const auto type = static_cast<FilterType> (t);
        const auto a = calculate (band (type, 700.0, -9.0, 2.0), rate);
        const auto b = calculate (band (type, 700.0, 4.0, 2.0), rate);
        const bool differs = a.b0 != b.b0 || a.b1 != b.b1 || a.b2 != b.b2 || a.a1 != b.a1 || a.a2 != b.a2;
        // Checks both directions: a type reported as gain-bearing must react to -9 against 4 dB,
        // and the others must ignore the gain completely.
        EXPECT_EQ (differs, isGainBearing (type)) << codeOf (type);
    }

    // At 0 dB the numerator equals the denominator, so the section passes its input unchanged
    // although its coefficients are not those of the identity.
    const auto flat = calculate (band (FilterType::peaking, 1000.0, 0.0, 3.0), rate);
    EXPECT_EQ (flat.b0, 1.0);
    EXPECT_EQ (flat.b1, flat.a1);
    EXPECT_EQ (flat.b2, flat.a2);
}

TEST (FilterDesign, codesAndNames)
{
    const struct
    {
        const char* code;
        FilterType type;
        const char* name;
    } table[] = {
        { "LP", FilterType::lowPass, "Low Pass" },   { "HP", FilterType::highPass, "High Pass" },
        { "PK", FilterType::peaking, "Peaking" },    { "NO", FilterType::notch, "Notch" },
        { "LS", FilterType::lowShelf, "Low Shelf" }, { "HS", FilterType::highShelf, "High Shelf" },
        { "AP", FilterType::allPass, "All Pass" },   { "A1", FilterType::allPass1, "All Pass 1st" },
    };

    for (const auto& row : table)
    {
        FilterType t = FilterType::notch;
        EXPECT_TRUE (typeFromCode (std::string_view (row.code), t));
        EXPECT_EQ (t, row.type);
        EXPECT_STREQ (codeOf (row.type), row.code);
        EXPECT_STREQ (listNameOf (row.type), row.name);
    }

    // Wrong case, too short, too long, or with a space inside: a code must match exactly, with no
    // trimming and no prefix match.
    for (const char* refused : { "pk", "a1", "P", "PKX", "LSQ", "", "A 1" })
    {
        FilterType t = FilterType::allPass1;
        EXPECT_FALSE (typeFromCode (std::string_view (refused), t)) << refused;
        EXPECT_EQ (t, FilterType::allPass1) << "the output is untouched on rejection";
    }

    FilterType fromStd = FilterType::peaking;
    EXPECT_TRUE (typeFromCode (std::string ("HS"), fromStd));
    EXPECT_EQ (fromStd, FilterType::highShelf);

    // An out-of-range type is shown as peaking but does not count as gain-bearing, so the fallback
    // is for display only; calculate gives the identity for the same value.
    EXPECT_STREQ (codeOf (static_cast<FilterType> (8)), "PK");
    EXPECT_STREQ (listNameOf (static_cast<FilterType> (8)), "Peaking");
    EXPECT_EQ (isGainBearing (static_cast<FilterType> (8)), false);
}

TEST (FilterDesign, thePeakOfSectionsInSeriesIsFoundBetweenGridPoints)
{
    struct Case
    {
        const char* what;
        std::vector<FilterSpec> bands;
        double expectedDb;
    };

    // Levels in series add in dB, so 3 and 2.5 at the same centre make 5.5. With cuts only, the
    // highest level is the 0 dB the curve returns to away from them. The needle is about 1234.5 /
    // 40 = 31 Hz wide, which a coarse grid can step over.
    const Case cases[] = {
        { "none", {}, 0.0 },
        { "a +6 dB peak at 1 kHz", { band (FilterType::peaking, 1000.0, 6.0, 1.0) }, 6.0 },
        // Off any grid frequency and narrow: only the refinement finds its top.
        { "a +9 dB needle at 1234.5 Hz", { band (FilterType::peaking, 1234.5, 9.0, 40.0) }, 9.0 },
        { "a +4 dB low shelf", { band (FilterType::lowShelf, 100.0, 4.0, 0.7) }, 4.0 },
        { "two overlapping peaks add",
          { band (FilterType::peaking, 1000.0, 3.0, 0.5), band (FilterType::peaking, 1000.0, 2.5, 0.5) },
          5.5 },
        { "cuts only",
          { band (FilterType::peaking, 200.0, -8.0, 2.0), band (FilterType::notch, 50.0, 0.0, 5.0) },
          0.0 },
        { "all-pass sections", { band (FilterType::allPass, 300.0, 0.0, 0.7) }, 0.0 },
    };

    for (const auto& c : cases)
    {
        std::vector<BiquadCoeffs> sections;
        std::vector<double> hz;
        // sections and hz run in parallel: entry i of hz is the centre frequency of section i, so
        // both must be filled in the same order.
        for (const auto& b : c.bands)
        {
            sections.push_back (calculate (b, rate));
            hz.push_back (b.fc);
        }

        // The tolerance is wider than for a single design because the peak is searched for. The
        // "none" case passes a count of zero, and the pointers of empty vectors must not be read.
        EXPECT_NEAR (peakLevelDb (sections.data(), hz.data(), (int) sections.size(), rate), c.expectedDb, 0.005)
            << c.what;
    }
}
