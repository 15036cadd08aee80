#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Draws the framework's stock controls in the Helmora palette and fonts. It holds nothing but its two file icons;
    the editor owns one. */
class HelmoraLookAndFeel : public juce::LookAndFeel_V4
{
public:
    HelmoraLookAndFeel();

    /** A label with this property set is drawn as one of the house's fields. */
    static constexpr const char* fieldProperty = "helmoraField";

    void drawScrollbar (juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height,
                        bool isScrollbarVertical, int thumbStartPosition, int thumbSize, bool isMouseOver,
                        bool isMouseDown) override;

    /** Every font the plug-in did not build from its own typefaces (the load menu's, say) is set in Inter. */
    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool shouldDrawButtonAsHighlighted,
                           bool shouldDrawButtonAsDown) override;
    void drawLabel (juce::Graphics&, juce::Label&) override;
    juce::Label* createSliderTextBox (juce::Slider&) override;
    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY, int buttonW,
                       int buttonH, juce::ComboBox&) override;

    // The fonts of what the framework lays out itself (menus, combo lists, the editors of labels, tooltips): with
    // JUCE 7 getTypefaceForFont reaches them only from the default look-and-feel, so each is given Inter here.
    juce::Font getPopupMenuFont() override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    juce::Font getLabelFont (juce::Label&) override;
    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                           juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

    // The file browser the framework opens where the system offers no file dialog: outline icons in the house's grey
    // rather than the stock blue folder, and a selected row that keeps its size and date readable.
    const juce::Drawable* getDefaultFolderImage() override;
    const juce::Drawable* getDefaultDocumentFileImage() override;
    void drawFileBrowserRow (juce::Graphics&, int width, int height, const juce::File&, const juce::String& filename,
                             juce::Image* icon, const juce::String& fileSizeDescription,
                             const juce::String& fileTimeDescription, bool isDirectory, bool isItemSelected,
                             int itemIndex, juce::DirectoryContentsDisplayComponent&) override;

private:
    std::unique_ptr<juce::Drawable> folderIcon, documentIcon;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HelmoraLookAndFeel)
};
