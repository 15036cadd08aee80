// The look and the three display widgets, rendered offscreen and checked by their pixels. Every picture is also
// written to the build folder (test-pictures/) for a person to look at.

#include "Pictures.h"

#include "editor/ParvelinEditor.h"
#include "editor/PlotAxes.h"
#include "look/Fonts.h"
#include "look/HelmoraLookAndFeel.h"
#include "look/Palette.h"

#include <BinaryData.h>
#include <gtest/gtest.h>

using namespace parvelin;
using parvelin::test::isNear;
using parvelin::test::render;
using Row = ParvelinEditor::FilterList::Row;
using Slot = ParvelinProcessor::ChannelSlot;

namespace
{
// The match is by rough channel ranges, so accent pixels slightly blended with their ground still
// count. Alpha is not looked at, so a faint pixel of the same hue counts as well.
bool isAccent (juce::Colour c)
{
    return c.getRed() > 200 && c.getGreen() > 150 && c.getBlue() < 90;
}

/** The topmost row of each column whose pixel is the accent, or -1. */
std::vector<int> topAccentRows (const juce::Image& img)
{
    // A column without accent keeps -1, so callers must test for it before using the entry as a
    // row.
    std::vector<int> tops ((size_t) img.getWidth(), -1);

    // Each column is read downwards, so the first hit is the topmost; the break leaves only that
    // column's scan.
    for (int x = 0; x < img.getWidth(); ++x)
        for (int y = 0; y < img.getHeight(); ++y)
            if (isAccent (img.getPixelAt (x, y)))
            {
                tops[(size_t) x] = y;
                break;
            }

    return tops;
}

/** A curve with these bands, designed and coloured as the editor does. */
std::unique_ptr<ResponseCurve> curveWith (std::vector<FilterSpec> specs, bool engaged = true)
{
    auto curve = std::make_unique<ResponseCurve>();
    int k = 0;

    // The colour index advances for disabled bands too, so a band's colour follows its place in
    // the list. The fixed rate of 48000 Hz is what later numbers rest on, such as the 22800 Hz
    // limit.
    for (const auto& s : specs)
        curve->bands.push_back ({ calculate (s, 48000.0), Helmora::bandColour (k++, engaged) });

    // The flag takes effect in two places: the band colours above were computed with it, and the
    // curve reads this field itself. Both must be given the same value, or the picture mixes the
    // two looks.
    curve->engaged = engaged;
    return curve;
}

// The fields are filled by position, so the parameter order must follow FilterSpec's. To give a Q,
// the caller must also spell out the gain, even as 0 for types that have none.
FilterSpec band (FilterType t, double fc, double gain = 0.0, double q = 1.0, bool enabled = true)
{
    return { t, fc, gain, q, enabled };
}
} // namespace

TEST (Look, embeddedFontsAndResources)
{
    EXPECT_EQ (Helmora::ui (13.0f).getTypefaceName(), "Inter");
    EXPECT_EQ (Helmora::ui (13.0f).getTypefaceStyle(), "Regular");
    EXPECT_EQ (Helmora::uiMedium (12.0f).getTypefaceStyle(), "Medium");
    EXPECT_EQ (Helmora::uiSemi (20.0f).getTypefaceStyle(), "SemiBold");
    EXPECT_EQ (Helmora::brand (22.0f).getTypefaceName(), "Karantina");
    EXPECT_EQ (Helmora::brand (22.0f).getTypefaceStyle(), "Bold");
    EXPECT_EQ (Helmora::ui (13.0f).getHeight(), 13.0f);
    // This compares addresses: both calls must return the same typeface object, not two equal
    // ones.
    EXPECT_EQ (Helmora::uiTypeface().get(), Helmora::uiTypeface().get()) << "parsed once";

    HelmoraLookAndFeel lnf;

    // Whatever family a font asks for, even the embedded brand face, the look-and-feel must answer
    // with Inter. The bold flag is set to show that a style request does not get round this
    // either.
    for (const auto* name : { "Arial", "DejaVu Sans", "Karantina", "" })
    {
#if JUCE_MAJOR_VERSION >= 8
        // JUCE 8 builds fonts through FontOptions; older versions only have the direct constructor
        // in the other branch.
        const juce::Font font (juce::FontOptions (name, 12.0f, juce::Font::bold));
#else
        const juce::Font font (name, 12.0f, juce::Font::bold);
#endif
        EXPECT_EQ (lnf.getTypefaceForFont (font)->getName(), "Inter") << name;
    }

    // This table and the next run in parallel and in the order of the embedded list. Adding,
    // removing or reordering a resource means changing both, the count below and the loop's limit.
    const char* names[] = { "InterRegular_ttf",  "InterMedium_ttf",      "InterSemiBold_ttf",
                            "KarantinaBold_ttf", "KarantinaRegular_ttf", "logo_svg" };
    const char* files[] = { "Inter-Regular.ttf",  "Inter-Medium.ttf",      "Inter-SemiBold.ttf",
                            "Karantina-Bold.ttf", "Karantina-Regular.ttf", "logo.svg" };

    // The check is fatal because the loop below indexes the lists up to 5 and would read past the
    // end of a shorter one.
    ASSERT_EQ (BinaryData::namedResourceListSize, 6);

    for (int i = 0; i < 6; ++i)
    {
        EXPECT_STREQ (BinaryData::namedResourceList[i], names[i]);
        EXPECT_STREQ (BinaryData::originalFilenames[i], files[i]);
        EXPECT_STREQ (BinaryData::getNamedResourceOriginalFilename (names[i]), files[i]);
        // Starting from -1 means a lookup that never writes the size fails the check for a
        // positive one.
        int size = -1;
        EXPECT_NE (BinaryData::getNamedResource (names[i], size), nullptr);
        EXPECT_GT (size, 0);
    }

    // The start value of -1 shows that a failed lookup actively sets the size to 0 instead of
    // leaving it alone.
    int size = -1;
    EXPECT_EQ (BinaryData::getNamedResource ("nothing", size), nullptr);
    EXPECT_EQ (size, 0);
    EXPECT_EQ (BinaryData::getNamedResource (nullptr, size), nullptr);
    EXPECT_EQ (BinaryData::getNamedResourceOriginalFilename ("nothing"), nullptr);

    // The logo: a white wordmark with a 4412 × 808 view box.
    const auto logo = juce::Drawable::createFromImageData (BinaryData::logo_svg, BinaryData::logo_svgSize);
    ASSERT_NE (logo, nullptr);
    EXPECT_NEAR (logo->getDrawableBounds().getWidth(), 4412.0f, 10.0f);
    EXPECT_NEAR (logo->getDrawableBounds().getHeight(), 808.0f, 1.0f);
    // At 441 × 81 the logo is drawn at about a tenth of its view box (4412 / 10 ≈ 441, 808 / 10 ≈
    // 81), which fixes where the sampled pixels fall. The image starts cleared, so undrawn ground
    // keeps alpha 0.
    juce::Image img (juce::Image::ARGB, 441, 81, true);
    juce::Graphics g (img);
    logo->drawWithin (g, img.getBounds().toFloat(), juce::RectanglePlacement::centred, 1.0f);
    parvelin::test::savePicture (img, "logo");
    EXPECT_EQ (img.getPixelAt (5, 40).getAlpha(), 255) << "the H's stem";
    EXPECT_EQ (img.getPixelAt (5, 40).getRed(), 255);
    EXPECT_EQ (img.getPixelAt (30, 20).getAlpha(), 0) << "transparent ground";
}

TEST (Look, bandColoursWrapByTheirLowThreeBits)
{
    EXPECT_EQ (Helmora::bandColour (0, true), juce::Colour (0xFFFF0000));
    EXPECT_EQ (Helmora::bandColour (8, true), Helmora::bandColour (0, true));
    // In two's complement -1 ends in binary 111, so it selects entry 7. A signed remainder would
    // give -1 % 8 = -1 and fall outside the colours.
    EXPECT_EQ (Helmora::bandColour (-1, true), juce::Colour (0xFFFF1493));
    EXPECT_EQ (Helmora::bandColour (4, true), juce::Colour (0xFF00BFFF));
    EXPECT_EQ (Helmora::bandColour (3, false), juce::Colour (0xFF737373));
}

TEST (Look, knobArcsFillFromZeroOrFromTheStart)
{
    HelmoraLookAndFeel lnf;

    struct Case
    {
        double min, max, value;
        bool enabled;
        int leftHalf, rightHalf; // expected accent: 0 none, 1 some
        const char* name;
    };

    // A range across zero fills from its middle: +24 lights only the right half, -12 only the
    // left, and 0 neither. A range that begins at 0 fills from the start of the arc, so 100 lights
    // both halves. The disabled knob stands at 100 as well, yet must show no accent.
    const Case cases[] = {
        { -24, 24, 0, true, 0, 0, "knob-output-0" },         { -24, 24, 24, true, 0, 1, "knob-output-plus24" },
        { -24, 24, -12, true, 1, 0, "knob-output-minus12" }, { 0, 100, 0, true, 0, 0, "knob-amount-0" },
        { 0, 100, 100, true, 1, 1, "knob-amount-100" },      { 0, 100, 100, false, 0, 0, "knob-amount-disabled" },
    };

    for (const auto& c : cases)
    {
        juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
        slider.setRange (c.min, c.max);
        slider.setValue (c.value, juce::dontSendNotification);
        slider.setEnabled (c.enabled);
        const auto params = slider.getRotaryParameters();
        // drawRotarySlider takes a proportion, not a value: -12 in -24 to 24 becomes 0.25, and 0
        // becomes 0.5.
        const auto pos = (float) slider.valueToProportionOfLength (c.value);

        juce::Image img (juce::Image::ARGB, 80, 80, true);
        {
            // The inner block destroys the Graphics before the image is saved and read, because a
            // drawing context may finish its work only on destruction.
            juce::Graphics g (img);
            // An opaque ground is needed first, so that the knob's colours blend as they do in the
            // window and can be compared with the palette.
            g.fillAll (Helmora::background);
            lnf.drawRotarySlider (g, 0, 0, 80, 80, pos, params.startAngleRadians, params.endAngleRadians, slider);
        }
        parvelin::test::savePicture (img, c.name);

        int left = 0, right = 0, dim = 0;

        for (int y = 0; y < 80; ++y)
            for (int x = 0; x < 80; ++x)
            {
                const auto px = img.getPixelAt (x, y);
                // Accent in the middle columns, 38 to 42, counts for neither half, so pixels
                // around the arc's top centre cannot decide a side.
                if (isNear (px, Helmora::accent, 12))
                    (x < 38 ? left : (x > 42 ? right : dim)) += 1;
                if (isNear (px, Helmora::accentDim, 12))
                    ++dim;
            }

        SCOPED_TRACE (c.name);
        // Both sides of the comparison are booleans: more than 20 matching pixels means some, and
        // 20 or fewer means none, which leaves room for stray matches.
        EXPECT_EQ (left > 20, c.leftHalf == 1) << left;
        EXPECT_EQ (right > 20, c.rightHalf == 1) << right;

        if (! c.enabled)
        {
            EXPECT_GT (dim, 40) << "a disabled knob's arc is dim";
        }
    }
}

TEST (Look, scrollbarWithoutThumbDrawsNothing)
{
    HelmoraLookAndFeel lnf;
    juce::ScrollBar bar (true);
    juce::Image img (juce::Image::ARGB, 10, 100, true);

    {
        juce::Graphics g (img);
        // The thumb's start is 20 and its size 0, so neither a thumb nor a track may leave a mark.
        lnf.drawScrollbar (g, bar, 0, 0, 10, 100, true, 20, 0, false, false);
    }

    // The fatal check stops at the first painted pixel instead of reporting up to a thousand of
    // them.
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 10; ++x)
            ASSERT_EQ (img.getPixelAt (x, y).getAlpha(), 0);

    {
        juce::Graphics g (img);
        // The same image is used again, since the check above proved it still clear. The thumb now
        // covers rows 20 to 49, so row 35 is inside it. Four pixels centred in a width of 10 are
        // columns 3 to 6, which puts column 5 on the thumb and column 1 beside it.
        lnf.drawScrollbar (g, bar, 0, 0, 10, 100, true, 20, 30, true, false);
    }

    EXPECT_GT (img.getPixelAt (5, 35).getAlpha(), 0) << "a 4-pixel thumb centred in the bar";
    EXPECT_EQ (img.getPixelAt (1, 35).getAlpha(), 0);
}

TEST (ResponseCurveView, aSixDecibelPeakSitsOnTheOneKilohertzLineAtSixDecibels)
{
    for (const auto& [gain, name] : { std::pair { 6.0, "curve-peak-6dB" }, std::pair { 3.0, "curve-peak-amount-50" } })
    {
        auto curve = curveWith ({ band (FilterType::peaking, 1000.0, gain, 1.0) });
        const auto img = render (*curve, 688, 232, name);
        const auto plot = PlotAxes::plotArea ({ 0, 0, 688, 232 });
        const auto tops = topAccentRows (img);

        // The peak is the middle of the columns that reach highest.
        int highest = img.getHeight();
        for (int x = (int) plot.getX(); x < (int) plot.getRight(); ++x)
            if (tops[(size_t) x] >= 0)
                highest = std::min (highest, tops[(size_t) x]);

        int first = -1, last = -1;
        for (int x = (int) plot.getX(); x < (int) plot.getRight(); ++x)
            if (tops[(size_t) x] == highest)
                last = (first < 0 ? (first = x) : x);

        const float peakColumn = (float) (first + last + 1) / 2.0f; // the middle of those columns, in pixels

        const float oneKilohertz = PlotAxes::xOfFrequency (plot, 1000.0);
        const float level = PlotAxes::yOfLevel (plot, gain);
        EXPECT_NEAR (peakColumn, oneKilohertz, 1.0f) << name;
        EXPECT_NEAR ((float) highest + 1.0f, level, 1.5f) << name; // a 2-px line centred on the level
    }
}

TEST (ResponseCurveView, levelsBeyondTwentyFourDecibelsRunAlongTheEdges)
{
    auto curve =
        curveWith ({ band (FilterType::peaking, 1000.0, 15.0, 0.5), band (FilterType::peaking, 1000.0, 15.0, 0.5) });
    const auto img = render (*curve, 688, 232, "curve-clamped-top");
    const auto plot = PlotAxes::plotArea ({ 0, 0, 688, 232 });
    const auto tops = topAccentRows (img);

    // Each band alone stays below +24 dB; their sum (30 dB) is clamped to the top edge around 1 kHz.
    const int k = (int) PlotAxes::xOfFrequency (plot, 1000.0);
    for (int x = k - 20; x <= k + 20; ++x)
        EXPECT_EQ (tops[(size_t) x], (int) plot.getY()) << x;

    auto deep = curveWith ({ band (FilterType::notch, 1000.0, 0.0, 2.0) });
    const auto notch = render (*deep, 688, 232, "curve-clamped-bottom");
    int bottomHits = 0;
    for (int x = k - 2; x <= k + 2; ++x)
        for (int y = (int) plot.getBottom() - 2; y < (int) plot.getBottom(); ++y)
            bottomHits += isAccent (notch.getPixelAt (x, y)) ? 1 : 0;

    EXPECT_GT (bottomHits, 0) << "a notch falls to the bottom edge";
}

TEST (ResponseCurveView, gridLabelsFlatLinesAndTheBypassedLook)
{
    // No bands: a flat accent line on the 0 dB line.
    auto empty = curveWith ({});
    const auto flat = render (*empty, 688, 232, "curve-empty");
    const auto plot = PlotAxes::plotArea ({ 0, 0, 688, 232 });
    const auto zeroY = (int) PlotAxes::yOfLevel (plot, 0.0);

    for (int x = (int) plot.getX() + 2; x < (int) plot.getRight() - 2; x += 37)
        EXPECT_TRUE (isAccent (flat.getPixelAt (x, zeroY))) << x;

    // A band at or above 0.475 × rate designs to the identity and plots flat.
    auto beyond = curveWith ({ band (FilterType::peaking, 22800.0, 12.0) });
    const auto beyondImg = render (*beyond, 688, 232, "curve-beyond-nyquist");
    EXPECT_TRUE (isAccent (beyondImg.getPixelAt ((int) plot.getCentreX(), zeroY)));

    // Disengaged: the total is dim, the bands grey; the switch, a control, is not.
    auto bypassed = curveWith ({ band (FilterType::peaking, 1000.0, 6.0) }, false);
    const auto dim = render (*bypassed, 688, 232, "curve-bypassed");
    const auto segments = bypassed->switchSegments();
    const auto onSwitch = [&] (int x, int y)
    {
        return std::any_of (segments.begin(), segments.end(),
                            [&] (const auto& seg) { return seg.box.contains ((float) x, (float) y); });
    };
    int dimPixels = 0, accentPixels = 0, litWords = 0;
    for (int x = 0; x < 688; ++x)
        for (int y = 0; y < 232; ++y)
        {
            if (onSwitch (x, y))
            {
                litWords += isAccent (dim.getPixelAt (x, y)) ? 1 : 0;
                continue;
            }

            dimPixels += isNear (dim.getPixelAt (x, y), Helmora::accentDim, 10) ? 1 : 0;
            accentPixels += isAccent (dim.getPixelAt (x, y)) ? 1 : 0;
        }

    EXPECT_GT (dimPixels, 600);
    EXPECT_EQ (accentPixels, 0);
    EXPECT_GT (litWords, 0) << "the chosen view and range stay lit";

    EXPECT_EQ (PlotAxes::freqPoints().size(), 28u);
    EXPECT_EQ (PlotAxes::freqPoints().front(), 25);
    EXPECT_EQ (PlotAxes::freqPoints().back(), 20000);

    // A plot narrower than three pixels still evaluates its two end points.
    auto narrow = curveWith ({ band (FilterType::peaking, 1000.0, 6.0) });
    const auto narrowImg = render (*narrow, 41, 100, "curve-narrow");
    const auto narrowPlot = PlotAxes::plotArea ({ 0, 0, 41, 100 });
    int curvePixels = 0;
    for (int x = (int) narrowPlot.getX(); x < (int) narrowPlot.getRight(); ++x)
        for (int y = (int) narrowPlot.getY(); y < (int) narrowPlot.getBottom(); ++y)
            curvePixels += isAccent (narrowImg.getPixelAt (x, y)) ? 1 : 0;

    EXPECT_GT (curvePixels, 0) << "a line between its two end points";
}

TEST (FilterListRows, formatting)
{
    using FL = ParvelinEditor::FilterList;
    EXPECT_EQ (FL::formatHz (1000.0), "1.00 kHz");
    EXPECT_EQ (FL::formatHz (12500.0), "12.50 kHz");
    EXPECT_EQ (FL::formatHz (63.0), "63.0 Hz");
    // The unit is chosen from the exact value and the rounding comes afterwards: 999.96 is below
    // 1000, stays in Hz and then prints as 1000.0.
    EXPECT_EQ (FL::formatHz (999.96), "1000.0 Hz");
    // NaN must still end up in the Hz form. Only the suffix is checked, because the way NaN itself
    // prints differs between C libraries.
    EXPECT_EQ (FL::formatHz (std::nan ("")).endsWith (" Hz"), true);

    // Disabled bands leave no gap in the numbering; gains carry their sign.
    Slot rew;
    rew.source = ParvelinProcessor::SourceKind::rew;
    const auto rows = ParvelinEditor::listRowsFor (
        { band (FilterType::peaking, 63, 2.0, 4), band (FilterType::lowPass, 80, 0, 0.7, false),
          band (FilterType::lowShelf, 120, -12, 0.7), band (FilterType::lowPass, 18000, 0, 0.5),
          band (static_cast<FilterType> (9), 500, 0.04, 1) },
        rew);
    // Five bands go in and the disabled low-pass drops out, leaving four. The check is fatal
    // because the loop below indexes all four rows.
    ASSERT_EQ (rows.size(), 4u);

    // The last two rows fix the edge cases. A gain of exactly 0 has no sign, while 0.04 keeps its
    // plus although it rounds to 0.0, so the sign comes from the unrounded value. A type outside
    // the enum, here 9, is listed as Peaking.
    const Row expected[] = {
        { "1", "Peaking", "63.0 Hz", "+2.0 dB", "4.00", false },
        { "2", "Low Shelf", "120.0 Hz", "-12.0 dB", "0.70", false },
        { "3", "Low Pass", "18.00 kHz", "0.0 dB", "0.50", false },
        { "4", "Peaking", "500.0 Hz", "+0.0 dB", "1.00", false },
    };

    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ (rows[i].number, expected[i].number);
        EXPECT_EQ (rows[i].typeText, expected[i].typeText);
        EXPECT_EQ (rows[i].freqText, expected[i].freqText);
        EXPECT_EQ (rows[i].gainText, expected[i].gainText);
        EXPECT_EQ (rows[i].qText, expected[i].qText);
        EXPECT_FALSE (rows[i].separator);
    }
}

TEST (FilterListRows, correctionFileRows)
{
    // The dash fills cells that have no value for a row. It is spelled as UTF-8 bytes so that the
    // result does not depend on the source file's encoding.
    const juce::String dash = juce::String::fromUTF8 ("\xe2\x80\x94");

    Slot s;
    s.source = ParvelinProcessor::SourceKind::ulvaNamed;
    // The middle all-pass is disabled and must vanish without using up a number, just as in the
    // magnitude list.
    s.phase = { band (FilterType::allPass1, 300), band (FilterType::allPass, 90, 0, 0.8, false),
                band (FilterType::allPass, 150, 0, 0.8) };
    s.delayMs = 3.2;
    s.gainDb = -1.5;
    s.polarity = -1;

    const auto rows =
        ParvelinEditor::listRowsFor ({ band (FilterType::peaking, 63, -5, 4), band (FilterType::notch, 60, 0, 10) }, s);
    // Seven rows are two magnitude bands, two enabled phase bands, and one each for delay, gain
    // and polarity. The checks below rely on that order.
    ASSERT_EQ (rows.size(), 7u);
    // Phase rows carry on the numbering of the magnitude rows instead of starting again at 1.
    EXPECT_EQ (rows[2].number, "3");
    EXPECT_EQ (rows[2].typeText, "All-pass 1st");
    EXPECT_EQ (rows[2].gainText, dash);
    // A first-order all-pass has no Q, so its cell shows the dash, while the second-order one
    // below shows 0.80.
    EXPECT_EQ (rows[2].qText, dash);
    EXPECT_TRUE (rows[2].separator);
    EXPECT_EQ (rows[3].number, "4");
    EXPECT_EQ (rows[3].typeText, "All-pass");
    EXPECT_EQ (rows[3].qText, "0.80");
    EXPECT_FALSE (rows[3].separator);
    EXPECT_EQ (rows[4].typeText, "Delay");
    EXPECT_EQ (rows[4].freqText, "3.20 ms");
    // Each new group opens with a separator: the first phase row and the Delay row carry one, the
    // second phase row does not.
    EXPECT_TRUE (rows[4].separator);
    EXPECT_TRUE (rows[4].number.isEmpty());
    EXPECT_EQ (rows[5].typeText, "Gain");
    EXPECT_EQ (rows[5].gainText, "-1.5 dB");
    EXPECT_EQ (rows[6].typeText, "Polarity");
    EXPECT_EQ (rows[6].gainText, "Inverted");

    // No bands at all: the Delay row comes first and has no divider; +1 polarity adds no row.
    Slot bare;
    bare.source = ParvelinProcessor::SourceKind::ulvaCurrent;
    bare.gainDb = 2.0;
    const auto few = ParvelinEditor::listRowsFor ({}, bare);
    ASSERT_EQ (few.size(), 2u);
    EXPECT_FALSE (few[0].separator);
    // The Delay row of a correction file appears even when the delay is zero.
    EXPECT_EQ (few[0].freqText, "0.00 ms");
    EXPECT_EQ (few[1].gainText, "+2.0 dB");

    // A REW slot shows no delay, gain or polarity rows.
    Slot rew = s;
    // The copy keeps the 3.2 ms delay, the -1.5 dB gain and the inverted polarity, so it is the
    // source kind alone that removes those rows.
    rew.source = ParvelinProcessor::SourceKind::rew;
    rew.phase.clear();
    EXPECT_EQ (ParvelinEditor::listRowsFor ({}, rew).size(), 0u);

    // Painted: dividers, the stronger one above the first phase row, and the empty state.
    ParvelinEditor::FilterList list;
    list.rows = rows;
    // Rows are 24 pixels high, so y = 24 is the top edge of the second row and y = 48 that of the
    // third, which is the first phase row.
    const auto img = render (list, 418, 7 * 24, "filter-list");
    EXPECT_GT (img.getPixelAt (100, 24).getAlpha(), 0) << "a plain divider above row 2";
    EXPECT_GT (img.getPixelAt (100, 48).getAlpha(), img.getPixelAt (100, 24).getAlpha()) << "separator above row 3";

    ParvelinEditor::FilterList emptyList;
    const auto emptyImg = render (emptyList, 418, 24, "filter-list-empty");
    int textPixels = 0;
    // Any pixel that is not fully transparent counts as text, which works because the list paints
    // no ground of its own here.
    for (int x = 0; x < 418; ++x)
        for (int y = 0; y < 24; ++y)
            textPixels += emptyImg.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;
    EXPECT_GT (textPixels, 100) << "No filter file loaded";
}

TEST (ChannelTabsView, geometryHitsAndLook)
{
    using Tabs = ParvelinEditor::ChannelTabs;
    // Tabs share the width left after gaps of 4 and are capped at 112: (924 - 7 × 4) / 8 = 112,
    // (400 - 28) / 8 = 46.5, and two tabs in 664 would get 330 but stay at 112.
    EXPECT_EQ (Tabs::tabWidth (8, 924.0f), 112.0f);
    EXPECT_EQ (Tabs::tabWidth (8, 400.0f), 46.5f);
    EXPECT_EQ (Tabs::tabWidth (2, 664.0f), 112.0f);

    Tabs tabs;
    tabs.labels = { "L", "R", "C", "LFE", "Ls", "Rs", "Lrs", "Rrs" };
    // This list and the levels are shorter than the labels on purpose: tabs 3 to 7 have no entry
    // and must be treated as not loaded and without level.
    tabs.loaded = { true, false, true };
    tabs.levels = { 0.5f, 0.004f, 1.0f };
    tabs.selected = 1;
    tabs.setSize (924, 30);

    // Tabs repeat every 116 pixels, 112 of tab and 4 of gap. Tab 2 therefore covers 232 up to but
    // not including 344, and x = 230 falls in the gap before it.
    EXPECT_EQ (tabs.tabAt (232.0f, 10.0f), 2) << "the exact left edge of tab 2";
    EXPECT_EQ (tabs.tabAt (232.0f + 112.0f, 10.0f), -1) << "its right edge is a gap";
    EXPECT_EQ (tabs.tabAt (230.0f, 10.0f), -1);
    EXPECT_EQ (tabs.tabAt (0.0f, 0.0f), 0);
    EXPECT_EQ (tabs.tabAt (10.0f, -1.0f), -1);
    EXPECT_EQ (tabs.tabAt (10.0f, 30.0f), -1);
    EXPECT_EQ (tabs.tabAt (7 * 116.0f + 111.0f, 29.0f), 7);
    // The cap keeps the tabs at 112 in the wider strip, so the last still ends at 7 × 116 + 112 =
    // 924 and x = 950 hits nothing.
    tabs.setSize (1000, 30);
    EXPECT_EQ (tabs.tabAt (950.0f, 10.0f), -1) << "right of the last tab";

    std::vector<int> selected;
    tabs.onSelect = [&] (int i) { selected.push_back (i); };
    auto mouse = juce::Desktop::getInstance().getMainMouseSource();
    // The event is built by hand and passed straight to mouseDown, so no window or message loop is
    // needed.
    const auto click = [&] (float x, float y)
    {
        const juce::MouseEvent e (mouse, { x, y }, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &tabs, &tabs,
                                  juce::Time::getCurrentTime(), { x, y }, juce::Time::getCurrentTime(), 1, false);
        tabs.mouseDown (e);
    };

    // The three clicks land on tab 2, in the gap after it and on tab 0, so the callback must run
    // just twice, in that order.
    click (232.0f, 10.0f);
    click (345.0f, 10.0f);
    click (5.0f, 29.0f);
    EXPECT_EQ (selected, (std::vector<int> { 2, 0 }));
    EXPECT_EQ (tabs.selected, 1) << "the tabs never select themselves";

    tabs.onSelect = nullptr;
    click (232.0f, 10.0f); // nothing happens, nothing breaks

    const auto img = render (tabs, 924, 30, "tabs");
    EXPECT_TRUE (isNear (img.getPixelAt (3 * 116 + 12, 15), Helmora::textTertiary, 30)) << "tab 3's dot: not loaded";
    EXPECT_TRUE (isNear (img.getPixelAt (12, 15), Helmora::accent, 20)) << "tab 0's dot: loaded";
    EXPECT_TRUE (isNear (img.getPixelAt (9 + 20, 27), Helmora::accent, 40)) << "tab 0's level bar";
    // The spot where a bar would lie is compared with bare ground in the same tab, so the selected
    // tab's own fill does not disturb the check.
    EXPECT_EQ (img.getPixelAt (116 + 9 + 20, 27).getAlpha(), img.getPixelAt (116 + 60, 10).getAlpha())
        << "0.004 draws no bar";

    // A channel bypassed on its own: its dot is dimmed (drawn faint over the window's ground); the others keep
    // theirs.
    tabs.bypassed = { false, false, true };
    const auto bypassedImg = render (tabs, 924, 30, "tabs-bypassed");
    const auto dimmed = bypassedImg.getPixelAt (2 * 116 + 12, 15), full = bypassedImg.getPixelAt (12, 15);
    EXPECT_TRUE (isNear (full, Helmora::accent, 20)) << "tab 0's dot stays";
    EXPECT_LT (dimmed.getAlpha(), full.getAlpha() / 2) << "tab 2's dot, bypassed, is faint";
    EXPECT_TRUE (isNear (dimmed, Helmora::accent, 30)) << "in its own colour";
    // The bypass flags are cleared so that the narrow picture below shows the ordinary look.
    // Nothing in that picture is asserted.
    tabs.bypassed.clear();

    tabs.setSize (400, 30);
    render (tabs, 400, 30, "tabs-narrow");
}

TEST (MeterPairView, fillHeightsAndTheClipCap)
{
    ParvelinEditor::MeterPair meters;
    meters.setSize (44, 138);

    // Bars of 126 px (138 less the 12-px captions); the fill spans (bar − 2) × (dB + 60) / 60 from 1 px above the bottom.
    const auto outFill = [&] (float db, bool clip, const char* name)
    {
        // Both bars get the same level, so any difference in clipping between them can come only
        // from the clip flag.
        meters.outDb = db;
        meters.inDb = db;
        meters.clip = clip;
        const auto img = render (meters, 44, 138, name);
        int accentRows = 0, clipRows = 0, inClipRows = 0;

        for (int y = 0; y < 126; ++y)
        {
            // Column 33 runs through the output bar and column 10 through the input bar; the
            // loop's 126 rows stop above the captions.
            accentRows += isNear (img.getPixelAt (33, y), Helmora::accent, 60) ? 1 : 0;
            clipRows += isNear (img.getPixelAt (33, y), Helmora::alert, 40) ? 1 : 0;
            inClipRows += isNear (img.getPixelAt (10, y), Helmora::alert, 40) ? 1 : 0;
        }

        EXPECT_EQ (inClipRows, 0) << "the input bar never shows a clip cap";
        return std::pair { accentRows, clipRows };
    };

    EXPECT_EQ (outFill (-120.0f, false, "meters-silent").first, 0);
    EXPECT_EQ (outFill (-60.0f, false, "meters-floor").first, 0);
    // Half scale gives 124 × 30 / 60 = 62 rows. +3 dB is held at the top and gives the full 124,
    // and -59.8 dB gives 124 × 0.2 / 60 ≈ 0.4 of a pixel, too little to draw.
    EXPECT_NEAR (outFill (-30.0f, false, "meters-half").first, 62, 1);
    EXPECT_NEAR (outFill (3.0f, false, "meters-full").first, 124, 1);
    EXPECT_EQ (outFill (-59.8f, false, "meters-half-pixel").first, 0) << "a fill of 0.5 px or less is not drawn";

    // The level is far below the floor, so the cap is shown on its own: it depends on the flag,
    // not on the current level.
    const auto clipped = outFill (-120.0f, true, "meters-clipped");
    EXPECT_EQ (clipped.first, 0);
    EXPECT_NEAR (clipped.second, 4, 1);

    int clicks = 0;
    meters.onClick = [&] { ++clicks; };
    auto mouse = juce::Desktop::getInstance().getMainMouseSource();
    // The click at y = 130 is in the caption strip below the bars, so it must work outside the
    // bars too.
    meters.mouseDown (juce::MouseEvent (mouse, { 1.0f, 130.0f }, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &meters, &meters,
                                        juce::Time(), { 1.0f, 130.0f }, juce::Time(), 1, false));
    EXPECT_EQ (clicks, 1);

    // Too short for its captions: bars of no height draw no fill and no clip cap.
    meters.setSize (44, 10);
    meters.outDb = 0.0f;
    meters.clip = true;
    const auto shortImg = render (meters, 44, 10, "meters-short");
    for (int x = 0; x < 44; ++x)
        for (int y = 0; y < 10; ++y)
            ASSERT_FALSE (isNear (shortImg.getPixelAt (x, y), Helmora::accent, 60)
                          || isNear (shortImg.getPixelAt (x, y), Helmora::alert, 40))
                << x << ", " << y;
}

TEST (Look, smallTextIsLegibleOnEveryGroundItIsDrawnOn)
{
    // WCAG's contrast ratio of two opaque colours, from their relative luminances.
    const auto luminance = [] (juce::Colour c)
    {
        const auto channel = [] (juce::uint8 v)
        {
            const double x = v / 255.0;
            // This undoes the sRGB transfer curve, because luminance is a weighted sum of linear
            // light and not of the stored channel values.
            return x <= 0.03928 ? x / 12.92 : std::pow ((x + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel (c.getRed()) + 0.7152 * channel (c.getGreen()) + 0.0722 * channel (c.getBlue());
    };
    const auto contrast = [&] (juce::Colour a, juce::Colour b)
    {
        const double la = luminance (a), lb = luminance (b);
        // Putting the lighter colour on top makes the order of the arguments irrelevant. The ratio
        // runs from 1 for equal colours to 1.05 / 0.05 = 21 for white on black.
        return (std::max (la, lb) + 0.05) / (std::min (la, lb) + 0.05);
    };

    // Contrast needs opaque colours, so each layer is first blended onto what lies beneath it: the
    // card on the window, then the field on the card. The text colours below are blended onto
    // their ground in the same way.
    const auto card = Helmora::background.overlaidWith (Helmora::surface);
    const auto field = card.overlaidWith (Helmora::surface2);

    for (const auto& [ground, name] :
         { std::pair { card, "card" }, std::pair { field, "field" }, std::pair { Helmora::background, "window" } })
    {
        EXPECT_GE (contrast (ground.overlaidWith (Helmora::textTertiary), ground), 4.5)
            << "captions and hints on the " << name;
        EXPECT_GE (contrast (ground.overlaidWith (Helmora::textSecondary), ground), 4.5) << name;
        EXPECT_GE (contrast (ground.overlaidWith (Helmora::text), ground), 7.0) << name;
    }

    // What is not text still needs 3 : 1 to be seen: an empty meter's edge on its card.
    EXPECT_GE (contrast (card.overlaidWith (Helmora::meterTrough).overlaidWith (Helmora::meterEdge), card), 3.0);
}

TEST (ResponseCurveView, fitPicksTheRangeAndWhatLiesBeyondItIsMarkedAtTheEdge)
{
    struct Case
    {
        FilterSpec spec;
        double range;
    };

    // A barely visible +2 dB shelf gets ±3 dB; a -25.1 dB cut, which ±24 dB would lay flat on the floor, gets ±48.
    for (const auto& c : { Case { band (FilterType::highShelf, 3000.0, 2.0, 0.7), 3.0 },
                           Case { band (FilterType::peaking, 1000.0, 6.0), 12.0 },
                           Case { band (FilterType::peaking, 1000.0, -25.1, 2.0), 48.0 } })
    {
        auto curve = curveWith ({ c.spec });
        curve->rangeDb = 0;
        EXPECT_EQ (curve->shownRangeDb(), c.range) << c.spec.gain;

        // On the fitted axis the extreme sits where the level says.
        const auto img = render (*curve, 688, 232, "curve-fit-" + juce::String (c.range));
        const auto plot = PlotAxes::plotArea ({ 0, 0, 688, 232 });
        const int x = (int) PlotAxes::xOfFrequency (plot, c.spec.type == FilterType::highShelf ? 15000.0 : 1000.0);
        const float expected = PlotAxes::yOfLevel (
            plot,
            20.0
                * std::log10 (std::abs (sectionResponse (
                    calculate (c.spec, 48000.0), x == 0 ? 1.0 : PlotAxes::frequencyOfX (plot, (float) x), 48000.0))),
            c.range);
        int y = -1;
        for (int row = 0; row < img.getHeight() && y < 0; ++row)
            if (isAccent (img.getPixelAt (x, row)) && std::abs ((float) row - expected) < 4.0f)
                y = row;
        EXPECT_GE (y, 0) << c.spec.gain << ": the curve at its level on a ±" << c.range << " dB axis";
    }

    // Fixed at ±24 dB, the -25.1 dB cut runs along the floor with marks under it, and nothing marks a curve in range.
    const auto marksUnder = [] (const juce::Image& img, juce::Rectangle<float> plot)
    {
        int marked = 0;
        for (int x = (int) plot.getX(); x < (int) plot.getRight(); ++x)
            marked += isAccent (img.getPixelAt (x, (int) plot.getBottom() - 5)) ? 1 : 0;
        return marked;
    };

    const auto plot = PlotAxes::plotArea ({ 0, 0, 688, 232 });
    auto cut = curveWith ({ band (FilterType::peaking, 1000.0, -25.1, 2.0) });
    EXPECT_GT (marksUnder (render (*cut, 688, 232, "curve-beyond-range-marked"), plot), 0);
    auto inRange = curveWith ({ band (FilterType::peaking, 1000.0, -20.0, 2.0) });
    EXPECT_EQ (marksUnder (render (*inRange, 688, 232, "curve-in-range"), plot), 0);

    // A measurement past the range is marked on its edge as the correction is: a room 30 dB up above 5 kHz, on ±6.
    auto measured = curveWith ({});
    measured->rangeDb = 6;

    for (int i = 0; i <= 200; ++i)
    {
        const double hz = 20.0 * std::pow (1000.0, i / 200.0);
        measured->measuredHz.push_back (hz);
        measured->measuredDb.push_back (hz > 5000.0 ? 110.0 : 80.0);
    }

    const auto img = render (*measured, 688, 232, "curve-measurement-beyond-range");
    int marksAbove = 0;
    for (int x = (int) PlotAxes::xOfFrequency (plot, 7000.0); x < (int) plot.getRight(); ++x)
    {
        const auto c = img.getPixelAt (x, (int) plot.getY() + 5);
        marksAbove += c.getAlpha() > 140 && c.getBrightness() > 0.5f ? 1 : 0;
    }
    EXPECT_GT (marksAbove, 5) << "marks along the top edge";
}

TEST (ResponseCurveView, thePhaseViewShowsTheMeasuredPhase)
{
    // A measurement at +45° throughout, no correction: its line runs at +45°, grey, between grid lines.
    auto curve = curveWith ({});
    curve->view = PlotView::named ("phase");

    for (int i = 0; i <= 100; ++i)
    {
        curve->measuredHz.push_back (20.0 * std::pow (1000.0, i / 100.0));
        curve->measuredDb.push_back (80.0);
        curve->measuredPhaseDegrees.push_back (45.0);
    }

    const auto plot = PlotAxes::plotArea ({ 0, 0, 688, 232 });
    const int x = (int) PlotAxes::xOfFrequency (plot, 850.0); // between grid lines
    const int y = (int) std::round (PlotAxes::yOnAxis (plot, 45.0, -180.0, 180.0));
    const auto brightness = [] (const juce::Image& img, int px, int py)
    {
        float most = 0.0f;

        for (int dy = -1; dy <= 1; ++dy)
        {
            const auto c = img.getPixelAt (px, py + dy);
            most = std::max (most, c.getBrightness() * c.getFloatAlpha());
        }
        return most;
    };

    const auto with = render (*curve, 688, 232, "curve-phase-measured");
    curve->measuredPhaseDegrees.clear();
    const auto without = render (*curve, 688, 232, "curve-phase-no-measured-phase");
    EXPECT_GT (brightness (with, x, y), brightness (without, x, y) + 0.15f);
}

TEST (ResponseCurveView, eachViewReadsItsOwnQuantityAndTheSwitchChoosesIt)
{
    // A millisecond of delay with the polarity inverted: 180° once the delay is taken out, 1 ms of group delay,
    // and an impulse of -1 at 1 ms.
    auto curve = curveWith ({});
    CorrectionChain chain;
    chain.delaySamples = 48;
    chain.gain = -1.0;
    curve->chain = chain;
    curve->impulseSamples = chain.impulseResponse (480);
    curve->setSize (688, 232);
    const auto plot = PlotAxes::plotArea ({ 0, 0, 688, 232 });
    const float x1k = PlotAxes::xOfFrequency (plot, 1000.0);

    struct Case
    {
        const char* view;
        float x;
        const char* text;
    };

    for (const auto& c : { Case { "phase", x1k, "1.00 kHz  +180\xc2\xb0" }, Case { "delay", x1k, "1.00 kHz  1.00 ms" },
                           Case { "impulse", plot.getX() + plot.getWidth() * 0.5f, "1.00 ms  -1.000" },
                           Case { "step", plot.getX() + plot.getWidth() * 0.75f, "1.50 ms  -1.000" } })
    {
        curve->view = PlotView::named (c.view);
        ASSERT_NE (curve->view, nullptr) << c.view;
        const auto readout = curve->readoutAt (c.x);
        ASSERT_TRUE (readout.has_value());
        EXPECT_EQ (ResponseCurve::readoutText (*readout), juce::String::fromUTF8 (c.text));
        render (*curve, 688, 232, juce::String ("curve-view-") + c.view);
    }

    // A click on a word of the switch picks its view, or its range, and says so.
    curve->view = PlotView::named ("magnitude");
    const PlotView* chosenView = nullptr;
    std::optional<int> chosenRange;
    curve->onViewChosen = [&] (const PlotView& v) { chosenView = &v; };
    curve->onRangeChosen = [&] (int r) { chosenRange = r; };

    const auto click = [&] (const juce::String& word)
    {
        for (const auto& s : curve->switchSegments())
            if (s.text == word)
            {
                const auto at = s.box.getCentre();
                auto mouse = juce::Desktop::getInstance().getMainMouseSource();
                curve->mouseDown (juce::MouseEvent (mouse, at, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, curve.get(),
                                                    curve.get(), juce::Time(), at, juce::Time(), 1, false));
                return true;
            }
        return false;
    };

    ASSERT_TRUE (click ("FIT"));
    EXPECT_EQ (chosenRange, 0);
    ASSERT_TRUE (click ("DELAY"));
    EXPECT_EQ (chosenView, PlotView::named ("delay"));
    EXPECT_EQ (curve->view, PlotView::named ("delay"));
    EXPECT_FALSE (click ("FIT")) << "the ranges are the magnitude's";

    // The switch offers the listed views in their order, each by a word and a name of its own.
    juce::StringArray words, names;

    for (const auto& s : curve->switchSegments())
        if (s.view != nullptr)
            words.add (s.view->word());

    for (const auto* v : PlotView::all())
    {
        names.add (v->name());
        EXPECT_EQ (PlotView::named (v->name()), v);
    }

    EXPECT_EQ (words.joinIntoString (" "), "MAG PHASE DELAY IMPULSE STEP");

    // The views' words sit in the same place in every view, and ALL is lit only where it overlays the channels.
    const auto wordsAt = [&]
    {
        std::vector<float> ys;
        for (const auto& seg : curve->switchSegments())
            if (seg.view != nullptr || seg.overlay)
                ys.push_back (seg.box.getY());
        return ys;
    };

    curve->overlayAll = true;
    curve->view = PlotView::named ("magnitude");
    const auto inMagnitude = wordsAt();

    for (const auto* v : PlotView::all())
    {
        curve->view = v;
        EXPECT_EQ (wordsAt(), inMagnitude) << v->name();

        for (const auto& seg : curve->switchSegments())
        {
            if (seg.overlay)
            {
                EXPECT_EQ (curve->isOn (seg), v->overlaysChannels()) << v->name();
            }
        }
    }
    EXPECT_EQ (names.joinIntoString (" "), "magnitude phase delay impulse step");
    EXPECT_EQ (PlotView::named ("nosuch"), nullptr);
}

TEST (ResponseCurveView, theTimeViewsTickInStepsOfOneTwoOrFiveAndZoomAndPanInTime)
{
    // A step that settles at 1.36, as a +2.7 dB trim does: its grid was 0.68 and 1.36 once.
    auto curve = curveWith ({});
    CorrectionChain chain;
    chain.delaySamples = 96;
    chain.gain = 1.3646;
    curve->chain = chain;
    curve->impulseSamples = chain.impulseResponse (4800);
    curve->setSize (688, 232);
    curve->view = PlotView::named ("step");
    const auto plot = PlotAxes::plotArea ({ 0, 0, 688, 232 });

    const auto axis = curve->view->valueAxis (*curve);
    const double step = PlotAxes::niceStep (axis.high - axis.low);
    const double mantissa = step / std::pow (10.0, std::floor (std::log10 (step)));
    EXPECT_TRUE (std::abs (mantissa - 1.0) < 1e-9 || std::abs (mantissa - 2.0) < 1e-9
                 || std::abs (mantissa - 5.0) < 1e-9)
        << step;
    EXPECT_NEAR (std::remainder (axis.high, step), 0.0, 1.0e-9) << "the edge on a line of the grid";
    EXPECT_GT (axis.high, 1.3646);

    // The wheel zooms about the pointer, a drag pans, never before 0; a double-click fits again.
    const auto shown = [&] { return curve->view->timeShownMs (*curve); };
    const auto fit = shown();
    EXPECT_EQ (fit.first, 0.0);
    const float middle = plot.getCentreX();
    const double atMiddle = (fit.first + fit.second) / 2.0;
    curve->zoomTime (0.25, middle);
    EXPECT_NEAR (shown().second - shown().first, (fit.second - fit.first) / 4.0, 1.0e-9);
    EXPECT_NEAR ((shown().first + shown().second) / 2.0, atMiddle, 1.0e-9) << "the time under the pointer stays";
    EXPECT_EQ (curve->readoutAt (middle)->ms, atMiddle);

    auto mouse = juce::Desktop::getInstance().getMainMouseSource();
    const auto event = [&] (juce::Point<float> at, juce::Point<float> down)
    {
        return juce::MouseEvent (mouse, at, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, curve.get(), curve.get(), juce::Time(),
                                 down, juce::Time(), 1, false);
    };
    const juce::Point<float> start (middle, plot.getCentreY());
    curve->mouseDown (event (start, start));
    curve->mouseDrag (event (start.translated (plot.getWidth() * 0.1f, 0.0f), start));
    const double span = shown().second - shown().first;
    EXPECT_NEAR (shown().first, atMiddle - span / 2.0 - span * 0.1, 1.0e-6) << "dragged right, earlier times";
    curve->mouseDrag (event (start.translated (plot.getWidth() * 10.0f, 0.0f), start));
    EXPECT_EQ (shown().first, 0.0);
    render (*curve, 688, 232, "curve-step-zoomed");

    curve->mouseDoubleClick (event (start, start));
    EXPECT_EQ (shown(), fit);

    // The frequency views keep their axis: the wheel does nothing there.
    curve->view = PlotView::named ("magnitude");
    curve->zoomTime (0.25, middle);
    EXPECT_FALSE (curve->timeWindow.has_value());
}

TEST (ResponseCurveView, fitHoldsItsRangeUntilTheCurvesClearlyFitASmallerOne)
{
    struct Step
    {
        double gain, previous, expected;
    };

    // Up at once past 90 % of the edge; down only below 75 % of the smaller range.
    for (const auto& s : { Step { 10.9, 12.0, 24.0 }, Step { 10.7, 24.0, 24.0 }, Step { 9.5, 24.0, 24.0 },
                           Step { 8.5, 24.0, 12.0 }, Step { 10.7, 0.0, 12.0 }, Step { 4.0, 24.0, 6.0 } })
    {
        auto curve = curveWith ({ band (FilterType::peaking, 1000.0, -s.gain) });
        EXPECT_EQ (curve->fitRangeFrom (s.previous), s.expected) << s.gain << " from " << s.previous;
    }
}

TEST (FileBrowserRows, haveTheHousesIconsAndASelectedRowKeepsItsSizeAndDate)
{
    HelmoraLookAndFeel look;
    juce::TimeSliceThread thread ("files");
    juce::DirectoryContentsList list (nullptr, thread);
    juce::FileListComponent component (list);

    for (const bool selected : { false, true })
    {
        juce::Image row (juce::Image::ARGB, 600, 22, true);
        {
            juce::Graphics g (row);
            g.fillAll (Helmora::menuBackground);
            look.drawFileBrowserRow (g, 600, 22, juce::File(), "Left filters.txt", nullptr, "2.1 KB",
                                     "4 Jan 2027 08:30", false, selected, 0, component);
        }
        parvelin::test::savePicture (row, selected ? "file-row-selected" : "file-row");

        // The size and the date, right of 62 % of the row, stand out from its ground.
        const auto ground = row.getPixelAt (400, 2);
        int readable = 0, blue = 0;

        for (int y = 0; y < 22; ++y)
            for (int x = 0; x < 600; ++x)
            {
                const auto c = row.getPixelAt (x, y);
                if (x > 380 && std::abs (c.getPerceivedBrightness() - ground.getPerceivedBrightness()) > 0.2f)
                    ++readable;
                if (c.getBlue() > c.getRed() + 60 && c.getBlue() > c.getGreen() + 30)
                    ++blue;
            }

        EXPECT_GT (readable, 40) << (selected ? "selected" : "not selected");
        EXPECT_EQ (blue, 0) << "no stock blue icon";
    }

    const auto* folder = look.getDefaultFolderImage();
    ASSERT_NE (folder, nullptr);
    EXPECT_EQ (folder, look.getDefaultFolderImage()) << "made once";
}

TEST (MeterPairView, theScaleNamesItsUnitAtItsFoot)
{
    ParvelinEditor::MeterPair meters;
    const auto img = render (meters, 44, 138, "meters-scale");

    // Between the bars, under the last mark: "dB".
    int unit = 0;
    for (int y = 126 - 11; y < 126; ++y)
        for (int x = 15; x < 29; ++x)
            unit += img.getPixelAt (x, y).getAlpha() > 80 ? 1 : 0;

    EXPECT_GT (unit, 3);
}
