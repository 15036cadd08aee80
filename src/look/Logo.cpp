/*
 * Parses the embedded SVG into a new drawable, owned by the caller.
 */
#include "look/Logo.h"

#include <BinaryData.h>

namespace Helmora
{
std::unique_ptr<juce::Drawable> logo()
{
    return juce::Drawable::createFromImageData (BinaryData::logo_svg, (size_t) BinaryData::logo_svgSize);
}
} // namespace Helmora
