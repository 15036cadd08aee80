#include "editor/ResponseCurve.h"

#include "editor/PlotAxes.h"
#include "look/Fonts.h"
#include "look/Palette.h"

juce::Colour ResponseCurve::channelColour (int channel)
{
    return Helmora::bandColour (channel, true);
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

void ResponseCurve::setPointer (std::optional<float> x)
{
    const auto readout = x.has_value() ? readoutAt (*x) : std::nullopt;
    pointerAt = readout.has_value() ? x : std::nullopt;
    repaint();

    const int band = readout.has_value() ? readout->band : -1;

    if (band != hoveredBand)
    {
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

void ResponseCurve::mouseDown (const juce::MouseEvent& e)
{
    for (const auto& s : switchSegments())
    {
        if (! s.box.contains (e.position))
            continue;

        if (s.view != nullptr && s.view != view)
        {
            view = s.view;
            if (onViewChosen)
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

        setPointer (pointerAt);
        repaint();
        return;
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

std::vector<ResponseCurve::Segment> ResponseCurve::switchSegments() const
{
    // Rows of small words in the plot's lower right corner, above the frequency labels: the views, and under them
    // the magnitude's ranges; a measurement's smoothings along the top.
    const auto p = PlotAxes::plotArea (getLocalBounds().toFloat());
    const auto font = Helmora::uiMedium (10.0f);
    std::vector<Segment> segments;

    const auto row = [&] (std::vector<Segment> items, float bottom)
    {
        float x = p.getRight() - 6.0f;

        for (auto it = items.rbegin(); it != items.rend(); ++it)
        {
#if JUCE_MAJOR_VERSION >= 8
            const float w = juce::GlyphArrangement::getStringWidth (font, it->text) + 10.0f;
#else
            const float w = font.getStringWidthFloat (it->text) + 10.0f;
#endif
            x -= w;
            it->box = { x, bottom - 16.0f, w, 16.0f };
        }

        segments.insert (segments.end(), items.begin(), items.end());
    };

    std::vector<Segment> views;

    for (const auto* v : PlotView::all())
        views.push_back ({ v->word(), {}, v, {}, {}, false });

    views.push_back ({ "ALL", {}, nullptr, {}, {}, true });
    // The views' words stay where they are whichever view is chosen, so that a click lands on what it aimed at.
    row (views, p.getBottom() - 24.0f);

    if (view->offersRanges())
    {
        std::vector<Segment> items;

        for (const int r : ranges)
            items.push_back ({ r == 0 ? juce::String ("FIT") : juce::String::fromUTF8 ("\xc2\xb1") + juce::String (r),
                               {},
                               nullptr,
                               r,
                               {} });

        row (items, p.getBottom() - 6.0f);
    }

    if (view->offersSmoothing (*this))
    {
        std::vector<Segment> items;

        for (const int s : smoothings)
            items.push_back ({ s == 0  ? juce::String ("RAW")
                               : s < 0 ? juce::String ("VAR")
                                       : "1/" + juce::String (s),
                               {},
                               nullptr,
                               {},
                               s,
                               false });

        row (items, p.getY() + 22.0f);
    }

    return segments;
}

bool ResponseCurve::isOn (const Segment& s) const
{
    return (s.view != nullptr && s.view == view) || (s.range.has_value() && *s.range == rangeDb)
           || (s.smoothing.has_value() && *s.smoothing == smoothing)
           || (s.overlay && overlayAll && view->overlaysChannels());
}

void ResponseCurve::drawSwitch (juce::Graphics& g) const
{
    g.setFont (Helmora::uiMedium (10.0f));

    for (const auto& s : switchSegments())
    {
        const bool on = isOn (s);
        g.setColour (on ? Helmora::hairlineStrong : Helmora::menuBackground.withAlpha (0.85f));
        g.fillRoundedRectangle (s.box.reduced (1.0f), 4.0f);
        // The switch is a control, not the correction: it does not dim with Engage off.
        g.setColour (on ? Helmora::accent : Helmora::textSecondary);
        g.drawText (s.text, s.box, juce::Justification::centred, false);
    }
}

void ResponseCurve::paint (juce::Graphics& g)
{
    const auto b = getLocalBounds().toFloat();
    g.setColour (Helmora::surface);
    g.fillRoundedRectangle (b, 12.0f);
    g.setColour (Helmora::hairline);
    g.drawRoundedRectangle (b.reduced (0.5f), 12.0f, 1.0f);

    {
        juce::Graphics::ScopedSaveState saved (g);
        const auto readout = pointerAt.has_value() ? readoutAt (*pointerAt) : std::nullopt;
        view->paint (g, *this, PlotAxes::plotArea (b), b, readout, pointerAt.value_or (0.0f));
    }

    drawSwitch (g);
}
