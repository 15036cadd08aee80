#include "editor/ParvelinEditor.h"

#include "look/Fonts.h"
#include "look/Palette.h"

namespace
{
const juce::String emDash = juce::String::fromUTF8 ("\xe2\x80\x94");

// One column of the list. The member pointer names the text of a row that it shows, so a single
// loop can draw every column.
struct Column
{
    juce::String parvelin::FilterList::Row::*field;
    int x, width;
    juce::Colour colour;
    juce::Justification justification;
};
} // namespace

// A negative number brings its own minus and zero takes no sign, so only the plus is added here.
juce::String parvelin::FilterList::formatDb (double db)
{
    return (db > 0.0 ? "+" : "") + juce::String (db, 1) + " dB";
}

juce::String parvelin::FilterList::formatHz (double hz)
{
    if (hz >= 1000.0)
        return juce::String (hz / 1000.0, 2) + " kHz";

    return juce::String (hz, 1) + " Hz";
}

// A playing rate of 0 means that none is known to differ, and the file's own figures are shown.
juce::String parvelin::FilterList::impulseText (const parvelin::ImpulseSource& impulse, double playingRate)
{
    // Thousands apart by a space, as the figures of a long response read best: "65 536 taps".
    const auto grouped = [] (int count)
    {
        auto text = juce::String (count);

        // Works from the right, so the positions still to come are not shifted by the spaces put
        // in: 1234567 becomes "1234 567", then "1 234 567". Stopping above 0 keeps a space from
        // the front of "123".
        for (int at = text.length() - 3; at > 0; at -= 3)
            text = text.substring (0, at) + " " + text.substring (at);

        return text;
    };

    const auto kHz = [] (double rate)
    {
        // Whole rates go without decimals, others get one: "48 kHz", "44.1 kHz".
        const double khz = rate / 1000.0;
        return juce::String (khz, std::round (khz) == khz ? 0 : 1) + " kHz";
    };

    const auto dot = juce::String::fromUTF8 (" \xc2\xb7 ");
    const int fileTaps = (int) impulse.taps.size();
    juce::String text;

    // What plays, and what the file holds when that differs (a response resampled to the host's rate).
    if (playingRate > 0.0 && playingRate != impulse.sampleRate)
        text << grouped (impulse.tapsAt (playingRate)) << " taps at " << kHz (playingRate) << " (" << grouped (fileTaps)
             << " at " << kHz (impulse.sampleRate) << ")";
    else
        text << grouped (fileTaps) << " taps" << dot << kHz (impulse.sampleRate);

    text << dot << "peak " << juce::String (impulse.peakMs(), 1) << " ms";

    if (impulse.file != juce::File())
        text << dot << impulse.file.getFileName();

    return text;
}

void parvelin::FilterList::paint (juce::Graphics& g)
{
    static const juce::Font font = Helmora::ui (13.0f);
    g.setFont (font);

    if (rows.empty())
    {
        g.setColour (Helmora::textTertiary);
        g.drawText ("No filter file loaded", getLocalBounds(), juce::Justification::centred, false);
        return;
    }

    using R = Row;
    const Column columns[] = {
        { &R::number, 12, 18, Helmora::textTertiary, juce::Justification::centredRight },
        { &R::typeText, 40, 86, Helmora::textSecondary, juce::Justification::centredLeft },
        { &R::freqText, 134, 84, Helmora::text, juce::Justification::centredRight },
        { &R::gainText, 228, 78, Helmora::text, juce::Justification::centredRight },
        { &R::qText, 316, 76, Helmora::textSecondary, juce::Justification::centredRight },
    };

    for (size_t i = 0; i < rows.size(); ++i)
    {
        const int y = (int) i * rowHeight;
        const auto& row = rows[i];

        // Both indexes use -1 for none, so without the first test every row that is not an EQ band
        // would light up while no band is highlighted.
        if (row.band >= 0 && row.band == highlightedBand)
        {
            g.setColour (Helmora::surfaceHover);
            g.fillRect (4, y, getWidth() - 8, rowHeight);
        }

        if (i > 0)
        {
            g.setColour (row.separator ? Helmora::textTertiary.withAlpha (0.5f) : Helmora::hairline);
            g.fillRect (12, y, getWidth() - 24, 1);
        }

        // The chip between the number and the type matches the band's curve.
        if (row.band >= 0)
        {
            g.setColour (Helmora::bandColour (row.band, engaged));
            // The chip takes x from 32 to 38, between the number's end at 30 and the type's start
            // at 40; 9 px down centres it in a 24-px row.
            g.fillEllipse (32.0f, (float) y + 9.0f, 6.0f, 6.0f);
        }

        for (const auto& c : columns)
        {
            g.setColour (c.colour);
            g.drawText (row.*(c.field), c.x, y, c.width, rowHeight, c.justification, false);
        }

        // This text starts at the frequency column and ends 12 px from the right edge, over the
        // number columns, so a row that uses it leaves those texts empty.
        if (row.wide.isNotEmpty())
        {
            g.setColour (Helmora::text);
            g.drawText (row.wide, 134, y, getWidth() - 146, rowHeight, juce::Justification::centredLeft, true);
        }
    }
}

// Works on its own copy, so the caller keeps its disabled bands; the order of the rest is
// unchanged.
std::vector<parvelin::FilterSpec> ParvelinEditor::listedBands (std::vector<parvelin::FilterSpec> bands)
{
    bands.erase (std::remove_if (bands.begin(), bands.end(), [] (const auto& b) { return ! b.enabled; }), bands.end());
    return bands;
}

std::vector<ParvelinEditor::FilterList::Row>
ParvelinEditor::listRowsFor (const std::vector<parvelin::FilterSpec>& scaledEq,
                             const ParvelinProcessor::ChannelSlot& slot, double playingRate, bool loadingResponse)
{
    std::vector<FilterList::Row> rows;
    int k = 1;

    for (const auto& b : listedBands (scaledEq))
    {
        rows.push_back ({ juce::String (k), parvelin::listNameOf (b.type), FilterList::formatHz (b.fc),
                          FilterList::formatDb (b.gain), juce::String (b.q, 2), false, k - 1 });
        ++k;
    }

    bool firstPhase = true;

    for (const auto& b : slot.phase)
    {
        if (! b.enabled)
            continue;

        const bool firstOrder = b.type == parvelin::FilterType::allPass1;
        rows.push_back ({ juce::String (k++), firstOrder ? "All-pass 1st" : "All-pass", FilterList::formatHz (b.fc),
                          emDash, firstOrder ? emDash : juce::String (b.q, 2), firstPhase && ! rows.empty() });
        firstPhase = false;
    }

    if (slot.playsWhole())
        rows.push_back ({ {}, "Delay", juce::String (slot.delayMs, 2) + " ms", {}, {}, ! rows.empty() });

    // The response plays after the sections, before the gain and the polarity: it is listed there.
    if (slot.impulse != nullptr || loadingResponse)
    {
        FilterList::Row row;
        row.typeText = "FIR";
        row.separator = ! rows.empty() && ! slot.playsWhole();
        const auto ellipsis = juce::String::fromUTF8 ("loading\xe2\x80\xa6");

        if (slot.impulse == nullptr)
            row.wide = ellipsis;
        else
            row.wide = (loadingResponse ? ellipsis + juce::String::fromUTF8 (" \xc2\xb7 ") : juce::String())
                       + FilterList::impulseText (*slot.impulse, playingRate);

        rows.push_back (row);
    }

    if (slot.playsWhole())
    {
        rows.push_back ({ {}, "Gain", {}, FilterList::formatDb (slot.gainDb), {}, false });

        if (slot.polarity < 0)
            rows.push_back ({ {}, "Polarity", {}, "Inverted", {}, false });
    }

    return rows;
}

void ParvelinEditor::RowViewport::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // Without vertical movement, or when all rows fit in the view, the base class handles the
    // wheel.
    if (wheel.deltaY == 0.0f || getVerticalScrollBar().getMaximumRangeLimit() <= getViewHeight())
    {
        Viewport::mouseWheelMove (e, wheel);
        return;
    }

    // A notch of a wheel moves a row or more, a touchpad's small steps a row each.
    const int rows = std::max (1, juce::roundToInt (std::abs (wheel.deltaY) * 4.0f));
    // A negative delta moves down the list: -0.5 gives two rows, 48 px, and 0.1 would round to
    // none but still moves one row up.
    setViewPosition (0, getViewPositionY() + (wheel.deltaY < 0.0f ? rows : -rows) * FilterList::rowHeight);
}

// Rounds any scroll position, such as one from dragging the bar, to the nearest row: 35 px goes
// back to 24, 36 px on to 48. Setting the position can call this again, and the comparison ends
// that because a snapped position needs no further move.
void ParvelinEditor::RowViewport::visibleAreaChanged (const juce::Rectangle<int>& area)
{
    const int row = FilterList::rowHeight;
    const int snapped = (area.getY() + row / 2) / row * row;

    if (snapped != area.getY())
        setViewPosition (area.getX(), snapped);
}
