#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace parvelin
{

/** Rewrites number tokens that the framework's number readers cannot take safely into the same value, written
    short: integer parts of more than 18 digits (its JSON reader gathers them in a 64-bit integer first) and
    exponents of more than 6 digits (its decimal reader gathers them in an int). Both would overflow. Every token
    that starts with a digit or a minus sign is a number; text with nothing to rewrite is returned unchanged. */
juce::String tameNumbers (const juce::String& text);

/** The same for the number tokens that start at the given byte offsets of the text's UTF-8 form (ascending), and
    nothing else: for a text whose grammar says where its numbers are. */
juce::String tameNumbersAt (const juce::String& text, const std::vector<size_t>& starts);

} // namespace parvelin
