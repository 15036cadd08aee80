#include "look/Fonts.h"
#include "look/Palette.h"

#include <BinaryData.h>

#include <array>

namespace Helmora
{
namespace
{
juce::Typeface::Ptr makeTypeface (const char* data, int size)
{
    using Factory = juce::Typeface::Ptr (*) (const void*, size_t);
    // The name is overloaded in the framework; the typed pointer picks the overload that takes raw
    // bytes and a size.
    const Factory create = &juce::Typeface::createSystemTypefaceFor;
    return create (data, (size_t) size);
}

juce::Font fontOf (const juce::Typeface::Ptr& typeface, float height)
{
#if JUCE_MAJOR_VERSION >= 8
    return juce::Font (juce::FontOptions (typeface).withHeight (height));
#else
    return juce::Font (typeface).withHeight (height);
#endif
}
} // namespace

juce::Typeface::Ptr brandTypeface()
{
    static const auto typeface = makeTypeface (BinaryData::KarantinaBold_ttf, BinaryData::KarantinaBold_ttfSize);
    return typeface;
}

juce::Typeface::Ptr uiTypeface()
{
    static const auto typeface = makeTypeface (BinaryData::InterRegular_ttf, BinaryData::InterRegular_ttfSize);
    return typeface;
}

juce::Typeface::Ptr uiMediumTypeface()
{
    static const auto typeface = makeTypeface (BinaryData::InterMedium_ttf, BinaryData::InterMedium_ttfSize);
    return typeface;
}

juce::Typeface::Ptr uiSemiTypeface()
{
    static const auto typeface = makeTypeface (BinaryData::InterSemiBold_ttf, BinaryData::InterSemiBold_ttfSize);
    return typeface;
}

juce::Font brand (float height)
{
    return fontOf (brandTypeface(), height);
}

juce::Font ui (float height)
{
    return fontOf (uiTypeface(), height);
}

juce::Font uiMedium (float height)
{
    return fontOf (uiMediumTypeface(), height);
}

juce::Font uiSemi (float height)
{
    return fontOf (uiSemiTypeface(), height);
}

float textWidth (const juce::Font& font, const juce::String& text)
{
#if JUCE_MAJOR_VERSION >= 8
    return juce::GlyphArrangement::getStringWidth (font, text);
#else
    return font.getStringWidthFloat (text);
#endif
}

juce::Colour channelColour (int channel)
{
    static const std::array<juce::Colour, 8> table { juce::Colour (0xFF59C09D), juce::Colour (0xFFEC7979),
                                                     juce::Colour (0xFFF7B76E), juce::Colour (0xFF1D62C9),
                                                     juce::Colour (0xFF94E5F9), juce::Colour (0xFFA6683F),
                                                     juce::Colour (0xFF3F92A6), juce::Colour (0xFFEFFBBB) };
    return table[(size_t) (channel & 7)];
}

juce::Colour bandColour (int index, bool engaged)
{
    static const std::array<juce::Colour, 8> table { juce::Colour (0xFFFF0000), juce::Colour (0xFFFF7F00),
                                                     juce::Colour (0xFFFFFF00), juce::Colour (0xFF00FF00),
                                                     juce::Colour (0xFF00BFFF), juce::Colour (0xFF9933FF),
                                                     juce::Colour (0xFFFF00FF), juce::Colour (0xFFFF1493) };

    // The mask keeps the subscript inside the eight entries for any int: 8 gives 0, 11 gives 3 and
    // -1 gives 7. It works only while the table holds exactly eight colours.
    return engaged ? table[(size_t) (index & 7)] : bypassBand;
}
} // namespace Helmora
