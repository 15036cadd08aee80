#pragma once

#include <juce_core/juce_core.h>

namespace parvelin
{

/** Rewrites number tokens that the framework's number readers cannot take safely into the same value, written
    short: integer parts of more than 18 digits (its JSON reader gathers them in a 64-bit integer first) and
    exponents of more than 6 digits (its decimal reader gathers them in an int). Both would overflow. Other text,
    and everything inside double quotes when skipQuoted is set, is kept as it is; text with nothing to rewrite is
    returned unchanged. */
juce::String tameNumbers (const juce::String& text, bool skipQuoted);

} // namespace parvelin
