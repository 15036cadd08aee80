#pragma once

#include <juce_core/juce_core.h>

namespace parvelin::detail
{

/** Whether the framework's XML reader can take this text safely: walked as that reader walks it (its comments,
    processing instructions, CDATA, quoted attribute values, entities and text, and the way it carries on after an
    error), the text opens no more than maxDepth elements inside one another (the reader recurses once a level),
    never sends the reader round the same characters for ever (a processing instruction before text inside an
    element does), never makes it step past the end of the text (a hexadecimal character reference cut off by the
    end does) and has no named entity that the reader would parse as elements. */
bool xmlReaderCanTake (const juce::String& text, int maxDepth);

} // namespace parvelin::detail
