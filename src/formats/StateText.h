#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <string_view>
#include <vector>

namespace parvelin::state
{

/** The encoding a saved state gives an impulse response's taps. */
constexpr const char* tapsEncoding = "zlib-float32le-base64";

/** Taps as a saved state keeps them: 32-bit little-endian floats, zlib-compressed, in the framework's own base64
    form (the byte count, a dot, then six bits a character, least significant first). */
std::string encodeTaps (const std::vector<float>& taps);

/** The taps such text holds, exactly count of them, or false when anything about it is wrong: a byte count that is
    not plain digits or promises more than the text can hold, data that does not unpack to count floats, a sample
    that is not a finite number. Allocates no more than the text's own length and count floats. Characters are read
    as the framework reads them, so that every state it wrote reads back. */
bool decodeTaps (std::string_view text, int count, std::vector<float>& taps);

/** The XML document of a saved state, as the framework's element tree (which the parameters and the readers of each
    part take), or none when the text is not one well-formed document of valid UTF-8 that nests at most maxDepth
    elements inside one another, with at most 64 attributes on an element. Parsed by pugixml, which walks any text in time linear in its length without
    recursing, so that a damaged or crafted project costs a host no more than a good one; a host restores projects
    of 10 MB (eight long impulse responses) within its deadline. Tag and attribute names, values and text come
    through as they stand, entities and CDATA resolved; comments and processing instructions are left out, as the
    framework's reader leaves them. A document type makes it no state (the framework never writes one). */
std::unique_ptr<juce::XmlElement> parseDocument (const char* utf8, size_t size, int maxDepth);

/** The document of a state as a host hands it back (the framework's wrapping: a marker, the text's length, the
    text), or none; see parseDocument. */
std::unique_ptr<juce::XmlElement> readDocument (const void* data, int sizeInBytes);

/** A state's document wrapped as the framework wraps it (AudioProcessor::copyXmlToBinary), with each placeholder
    element (placeholderFor (k), which no attribute or text can spell out: their '<' is always escaped) replaced by
    texts[k]: so the taps of eight long responses go in as they are, not through the XML writer. */
juce::MemoryBlock writeDocument (const juce::XmlElement& document, const std::vector<juce::String>& texts);

/** The text inside an element, shared with the element where it is one piece (as a state's long texts are), so
    that a restore copies none of them again. */
juce::String textOf (const juce::XmlElement& e);

/** A string's UTF-8 bytes, without a copy (its length by strlen: the framework's count decodes every character). */
inline std::string_view utf8Of (const juce::String& s)
{
    return std::string_view (s.toRawUTF8());
}

/** A text escaped as the framework's XML writer escapes it inside an element (by that writer, unless nothing in it
    needs escaping: then the text itself, shared): what writeDocument puts in for a text written once and kept, such
    as a measurement's file. */
juce::String escapeText (const juce::String& text);

/** The name of the k-th placeholder element. */
juce::String placeholderFor (size_t k);

/** The framework's marker at the start of a saved state, before the XML text's length. */
constexpr juce::uint32 documentMarker = 0x21324356;

/** An integer attribute read like the framework reads it (leading digits), but held inside the int range. */
int intAttribute (const juce::XmlElement& e, const juce::Identifier& name, int fallback);

/** A double attribute read as the framework reads it, after taming numbers its reader cannot take safely. */
double doubleAttribute (const juce::XmlElement& e, const juce::Identifier& name, double fallback);

/** The file a saved path names, or none: an empty or relative path, or one longer than any file system takes (the
    framework's path handling is quadratic in the length of a run of separators). */
juce::File savedFile (const juce::String& path);

/** Writes a double as the shortest text that reads back to the same value: a reopened project plays the very same
    coefficients. One that is not finite gets the text the framework's reader reads back. */
void setDouble (juce::XmlElement& e, const juce::Identifier& name, double value);

/** An integer attribute as the framework reads one (blanks, a sign, the leading digits; none gives 0), held in the
    int range instead of wrapping. */
int parseInt (std::string_view text);

} // namespace parvelin::state
