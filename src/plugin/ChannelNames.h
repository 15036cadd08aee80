#pragma once

#include <juce_core/juce_core.h>

namespace parvelin
{

/** Normalises a channel name for matching: lower case, letters and digits only, common aliases folded onto
    left, right, centre, lfe, leftsurround, rightsurround, leftsurroundrear and rightsurroundrear. */
juce::String canonicalName (const juce::String& name);

} // namespace parvelin
