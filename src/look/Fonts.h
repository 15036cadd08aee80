#pragma once

#include <juce_graphics/juce_graphics.h>

/** Fonts over the typefaces compiled into the plug-in; each typeface is parsed once per process. The argument is
    the framework's font height, not a point size. */
namespace Helmora
{
juce::Typeface::Ptr brandTypeface();
juce::Typeface::Ptr uiTypeface();
juce::Typeface::Ptr uiMediumTypeface();
juce::Typeface::Ptr uiSemiTypeface();

juce::Font brand (float height);    ///< Karantina Bold: the wordmark
juce::Font ui (float height);       ///< Inter Regular
juce::Font uiMedium (float height); ///< Inter Medium
juce::Font uiSemi (float height);   ///< Inter SemiBold

/** How wide a text is set in a font, as the framework of either major version measures it. */
float textWidth (const juce::Font&, const juce::String&);

/** Colour of the index-th band curve (any int, wrapped by its low three bits); grey for all when disengaged. */
juce::Colour bandColour (int index, bool engaged);

/** Colour of a channel on its tab's dot, its curves and the room's table: eight that no band, the accent, the target
    or the predicted curve uses, each pair told apart in greyscale and under the common colour blindnesses (see the
    README). Channels 9 to 16 take the first eight's colours again, drawn hollow on the tabs and dashed in the
    plot. */
juce::Colour channelColour (int channel);
} // namespace Helmora
