#pragma once

#include <juce_core/juce_core.h>

namespace parvelin
{

/** Source files larger than this are no filter export or correction file; reading one would stall the thread. */
constexpr juce::int64 maxSourceFileBytes = 64 * 1024 * 1024;

/** The text of a source file, read the one way every reader (editor, watcher, state restore, command line) reads it:
    only plain files (a pipe or device named like a filter file would block for ever) of at most maxSourceFileBytes.
    Anything else reads as no text; problem then says why, to follow the quoted file name. */
struct SourceText
{
    juce::String text;
    juce::String problem;
    bool tooLarge = false;
};

SourceText readSourceFile (const juce::File& file);

} // namespace parvelin
