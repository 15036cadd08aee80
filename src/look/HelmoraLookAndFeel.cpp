#include "look/HelmoraLookAndFeel.h"

#include "look/Fonts.h"
#include "look/Palette.h"

namespace
{
/** The control's bounds inset half a pixel, so one-pixel outlines fall on pixel centres. */
juce::Rectangle<float> controlBounds (const juce::Component& c)
{
    return c.getLocalBounds().toFloat().reduced (0.5f);
}

// Strokes a one-pixel line just inside r. The extra half pixel is half the line's width: an r from
// 0 to 100 is stroked along 0.5 and 99.5, so the line covers 0 to 1 and 99 to 100 and does not
// spill past a fill of the same r.
void outline (juce::Graphics& g, juce::Rectangle<float> r, float corner, juce::Colour colour)
{
    g.setColour (colour);
    g.drawRoundedRectangle (r.reduced (0.5f), corner, 1.0f);
}
} // namespace

namespace
{
/** The framework's colour scheme in the house palette: what its own windows take their colours from (the file
    browser, alert windows, the Standalone's window), where no colour below says otherwise. */
juce::LookAndFeel_V4::ColourScheme houseScheme()
{
    // The entries are positional, in the order of the framework's UIColour: window, widget and
    // menu background, outline, default text, default fill, highlighted text, highlighted fill,
    // menu text. Swapping two still compiles and recolours the wrong parts.
    return { Helmora::background,     Helmora::menuBackground, Helmora::menuBackground,
             Helmora::hairlineStrong, Helmora::text,           Helmora::menuBackground.brighter (0.15f),
             Helmora::text,           Helmora::accentDim,      Helmora::text };
}
} // namespace

HelmoraLookAndFeel::HelmoraLookAndFeel() : juce::LookAndFeel_V4 (houseScheme())
{
    // The base constructor has already filled the table from the scheme, so these calls override
    // single entries. A later setColourScheme would fill the table from the scheme again and undo
    // those it covers.
    setColour (juce::ResizableWindow::backgroundColourId, Helmora::background);
    setColour (juce::Slider::textBoxTextColourId, Helmora::text);
    setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    setColour (juce::Label::textColourId, Helmora::text);
    setColour (juce::ScrollBar::thumbColourId, Helmora::hairlineStrong);
    setColour (juce::ScrollBar::trackColourId, juce::Colours::transparentBlack);
    setColour (juce::PopupMenu::backgroundColourId, Helmora::menuBackground);
    setColour (juce::PopupMenu::textColourId, Helmora::text);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, Helmora::accentSoft);
    setColour (juce::PopupMenu::highlightedTextColourId, Helmora::text);

    // The editors of the knobs' value boxes, and the tooltips.
    setColour (juce::Label::backgroundWhenEditingColourId, Helmora::menuBackground);
    setColour (juce::Label::textWhenEditingColourId, Helmora::text);
    setColour (juce::Label::outlineWhenEditingColourId, Helmora::accent);
    setColour (juce::TextEditor::backgroundColourId, Helmora::menuBackground);
    setColour (juce::TextEditor::textColourId, Helmora::text);
    setColour (juce::TextEditor::highlightColourId, Helmora::accentSoft);
    setColour (juce::TextEditor::highlightedTextColourId, Helmora::text);
    setColour (juce::TextEditor::outlineColourId, Helmora::hairline);
    setColour (juce::TextEditor::focusedOutlineColourId, Helmora::accent);
    setColour (juce::CaretComponent::caretColourId, Helmora::accent);
    setColour (juce::TooltipWindow::backgroundColourId, Helmora::menuBackground);
    setColour (juce::TooltipWindow::textColourId, Helmora::text);
    setColour (juce::TooltipWindow::outlineColourId, Helmora::hairlineStrong);
}

void HelmoraLookAndFeel::drawScrollbar (juce::Graphics& g, juce::ScrollBar&, int x, int y, int width, int height,
                                        bool isScrollbarVertical, int thumbStartPosition, int thumbSize,
                                        bool isMouseOver, bool)
{
    // A bar with no thumb stays blank, since no track is drawn here either.
    if (thumbSize <= 0)
        return;

    // The thumb is five pixels thick whatever the bar's own thickness, and centred across it: a
    // vertical bar 11 wide at x 0 gets a thumb from 3 to 8.
    const auto thumb = isScrollbarVertical
                           ? juce::Rectangle<int> (x + width / 2 - 2, thumbStartPosition, 5, thumbSize)
                           : juce::Rectangle<int> (thumbStartPosition, y + height / 2 - 2, thumbSize, 5);

    // Seen at a glance on the cards, brighter under the mouse.
    g.setColour (Helmora::text.withAlpha (isMouseOver ? 0.45f : 0.28f));
    g.fillRoundedRectangle (thumb.toFloat(), 2.0f);
}

// The requested name and style are ignored, so a request for bold gets the regular face as well.
juce::Typeface::Ptr HelmoraLookAndFeel::getTypefaceForFont (const juce::Font&)
{
    return Helmora::uiTypeface();
}

void HelmoraLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto r = controlBounds (button);
    const bool enabled = button.isEnabled();

    // A button that stands for a state that holds (the set that plays) is drawn as the selected tab is.
    if (button.getToggleState())
    {
        // This branch returns before the enabled, pressed and hover states are looked at, so none
        // of them changes the look of a button that is on.
        g.setColour (Helmora::accentSoft);
        g.fillRoundedRectangle (r, 12.0f);
        outline (g, r, 12.0f, Helmora::accent);
        return;
    }

    // The order of the tests sets the precedence: disabled wins over pressed, and pressed over
    // hover. Disabled halves the surface's alpha, from 10 to 5 of 255.
    g.setColour (! enabled                       ? Helmora::surface.withMultipliedAlpha (0.5f)
                 : shouldDrawButtonAsDown        ? Helmora::surface2
                 : shouldDrawButtonAsHighlighted ? Helmora::surfaceHover
                                                 : Helmora::surface);
    g.fillRoundedRectangle (r, 12.0f);
    outline (g, r, 12.0f, enabled ? Helmora::hairline : Helmora::hairline.withMultipliedAlpha (0.5f));
}

void HelmoraLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    // Disabled (Clear with nothing to clear), the label recedes to the tertiary text.
    g.setColour (button.isEnabled() ? Helmora::text : Helmora::textTertiary);
    // The text shrinks with buttons under 21 pixels high: at 20 it is 12.4, while at 21 the
    // product is 13.02 and the cap of 13 takes over.
    g.setFont (Helmora::uiMedium (std::min (13.0f, 0.62f * (float) button.getHeight()))); // small buttons too
    g.drawText (button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, false);
}

void HelmoraLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button,
                                           bool shouldDrawButtonAsHighlighted, bool)
{
    const bool on = button.getToggleState();
    const auto r = controlBounds (button);

    g.setColour (on ? Helmora::accentSoft : (shouldDrawButtonAsHighlighted ? Helmora::surfaceHover : Helmora::surface));
    g.fillRoundedRectangle (r, 12.0f);
    outline (g, r, 12.0f, on ? Helmora::accent : Helmora::hairline);

    g.setColour (on ? Helmora::accent : Helmora::textTertiary);
    // With the left edge at 0.5 the dot is centred on 14.5 and spans 10.5 to 18.5. The text starts
    // at 28.5, ten pixels clear of it; moving one means moving the other.
    g.fillEllipse (juce::Rectangle<float> (8.0f, 8.0f).withCentre ({ r.getX() + 14.0f, r.getCentreY() }));

    g.setColour (on ? Helmora::text : Helmora::textSecondary);
    g.setFont (Helmora::uiMedium (13.0f));
    // The width is held at zero or more, so a button narrower than the 28 pixels kept for the dot
    // gets an empty text area and not a negative one.
    g.drawText (
        button.getButtonText(),
        juce::Rectangle<float> (r.getX() + 28.0f, r.getY(), juce::jmax (0.0f, r.getWidth() - 28.0f), r.getHeight()),
        juce::Justification::centredLeft, false);
}

juce::Label* HelmoraLookAndFeel::createSliderTextBox (juce::Slider& slider)
{
    auto* label = juce::LookAndFeel_V4::createSliderTextBox (slider);

    // The value box hands its own colours to the editor it opens, and the framework gives it the slider scheme's
    // (a blue-grey selection, a grey frame): give it the house's instead.
    label->setColour (juce::TextEditor::backgroundColourId, Helmora::menuBackground);
    label->setColour (juce::TextEditor::textColourId, Helmora::text);
    label->setColour (juce::TextEditor::highlightColourId, Helmora::accentSoft);
    label->setColour (juce::TextEditor::highlightedTextColourId, Helmora::text);
    label->setColour (juce::TextEditor::outlineColourId, Helmora::accent);
    label->setColour (juce::TextEditor::focusedOutlineColourId, Helmora::accent);

    // The typed value stands where the shown one stood: centred in the field.
    struct Centring : juce::Label::Listener
    {
        // Pure virtual in the listener interface, so it has to be defined even though nothing
        // happens here.
        void labelTextChanged (juce::Label*) override {}
        void editorShown (juce::Label*, juce::TextEditor& editor) override
        {
            editor.setJustification (juce::Justification::centred);
        }
    };
    // Labels keep a bare pointer to a listener and do not own it, so it must outlive every box.
    // One static object serves them all because it holds no state.
    static Centring centring;
    label->addListener (&centring);
    return label;
}

namespace
{
// Tells a label's in-place editor from a free-standing one by its parent. It is true for the
// editor of any label, not just a knob's, and false for an editor without a parent, as the cast of
// null gives null.
bool isValueBox (const juce::TextEditor& editor)
{
    return dynamic_cast<const juce::Label*> (editor.getParentComponent()) != nullptr;
}
} // namespace

void HelmoraLookAndFeel::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    if (! isValueBox (editor))
    {
        juce::LookAndFeel_V4::fillTextEditorBackground (g, width, height, editor);
        return;
    }

    // A value being typed keeps the rounded field of the value it replaces, which the box draws beneath.
    juce::ignoreUnused (g);
}

// For a label's editor the frame is always in the accent, focused or not. In an editor 60 wide it
// is stroked along 1.5 and 58.5, filling whole pixels just inside the edge.
void HelmoraLookAndFeel::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    if (! isValueBox (editor))
    {
        juce::LookAndFeel_V4::drawTextEditorOutline (g, width, height, editor);
        return;
    }

    // On whole pixels: a frame in the accent is seen crisp.
    outline (g, editor.getLocalBounds().toFloat().reduced (1.0f), 8.0f, Helmora::accent);
}

// Sorts labels by parent and property. A slider's label, or one carrying fieldProperty, gets the
// field and the house text; a combo box's label gets the text alone; any other goes to the
// framework's drawing.
void HelmoraLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    // The house's fields: the knobs' value boxes, and the labels that ask for one. Any other label (a caption in
    // the framework's file browser, say) is plain text.
    if (dynamic_cast<juce::Slider*> (label.getParentComponent()) == nullptr
        && dynamic_cast<juce::ComboBox*> (label.getParentComponent()) == nullptr
        && ! label.getProperties().contains (fieldProperty))
    {
        juce::LookAndFeel_V4::drawLabel (g, label);
        return;
    }

    const auto r = controlBounds (label);

    // A combo box's own label sits on the combo's field: it gets no field of its own.
    if (dynamic_cast<juce::ComboBox*> (label.getParentComponent()) == nullptr)
    {
        g.setColour (Helmora::surface2);
        g.fillRoundedRectangle (r, 8.0f);
        outline (g, r, 8.0f, Helmora::hairline);
    }

    // The open editor shows the text, so drawing it here too would double it. The return has to
    // come after the field is painted, because the editor leaves its own background clear.
    if (label.isBeingEdited())
        return;

    // Built on the first paint and kept. The label's own font is not consulted, so a field's text
    // is 13 high whatever was set on the label.
    static const juce::Font field = Helmora::ui (13.0f);
    g.setColour (label.findColour (juce::Label::textColourId));
    g.setFont (field);
    // Ten pixels are kept free on each side: a label 60 wide has its text between 10.5 and 49.5.
    // Text that is too long ends in an ellipsis.
    g.drawText (
        label.getText(),
        juce::Rectangle<float> (r.getX() + 10.0f, r.getY(), juce::jmax (0.0f, r.getWidth() - 20.0f), r.getHeight()),
        label.getJustificationType(), true);
}

void HelmoraLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                           float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle,
                                           juce::Slider& slider)
{
    const float cx = (float) x + (float) width / 2.0f;
    const float cy = (float) y + (float) height / 2.0f;
    // The smaller side sets the size, so the knob stays round in an oblong area. At 64 by 64 the
    // radius is 30 and the arc's 25.2; with its three-pixel stroke the arc ends at 26.7, inside
    // the bounds.
    const float radius = (float) juce::jmin (width, height) / 2.0f - 2.0f;
    const float arcRadius = 0.84f * radius;
    const juce::PathStrokeType stroke (3.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    juce::Path track;
    track.addCentredArc (cx, cy, arcRadius, arcRadius, 0.0f, rotaryStartAngle, rotaryEndAngle, true);
    g.setColour (Helmora::hairline);
    g.strokePath (track, stroke);

    const float value = rotaryStartAngle + sliderPosProportional * (rotaryEndAngle - rotaryStartAngle);
    // The origin is zero's place in the range: from -18 to 6 it lies at 18 / 24, three quarters of
    // the way round. That is a linear reading, so it meets the needle's position at zero only on a
    // slider without skew.
    const auto min = slider.getMinimum(), max = slider.getMaximum();

    // A range across zero (the output trim) fills from zero; the others fill from the start.
    const float origin =
        (min < 0.0 && max > 0.0)
            ? rotaryStartAngle + (float) ((0.0 - min) / (max - min)) * (rotaryEndAngle - rotaryStartAngle)
            : rotaryStartAngle;

    // Next to the origin there is no arc worth showing, but the stroke's rounded caps would still
    // paint a dot.
    if (std::abs (value - origin) > 0.001f)
    {
        juce::Path arc;
        // The angles are ordered from low to high, so a value below the origin fills back towards
        // it in the same way as one above fills forward.
        arc.addCentredArc (cx, cy, arcRadius, arcRadius, 0.0f, juce::jmin (origin, value), juce::jmax (origin, value),
                           true);
        g.setColour (slider.isEnabled() ? Helmora::accent : Helmora::accentDim);
        g.strokePath (arc, stroke);
    }

    g.setColour (Helmora::text);
    // Angles run clockwise from twelve o'clock, hence sine for x and minus cosine for y. At radius
    // 30 the needle runs from 9 to 20.2 from the centre, stopping short of the arc.
    g.drawLine (cx + 0.3f * radius * std::sin (value), cy - 0.3f * radius * std::cos (value),
                cx + (arcRadius - 5.0f) * std::sin (value), cy - (arcRadius - 5.0f) * std::cos (value), 2.0f);

    g.setColour (Helmora::hairlineStrong);
    g.fillEllipse (juce::Rectangle<float> (0.2f * radius, 0.2f * radius).withCentre ({ cx, cy }));
}

void HelmoraLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                       juce::ComboBox& box)
{
    const auto r = juce::Rectangle<float> ((float) width, (float) height).reduced (0.5f);
    // These colours are looked up through the box, so one set on it wins. Otherwise they come from
    // the scheme, as the constructor sets none for combo boxes.
    g.setColour (box.findColour (juce::ComboBox::backgroundColourId));
    g.fillRoundedRectangle (r, 8.0f);
    outline (g, r, 8.0f, box.findColour (juce::ComboBox::outlineColourId));

    // The arrow in its own colour: the stock drawing forces 0.9 alpha on it.
    const juce::Rectangle<float> arrow ((float) width - 26.0f, 0.0f, 16.0f, (float) height);
    // An open chevron eight pixels wide and five high. In a box 120 wide its points lie at x 98,
    // 102 and 106.
    juce::Path path;
    path.startNewSubPath (arrow.getX() + 4.0f, arrow.getCentreY() - 2.0f);
    path.lineTo (arrow.getCentreX(), arrow.getCentreY() + 3.0f);
    path.lineTo (arrow.getRight() - 4.0f, arrow.getCentreY() - 2.0f);
    const auto colour = box.findColour (juce::ComboBox::arrowColourId);
    g.setColour (box.isEnabled() ? colour : colour.withMultipliedAlpha (0.3f));
    g.strokePath (path, juce::PathStrokeType (1.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

juce::Font HelmoraLookAndFeel::getPopupMenuFont()
{
    return Helmora::ui (14.0f);
}

juce::Font HelmoraLookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return Helmora::ui (13.0f);
}

// The framework sets a label's editor in this font too. Its height matches the field font in
// drawLabel, so the text keeps its size when editing starts.
juce::Font HelmoraLookAndFeel::getLabelFont (juce::Label&)
{
    return Helmora::ui (13.0f);
}

namespace
{
// Both the measuring and the painting of a tip go through here. They must wrap alike, at no more
// than 400 pixels, or the text would not fit the box made for it.
juce::TextLayout tooltipLayout (const juce::String& text, juce::Colour colour)
{
    juce::AttributedString s;
    s.setJustification (juce::Justification::centred);
    s.append (text, Helmora::ui (12.0f), colour);

    juce::TextLayout layout;
    layout.createLayoutWithBalancedLineLengths (s, 400.0f);
    return layout;
}
} // namespace

juce::Rectangle<int> HelmoraLookAndFeel::getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                                           juce::Rectangle<int> parentArea)
{
    const auto layout = tooltipLayout (tipText, Helmora::text);
    // Room for ten pixels of padding left and right and six above and below; the centred layout
    // shares it out evenly when drawn. The casts drop less than a pixel, which comes out of the
    // padding.
    const auto w = (int) (layout.getWidth() + 20.0f);
    const auto h = (int) (layout.getHeight() + 12.0f);

    // The tip opens towards the middle of the area. With an area 1000 wide and a tip 120 wide, a
    // pointer at x 900 puts it at 768 to 888, twelve pixels left of the pointer; one at x 100 puts
    // it at 124. The final constraint moves in a tip that would still cross an edge.
    return juce::Rectangle<int> (screenPos.x > parentArea.getCentreX() ? screenPos.x - (w + 12) : screenPos.x + 24,
                                 screenPos.y > parentArea.getCentreY() ? screenPos.y - (h + 6) : screenPos.y + 6, w, h)
        .constrainedWithin (parentArea);
}

void HelmoraLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    // Not inset, unlike the controls' bounds: outline adds the half pixel itself, so the frame
    // lies on the outermost pixels.
    const auto r = juce::Rectangle<float> ((float) width, (float) height);
    // Looked up in this object's own table, so colours set on a tooltip window itself have no
    // effect here.
    g.setColour (findColour (juce::TooltipWindow::backgroundColourId));
    g.fillRoundedRectangle (r, 6.0f);
    outline (g, r, 6.0f, findColour (juce::TooltipWindow::outlineColourId));
    tooltipLayout (text, findColour (juce::TooltipWindow::textColourId)).draw (g, r);
}

namespace
{
/** An outline icon in the house's grey: a path in a 16 × 16 box. */
std::unique_ptr<juce::Drawable> outlineIcon (const juce::Path& shape)
{
    auto icon = std::make_unique<juce::DrawablePath>();
    icon->setPath (shape);
    icon->setFill (juce::FillType (juce::Colours::transparentBlack));
    icon->setStrokeFill (juce::FillType (Helmora::textSecondary));
    icon->setStrokeType (juce::PathStrokeType (1.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    return icon;
}
} // namespace

const juce::Drawable* HelmoraLookAndFeel::getDefaultFolderImage()
{
    if (folderIcon == nullptr)
    {
        juce::Path p;
        p.startNewSubPath (1.5f, 4.0f);
        p.lineTo (6.0f, 4.0f);
        p.lineTo (7.5f, 5.5f);
        p.lineTo (14.5f, 5.5f);
        p.lineTo (14.5f, 13.5f);
        p.lineTo (1.5f, 13.5f);
        p.closeSubPath();
        folderIcon = outlineIcon (p);
    }

    return folderIcon.get();
}

const juce::Drawable* HelmoraLookAndFeel::getDefaultDocumentFileImage()
{
    if (documentIcon == nullptr)
    {
        juce::Path p;
        p.startNewSubPath (3.5f, 1.5f);
        p.lineTo (9.5f, 1.5f);
        p.lineTo (12.5f, 4.5f);
        p.lineTo (12.5f, 14.5f);
        p.lineTo (3.5f, 14.5f);
        p.closeSubPath();
        p.startNewSubPath (9.5f, 1.5f);
        p.lineTo (9.5f, 4.5f);
        p.lineTo (12.5f, 4.5f);
        documentIcon = outlineIcon (p);
    }

    return documentIcon.get();
}

void HelmoraLookAndFeel::drawFileBrowserRow (juce::Graphics& g, int width, int height, const juce::File&,
                                             const juce::String& filename, juce::Image* icon,
                                             const juce::String& fileSizeDescription,
                                             const juce::String& fileTimeDescription, bool isDirectory,
                                             bool isItemSelected, int, juce::DirectoryContentsDisplayComponent&)
{
    if (isItemSelected)
    {
        g.setColour (Helmora::accentSoft);
        g.fillRoundedRectangle (juce::Rectangle<float> (0.0f, 0.0f, (float) width, (float) height).reduced (1.0f),
                                4.0f);
    }

    const int x = 28;
    const auto iconArea = juce::Rectangle<float> (6.0f, 2.0f, 16.0f, (float) height - 4.0f);

    if (icon != nullptr && icon->isValid())
        g.drawImageWithin (*icon, (int) iconArea.getX(), (int) iconArea.getY(), (int) iconArea.getWidth(),
                           (int) iconArea.getHeight(),
                           juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize);
    else if (const auto* d = isDirectory ? getDefaultFolderImage() : getDefaultDocumentFileImage())
        d->drawWithin (g, iconArea, juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize,
                       1.0f);

    g.setFont (Helmora::ui (std::min (13.0f, (float) height * 0.62f)));
    g.setColour (isItemSelected ? Helmora::text : Helmora::text.withAlpha (0.85f));
    const int sizeX = width > 450 && ! isDirectory ? juce::roundToInt ((float) width * 0.62f) : width - 6;
    g.drawFittedText (filename, x, 0, sizeX - x - 6, height, juce::Justification::centredLeft, 1);

    // Size and date in the secondary grey, selected or not: the selection's ground is dark enough for it.
    if (width > 450 && ! isDirectory)
    {
        const int dateX = juce::roundToInt ((float) width * 0.76f);
        g.setFont (Helmora::ui (std::min (11.0f, (float) height * 0.5f)));
        g.setColour (Helmora::textSecondary);
        g.drawFittedText (fileSizeDescription, sizeX, 0, dateX - sizeX - 8, height, juce::Justification::centredRight,
                          1);
        g.drawFittedText (fileTimeDescription, dateX, 0, width - 8 - dateX, height, juce::Justification::centredRight,
                          1);
    }
}
