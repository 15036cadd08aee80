#include "editor/ResponseCurve.h"

#include "editor/PlotAxes.h"
#include "look/Fonts.h"
#include "look/Palette.h"
#include "plugin/Aim.h"

ResponseCurve::ResponseCurve()
{
    for (int k = 0; k < wordGroupCount; ++k)
    {
        groups[(size_t) k] = std::make_unique<WordGroup> (*this, (WordGroupKind) k);
        addChildComponent (*groups[(size_t) k]);
    }
}

void ResponseCurve::resized()
{
    layoutWords();
}

ResponseCurve::WordGroupKind ResponseCurve::groupOf (const Segment& s)
{
    if (s.view != nullptr)
        return viewWords;
    if (s.overlay || s.room)
        return overlayWords;
    if (s.rangeMenu)
        return fitRangeWord;
    if (s.range.has_value())
        return rangeWords;
    if (s.smoothing.has_value())
        return smoothingWords;
    return targetWord;
}

std::vector<ResponseCurve::Segment> ResponseCurve::segmentsOf (WordGroupKind kind, const std::vector<Segment>& all)
{
    std::vector<Segment> in;

    for (const auto& s : all)
        if (groupOf (s) == kind)
            in.push_back (s);

    return in;
}

void ResponseCurve::layoutWords()
{
    const auto all = switchSegments();

    for (auto& group : groups)
    {
        const auto words = segmentsOf (group->kind, all);

        if (words.empty())
        {
            group->setVisible (false);
            continue;
        }

        // Where one word is always chosen, the keys start from it; else from where they were.
        for (size_t i = 0; i < words.size(); ++i)
            if (! group->hasKeyboardFocus (false) && isOn (words[i]))
                group->current = (int) i;

        group->current = juce::jlimit (0, (int) words.size() - 1, group->current);
        group->setBounds (words[(size_t) group->current].box.toNearestInt());
        group->setVisible (true);
    }
}

ResponseCurve::WordGroup::WordGroup (ResponseCurve& o, WordGroupKind k) : kind (k), owner (o)
{
    static const char* const titles[] = {
        "View", "Overlay and room", "Deviation range", "Range", "Smoothing", "Target"
    };
    setTitle (titles[k]);
    setWantsKeyboardFocus (true);
    setInterceptsMouseClicks (false, false);
}

bool ResponseCurve::WordGroup::keyPressed (const juce::KeyPress& key)
{
    const auto words = segmentsOf (kind, owner.switchSegments());
    const auto code = key.getKeyCode();

    if (words.empty() || key.getModifiers().isCommandDown() || key.getModifiers().isAltDown())
        return false;

    const bool chooses = kind == viewWords || kind == rangeWords || kind == smoothingWords;
    const int step = code == juce::KeyPress::rightKey || code == juce::KeyPress::downKey ? 1
                     : code == juce::KeyPress::leftKey || code == juce::KeyPress::upKey  ? -1
                                                                                         : 0;

    if (step != 0)
    {
        current = juce::jlimit (0, (int) words.size() - 1, current + step);

        if (chooses)
            owner.press (words[(size_t) current]);

        owner.layoutWords();
        return true;
    }

    if (code == juce::KeyPress::returnKey || code == juce::KeyPress::spaceKey)
    {
        owner.press (words[(size_t) juce::jlimit (0, (int) words.size() - 1, current)]);
        return true;
    }

    return false;
}

juce::Colour ResponseCurve::channelColour (int channel)
{
    return Helmora::channelColour (channel);
}

std::optional<ResponseCurve::Readout> ResponseCurve::readoutAt (float x) const
{
    const auto p = PlotAxes::plotArea (getLocalBounds().toFloat());

    if (p.getWidth() <= 0.0f || x < p.getX() || x > p.getRight())
        return std::nullopt;

    return view->readoutAt (*this, p, x);
}

juce::String ResponseCurve::readoutText (const Readout& r)
{
    return r.view != nullptr ? r.view->readoutText (r) : juce::String();
}

// Moves or clears the pointer, redraws, and reports the hovered band. A position that yields no
// read-out is dropped, so pointerAt set here stands for something that could be read at that
// moment. The listener hears of a band only when it changes, with -1 for none.
void ResponseCurve::setPointer (std::optional<float> x)
{
    const auto readout = x.has_value() ? readoutAt (*x) : std::nullopt;
    pointerAt = readout.has_value() ? x : std::nullopt;
    repaint();

    const int band = readout.has_value() ? readout->band : -1;

    if (band != hoveredBand)
    {
        // Stored before the call, so that a listener that leads back here finds the new state and
        // is not called again for the same band.
        hoveredBand = band;

        if (onHoverBand)
            onHoverBand (band);
    }
}

void ResponseCurve::mouseMove (const juce::MouseEvent& e)
{
    setPointer (e.position.x);
}

void ResponseCurve::mouseExit (const juce::MouseEvent&)
{
    setPointer (std::nullopt);
}

void ResponseCurve::zoomTime (double factor, float x)
{
    const auto p = PlotAxes::plotArea (getLocalBounds().toFloat());

    if (! view->zoomsInTime() || showRoom || p.getWidth() <= 0.0f)
        return;

    // About the time under the pointer; from 0.05 ms wide to four times the fit, never before 0.
    const auto [from, to] = view->timeShownMs (*this);
    const double at = from + (to - from) * juce::jlimit (0.0, 1.0, (double) ((x - p.getX()) / p.getWidth()));
    const double span = juce::jlimit (0.05, 4.0 * std::max (view->timeFitMs (*this), 1.0), (to - from) * factor);
    const double start = std::max (0.0, at - (at - from) * span / (to - from));
    timeWindow = std::make_pair (start, start + span);
    setPointer (pointerAt);
    repaint();
}

void ResponseCurve::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (view->zoomsInTime() && wheel.deltaY != 0.0f)
        zoomTime (std::pow (0.5, (double) wheel.deltaY * (wheel.isReversed ? -2.0 : 2.0)), e.position.x);
}

void ResponseCurve::mouseDrag (const juce::MouseEvent& e)
{
    const auto p = PlotAxes::plotArea (getLocalBounds().toFloat());

    if (! view->zoomsInTime() || showRoom || ! dragFrom.has_value() || p.getWidth() <= 0.0f)
        return;

    const auto [from, to] = *dragFrom;
    const double shift = -(double) (e.position.x - e.mouseDownPosition.x) / p.getWidth() * (to - from);
    const double start = std::max (0.0, from + shift);
    timeWindow = std::make_pair (start, start + (to - from));
    setPointer (e.position.x);
}

void ResponseCurve::mouseDoubleClick (const juce::MouseEvent&)
{
    if (view->zoomsInTime())
    {
        timeWindow.reset();
        setPointer (pointerAt);
        repaint();
    }
}

void ResponseCurve::press (const Segment& s)
{
    if (s.view != nullptr)
    {
        // A view chosen leaves the room's table.
        const bool changed = s.view != view || showRoom;
        view = s.view;
        showRoom = false;

        if (changed && onViewChosen)
            onViewChosen (*view);
    }
    else if (s.range.has_value() && *s.range != rangeDb)
    {
        rangeDb = *s.range;
        if (onRangeChosen)
            onRangeChosen (rangeDb);
    }
    else if (s.smoothing.has_value() && *s.smoothing != smoothing)
    {
        smoothing = *s.smoothing;
        if (onSmoothingChosen)
            onSmoothingChosen (smoothing);
    }
    else if (s.overlay)
    {
        overlayAll = ! overlayAll;
        if (onOverlayChosen)
            onOverlayChosen (overlayAll);
    }
    else if (s.room)
    {
        showRoom = ! showRoom;
        if (onRoomChosen)
            onRoomChosen (showRoom);
    }
    else if (s.targetMenu && onTargetMenu)
    {
        onTargetMenu (s.box.toNearestInt());
    }
    else if (s.rangeMenu && onFitRangeMenu)
    {
        onFitRangeMenu (s.box.toNearestInt());
    }

    setPointer (pointerAt);
    layoutWords();
    repaint();
}

void ResponseCurve::mouseDown (const juce::MouseEvent& e)
{
    dragFrom.reset();

    if (view->zoomsInTime() && PlotAxes::plotArea (getLocalBounds().toFloat()).contains (e.position))
        dragFrom = view->timeShownMs (*this);

    for (const auto& s : switchSegments())
    {
        if (s.box.contains (e.position))
        {
            press (s);
            return;
        }
    }

    // A click on another channel's curve selects that channel.
    if (const int channel = overlayAt (e.position); channel >= 0 && onChannelPicked)
        onChannelPicked (channel);
}

int ResponseCurve::overlayAt (juce::Point<float> position) const
{
    const auto p = PlotAxes::plotArea (getLocalBounds().toFloat());

    if (! overlayAll || ! p.contains (position) || ! view->overlaysChannels())
        return -1;

    const double hz = PlotAxes::frequencyOfX (p, position.x);
    const auto axis = view->valueAxis (*this);
    int nearest = -1;
    float distance = 6.0f;

    for (const auto& o : overlays)
    {
        const float d = std::abs (axis.yOf (p, view->overlayValue (*this, o, hz)) - position.y);

        if (d < distance)
        {
            distance = d;
            nearest = o.channel;
        }
    }

    return nearest;
}

namespace
{
/** The room a menu's segment leaves at its right for the small triangle that says it opens one. */
constexpr float menuMark = 9.0f;
} // namespace

std::vector<ResponseCurve::Segment> ResponseCurve::switchSegments() const
{
    // Two strips outside the curves, whatever the view: under the frequencies the views with ALL and ROOM from the
    // left, the deviation's figure after them and the magnitude's ranges at the right; above the plot a
    // measurement's smoothings and its target at the right. Each word keeps its place when another is chosen.
    const auto b = getLocalBounds().toFloat();
    const auto top = PlotAxes::topStrip (b), bottom = PlotAxes::bottomStrip (b);
    const auto font = Helmora::uiMedium (10.0f);
    std::vector<Segment> segments;

    const auto fromLeft = [&] (std::vector<Segment> items, juce::Rectangle<float> strip, float x)
    {
        for (auto& it : items)
        {
            const float w =
                Helmora::textWidth (font, it.text) + 10.0f + (it.targetMenu || it.rangeMenu ? menuMark : 0.0f);
            it.box = { x, strip.getY() + 2.0f, w, 16.0f };
            x += w;
        }

        segments.insert (segments.end(), items.begin(), items.end());
        return x;
    };

    const auto fromRight = [&] (std::vector<Segment> items, juce::Rectangle<float> strip)
    {
        float x = strip.getRight();

        for (auto it = items.rbegin(); it != items.rend(); ++it)
        {
            const float w =
                Helmora::textWidth (font, it->text) + 10.0f + (it->targetMenu || it->rangeMenu ? menuMark : 0.0f);
            x -= w;
            it->box = { x, strip.getY() + 2.0f, w, 16.0f };
        }

        segments.insert (segments.end(), items.begin(), items.end());
        return x;
    };

    std::vector<Segment> views;

    for (const auto* v : PlotView::all())
        views.push_back ({ v->word(), {}, v, {}, {}, false });

    views.push_back ({ "ALL", {}, nullptr, {}, {}, true });
    Segment roomWord;
    roomWord.text = "ROOM";
    roomWord.room = true;
    views.push_back (roomWord);
    float x = fromLeft (views, bottom, bottom.getX() - 5.0f);

    if (target.has_value() && view->offersRanges() && ! showRoom)
    {
        Segment figure;
        figure.text = parvelin::deviationText (target->deviation, fitFromHz, fitToHz);
        figure.rangeMenu = true;
        x = fromLeft ({ figure }, bottom, x + 12.0f);
    }

    if (view->offersRanges() && ! showRoom)
    {
        std::vector<Segment> items;

        for (const int r : ranges)
            items.push_back ({ r == 0 ? juce::String ("FIT") : juce::String::fromUTF8 ("\xc2\xb1") + juce::String (r),
                               {},
                               nullptr,
                               r,
                               {} });

        fromRight (items, bottom);
    }

    std::vector<Segment> items;

    if (view->offersSmoothing (*this) && ! showRoom)
    {
        for (const int s : smoothings)
            items.push_back ({ s == 0  ? juce::String ("RAW")
                               : s < 0 ? juce::String ("VAR")
                                       : "1/" + juce::String (s),
                               {},
                               nullptr,
                               {},
                               s,
                               false });
    }

    if ((view->offersRanges() && ! measuredHz.empty()) || showRoom)
    {
        Segment aim;
        aim.text = (fitting ? juce::String::fromUTF8 ("FITTING\xe2\x80\xa6") : juce::String ("TARGET"));
        aim.targetMenu = true;
        items.push_back (aim);
    }

    fromRight (items, top);
    return segments;
}

juce::Rectangle<float> ResponseCurve::legendSpace() const
{
    const auto top = PlotAxes::topStrip (getLocalBounds().toFloat());
    float right = top.getRight();

    for (const auto& s : switchSegments())
        if (s.box.getY() < top.getBottom())
            right = std::min (right, s.box.getX());

    return top.withRight (right - 8.0f);
}

bool ResponseCurve::isOn (const Segment& s) const
{
    return (s.view != nullptr && s.view == view && ! showRoom) || (s.range.has_value() && *s.range == rangeDb)
           || (s.smoothing.has_value() && *s.smoothing == smoothing)
           || (s.overlay && overlayAll && view->overlaysChannels() && ! showRoom) || (s.room && showRoom);
}

void ResponseCurve::drawSwitch (juce::Graphics& g) const
{
    g.setFont (Helmora::uiMedium (10.0f));

    for (const auto& s : switchSegments())
    {
        const bool on = isOn (s);
        const bool menu = s.targetMenu || s.rangeMenu;

        if (on || menu)
        {
            g.setColour (on ? Helmora::hairlineStrong : Helmora::surfaceHover);
            g.fillRoundedRectangle (s.box.reduced (1.0f), 4.0f);
        }

        // The switch is a control, not the correction: it does not dim with Engage off.
        g.setColour (on ? Helmora::accent : menu ? Helmora::text : Helmora::textSecondary);
        g.drawText (s.text, menu ? s.box.withTrimmedRight (menuMark) : s.box, juce::Justification::centred, false);

        if (menu)
        {
            juce::Path mark;
            const float x = s.box.getRight() - menuMark - 1.0f, y = s.box.getCentreY();
            mark.addTriangle (x, y - 1.5f, x + 6.0f, y - 1.5f, x + 3.0f, y + 2.0f);
            g.fillPath (mark);
        }
    }
}

void ResponseCurve::drawLegendAndReadout (juce::Graphics& g, const std::optional<Readout>& readout) const
{
    const auto area = legendArea;

    if (readout.has_value())
    {
        g.setFont (Helmora::uiMedium (11.0f));
        g.setColour (Helmora::text);
        g.drawFittedText (readoutText (*readout), area.toNearestInt(), juce::Justification::centredLeft, 1, 0.85f);
        return;
    }

    g.setFont (Helmora::ui (10.0f));
    float x = area.getX();

    const auto word = [&] (const juce::String& text, juce::Colour colour)
    {
        const float w = Helmora::textWidth (g.getCurrentFont(), text);

        if (x + w > area.getRight())
            return false;

        g.setColour (colour);
        g.drawText (text, juce::Rectangle<float> (x, area.getY(), w + 1.0f, area.getHeight()),
                    juce::Justification::centredLeft, false);
        x += w + 10.0f;
        return true;
    };

    // In ALL, every channel's deviation from its target in its own colour; as many as there is room for, the
    // room's table has them all.
    if (overlayAll && view->overlaysChannels() && view->offersRanges() && ! showRoom)
    {
        bool any = false;

        for (const auto& r : room)
            if (r.deviation.has_value())
            {
                any = true;

                if (! word (r.label + " " + juce::String (r.deviation->rmsDb, 1), r.colour))
                {
                    word (juce::String::fromUTF8 ("\xe2\x80\xa6"), Helmora::textTertiary);
                    break;
                }
            }

        if (any)
            word ("dB RMS from target", Helmora::textTertiary);

        return;
    }

    if (showRoom)
        return;

    if (const auto note = view->legendNote (*this); note.isNotEmpty())
    {
        g.setColour (Helmora::textTertiary);
        g.drawFittedText (note, area.toNearestInt(), juce::Justification::centredLeft, 1, 0.85f);
        return;
    }

    if (! view->offersSmoothing (*this))
        return;

    const auto swatch = [&] (const juce::String& text, juce::Colour colour, bool dashed)
    {
        g.setColour (colour);
        const float y = area.getCentreY();

        if (dashed)
            for (float dx = 0.0f; dx < 14.0f; dx += 5.0f)
                g.fillRect (x + dx, y - 0.75f, 3.0f, 1.5f);
        else
            g.fillRect (x, y - 0.75f, 14.0f, 1.5f);

        x += 18.0f;
        word (text, Helmora::textSecondary);
    };

    swatch ("measured", Helmora::textSecondary, false);
    swatch ("predicted", Helmora::text, false);

    if (target.has_value() && view->offersRanges())
        swatch ("target: " + target->name, Helmora::targetCurve, true);

    word ("0 dB = " + juce::String (measuredReference(), 1) + " dB", Helmora::textTertiary);
}

void ResponseCurve::drawRoom (juce::Graphics& g, juce::Rectangle<float> p) const
{
    g.setColour (Helmora::hairline);
    g.drawRect (p, 1.0f);

    auto area = p.reduced (8.0f, 4.0f);

    if (latencyWarning.isNotEmpty())
    {
        g.setFont (Helmora::uiMedium (10.0f));
        g.setColour (Helmora::alert);
        g.drawFittedText (latencyWarning, area.removeFromBottom (16.0f).toNearestInt(),
                          juce::Justification::centredLeft, 1, 0.85f);
    }

    // Sixteen channels go in two columns of eight.
    const float rowHeight = 16.0f;
    const int perColumn = std::max (1, (int) ((area.getHeight() - rowHeight) / rowHeight));
    const int columns = room.size() > (size_t) perColumn ? 2 : 1;
    const float columnWidth = area.getWidth() / (float) columns;
    const float widths[] = { 0.14f, 0.36f, 0.16f, 0.17f, 0.17f };
    const char* headings[] = { "", "deviation", "delay", "level", "latency" };

    for (int c = 0; c < columns; ++c)
    {
        auto column =
            juce::Rectangle<float> (area.getX() + c * columnWidth, area.getY(), columnWidth - 12.0f, area.getHeight());

        const auto cells = [&] (juce::Rectangle<float> row)
        {
            std::array<juce::Rectangle<float>, 5> out;
            float cx = row.getX();

            for (size_t k = 0; k < out.size(); ++k)
            {
                const float w = widths[k] * row.getWidth();
                out[k] = { cx, row.getY(), w, row.getHeight() };
                cx += w;
            }

            return out;
        };

        g.setFont (Helmora::ui (10.0f));
        g.setColour (Helmora::textTertiary);
        const auto head = cells (column.removeFromTop (rowHeight));

        for (size_t k = 1; k < head.size(); ++k)
            g.drawText (headings[k], head[k], juce::Justification::centredRight, false);

        for (size_t i = (size_t) (c * perColumn); i < room.size() && i < (size_t) ((c + 1) * perColumn); ++i)
        {
            const auto& r = room[i];
            const auto cell = cells (column.removeFromTop (rowHeight));
            g.setFont (Helmora::uiMedium (11.0f));
            g.setColour (r.bypassed ? Helmora::bypassBand : r.colour);
            g.drawText (r.label, cell[0], juce::Justification::centredLeft, true);
            g.setColour (r.bypassed ? Helmora::textTertiary : Helmora::text);
            g.drawText (r.deviation.has_value()
                            ? juce::String::fromUTF8 ("\xc2\xb1") + juce::String (r.deviation->maxDb, 1) + " (RMS "
                                  + juce::String (r.deviation->rmsDb, 1) + ")"
                            : juce::String::fromUTF8 ("\xe2\x80\x94"),
                        cell[1], juce::Justification::centredRight, true);
            g.drawText (juce::String (r.delayMs, 2) + " ms", cell[2], juce::Justification::centredRight, true);
            g.drawText (r.measured ? juce::String (r.levelDb, 1) + " dB" : juce::String::fromUTF8 ("\xe2\x80\x94"),
                        cell[3], juce::Justification::centredRight, true);
            g.drawText (juce::String (r.latencyMs, 2) + " ms", cell[4], juce::Justification::centredRight, true);
        }
    }
}

void ResponseCurve::paint (juce::Graphics& g)
{
    const auto b = getLocalBounds().toFloat();
    g.setColour (Helmora::surface);
    g.fillRoundedRectangle (b, 12.0f);
    g.setColour (Helmora::hairline);
    g.drawRoundedRectangle (b.reduced (0.5f), 12.0f, 1.0f);

    legendArea = legendSpace();
    const auto readout = pointerAt.has_value() && ! showRoom ? readoutAt (*pointerAt) : std::nullopt;

    if (showRoom)
    {
        drawRoom (g, PlotAxes::plotArea (b));
    }
    else
    {
        juce::Graphics::ScopedSaveState saved (g);
        view->paint (g, *this, PlotAxes::plotArea (b), b, readout, pointerAt.value_or (0.0f));
    }

    drawLegendAndReadout (g, readout);
    drawSwitch (g);
}
