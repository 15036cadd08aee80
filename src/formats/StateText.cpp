#include "formats/StateText.h"

#include "formats/NumberText.h"
#include "formats/Parallel.h"

#include <pugixml.hpp>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace parvelin::state
{
namespace
{
// The framework's base64 tables: its alphabet starts with '.', and characters are looked up from '+' on.
constexpr char encodingTable[] = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";

constexpr signed char decodingTable[] = { 63, 0,  0,  0,  0,  53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 0,
                                          0,  0,  0,  0,  0,  0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10,
                                          11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26,
                                          0,  0,  0,  0,  0,  0,  27, 28, 29, 30, 31, 32, 33, 34, 35, 36,
                                          37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52 };
} // namespace

std::string encodeTaps (const std::vector<float>& taps)
{
    juce::MemoryOutputStream packed;

    {
        juce::GZIPCompressorOutputStream zip (packed, 9);

        for (const float tap : taps)
            zip.writeFloat (tap); // little-endian
    }

    const auto* bytes = static_cast<const juce::uint8*> (packed.getData());
    const auto size = packed.getDataSize();
    auto text = std::to_string (size) + ".";
    text.reserve (text.size() + (size * 8 + 5) / 6);

    juce::uint32 bits = 0;
    int held = 0;

    for (size_t i = 0; i < size; ++i)
    {
        bits |= (juce::uint32) bytes[i] << held;
        held += 8;

        for (; held >= 6; held -= 6, bits >>= 6)
            text += encodingTable[bits & 63];
    }

    if (held > 0)
        text += encodingTable[bits & 63];

    return text;
}

bool decodeTaps (std::string_view text, int count, std::vector<float>& taps)
{
    taps.clear();

    // Blanks around the text are the document's layout, not data.
    while (! text.empty() && (unsigned char) text.front() <= ' ')
        text.remove_prefix (1);

    while (! text.empty() && (unsigned char) text.back() <= ' ')
        text.remove_suffix (1);

    const auto dot = text.find ('.');

    if (count <= 0 || dot == std::string_view::npos || dot == 0 || dot > 10)
        return false;

    size_t size = 0;
    const auto [end, error] = std::from_chars (text.data(), text.data() + dot, size);
    const auto chars = text.substr (dot + 1);

    // Six bits a character: a count the characters cannot fill is no count this state wrote.
    if (error != std::errc() || end != text.data() + dot || size == 0 || size > (chars.size() * 6 + 7) / 8)
        return false;

    std::vector<juce::uint8> packed (size, 0);
    size_t written = 0;
    juce::uint32 bits = 0;
    int held = 0;

    for (const char ch : chars)
    {
        if (ch == 0)
            break;

        const int c = (unsigned char) ch - 43;

        if (c < 0 || c >= (int) sizeof (decodingTable))
            continue;

        bits |= (juce::uint32) decodingTable[c] << held;
        held += 6;

        if (held >= 8)
        {
            if (written < size)
                packed[written++] = (juce::uint8) bits;

            bits >>= 8;
            held -= 8;
        }
    }

    if (held > 0 && written < size)
        packed[written] = (juce::uint8) bits;

    juce::MemoryInputStream packedStream (packed.data(), packed.size(), false);
    juce::GZIPDecompressorInputStream unzip (&packedStream, false, juce::GZIPDecompressorInputStream::zlibFormat);
    const auto bytes = (size_t) count * sizeof (float);
    juce::HeapBlock<char> raw (bytes + 1);

    if ((size_t) unzip.read (raw.get(), (int) bytes + 1) != bytes)
        return false;

    taps.resize ((size_t) count);

    for (size_t i = 0; i < taps.size(); ++i)
    {
        const auto word = juce::ByteOrder::littleEndianInt (raw.get() + i * sizeof (float));
        std::memcpy (&taps[i], &word, sizeof (float));

        if (! std::isfinite (taps[i]))
        {
            taps.clear();
            return false;
        }
    }

    return true;
}

namespace
{
/** A name or text of the document as the framework holds it; false for text that is not valid UTF-8. */
bool toString (const char* utf8, juce::String& out)
{
    const auto length = std::strlen (utf8);

    if (! juce::CharPointer_UTF8::isValidString (utf8, (int) length))
        return false;

    out = juce::String::fromUTF8 (utf8, (int) length);
    return true;
}
} // namespace

std::unique_ptr<juce::XmlElement> parseDocument (const char* utf8, size_t size, int maxDepth)
{
    constexpr int maxAttributes = 64; // a state's elements carry a dozen at most
    pugi::xml_document document;
    const auto parsed = document.load_buffer (
        utf8, size, pugi::parse_minimal | pugi::parse_cdata | pugi::parse_escapes | pugi::parse_doctype,
        pugi::encoding_utf8);

    if (! parsed)
        return {};

    pugi::xml_node root;

    for (auto node : document.children())
    {
        // The framework writes no document type; one that defines entities is no state.
        if (node.type() == pugi::node_doctype)
            return {};

        if (node.type() == pugi::node_element)
        {
            if (root)
                return {}; // one document, one root

            root = node;
        }
    }

    if (! root)
        return {};

    // The tree copied element by element with a stack of our own, its depth held to what a state needs.
    struct Step
    {
        pugi::xml_node node;
        juce::XmlElement* element;
        int depth;
    };

    juce::String name;

    if (! toString (root.name(), name) || ! juce::XmlElement::isValidXmlName (name))
        return {};

    auto top = std::make_unique<juce::XmlElement> (name);
    std::vector<Step> stack { { root, top.get(), 1 } };

    while (! stack.empty())
    {
        const auto step = stack.back();
        stack.pop_back();

        // The framework keeps attributes and children in lists it walks to the end on every addition: attributes are
        // few in any state (refused beyond that), children are put in from the last, each at the front.
        int attributes = 0;

        for (auto attribute : step.node.attributes())
        {
            juce::String key, value;

            if (++attributes > maxAttributes)
                return {};

            if (! toString (attribute.name(), key) || ! toString (attribute.value(), value)
                || ! juce::XmlElement::isValidXmlName (key))
                return {};

            step.element->setAttribute (juce::Identifier (key), value);
        }

        for (auto child = step.node.last_child(); child; child = child.previous_sibling())
        {
            if (child.type() == pugi::node_element)
            {
                if (step.depth + 1 > maxDepth)
                    return {};

                if (! toString (child.name(), name) || ! juce::XmlElement::isValidXmlName (name))
                    return {};

                auto* element = new juce::XmlElement (name);
                step.element->prependChildElement (element);
                stack.push_back ({ child, element, step.depth + 1 });
            }
            else if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata)
            {
                juce::String text;

                if (! toString (child.value(), text))
                    return {};

                if (text.trim().isNotEmpty())
                    step.element->prependChildElement (juce::XmlElement::createTextElement (text));
            }
        }
    }

    return top;
}

std::unique_ptr<juce::XmlElement> readDocument (const void* data, int sizeInBytes)
{
    // A state document nests four deep; anything much deeper is no state.
    constexpr int maxDepth = 64;

    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != documentMarker)
        return {};

    const auto length = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));

    if (length <= 0)
        return {};

    const auto* utf8 = static_cast<const char*> (data) + 8;
    const auto bytes = (size_t) std::min (sizeInBytes - 8, length);

    // The text ends at the framework's terminating zero, when it comes before the length says.
    return parseDocument (utf8, ::strnlen (utf8, bytes), maxDepth);
}

namespace
{
/** A text as the framework's XML writer writes it inside an element. */
juce::String writtenByTheFramework (const juce::String& text)
{
    juce::XmlElement element ("t");
    element.addTextElement (text);
    const auto written = element.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
    return written.substring (3, written.length() - 4); // inside "<t>" and "</t>"
}

/** The bytes the framework's writer leaves as they are, asked of it once. */
struct PlainCharacters
{
    std::array<bool, 256> plain {};

    PlainCharacters()
    {
        for (int c = 1; c < 128; ++c)
        {
            const auto one = juce::String::charToString ((juce::juce_wchar) c);
            plain[(size_t) c] = writtenByTheFramework (one) == one;
        }
    }
};
} // namespace

juce::String escapeText (const juce::String& text)
{
    static const PlainCharacters characters;
    const auto utf8 = utf8Of (text);

    // A measurement's text mostly holds nothing to escape: then it is its own saved form, shared.
    if (std::all_of (utf8.begin(), utf8.end(), [] (char c) { return characters.plain[(unsigned char) c]; }))
        return text;

    return writtenByTheFramework (text);
}

juce::String textOf (const juce::XmlElement& e)
{
    if (const auto* only = e.getFirstChildElement();
        only != nullptr && only->isTextElement() && only->getNextElement() == nullptr)
        return only->getText();

    return e.getAllSubText();
}

juce::String placeholderFor (size_t k)
{
    return "parvelin-text-" + juce::String ((int) k);
}

juce::MemoryBlock writeDocument (const juce::XmlElement& document, const std::vector<juce::String>& texts)
{
    // Written on one line, as the framework writes a state.
    const auto skeleton = document.toString (juce::XmlElement::TextFormat().singleLine());
    const std::string_view all (skeleton.toRawUTF8());

    // Most of a large copy's time is the system handing out the fresh block a page at a time, which several
    // threads do side by side: so a large text is measured and copied in stretches at once (104 MB: 40 ms alone,
    // 12 on four).
    constexpr size_t stretch = size_t (4) << 20;

    // A text's length is only found by reading it through: past the first two stretches, that is shared out too.
    std::vector<std::string_view> inserts (texts.size());
    size_t alone = 0;

    for (size_t measured = 0; alone < texts.size() && measured <= 2 * stretch; ++alone)
        measured += (inserts[alone] = utf8Of (texts[alone])).size();

    if (alone < texts.size())
        forEachInParallel (texts.size() - alone, [&] (size_t i) { inserts[alone + i] = utf8Of (texts[alone + i]); });

    // The pieces between the placeholders, found first, so that the block is sized once and each byte copied once.
    std::vector<std::string_view> pieces;
    size_t written = 0, total = 0;

    for (size_t k = 0; k < texts.size(); ++k)
    {
        const auto placeholder = "<" + placeholderFor (k).toStdString() + "/>";
        const auto at = all.find (placeholder, written);

        if (at == std::string_view::npos)
            break;

        pieces.push_back (all.substr (written, at - written));
        pieces.push_back (inserts[k]);
        written = at + placeholder.size();
    }

    pieces.push_back (all.substr (written));

    std::vector<size_t> starts; // where each piece goes in the text

    for (const auto p : pieces)
    {
        starts.push_back (total);
        total += p.size();
    }

    juce::MemoryBlock block (8 + total + 1, false);
    auto* out = static_cast<char*> (block.getData());
    // As the framework lays it out: the marker, the text's length, the text and a zero, little-endian.
    const auto marker = juce::ByteOrder::swapIfBigEndian (documentMarker);
    const auto length = juce::ByteOrder::swapIfBigEndian ((juce::uint32) total);
    std::memcpy (out, &marker, 4);
    std::memcpy (out + 4, &length, 4);
    out += 8;

    const auto copyStretch = [&] (size_t k)
    {
        const auto begin = k * stretch, end = std::min (total, begin + stretch);
        auto i = (size_t) (std::upper_bound (starts.begin(), starts.end(), begin) - starts.begin()) - 1;

        for (auto at = begin; at < end; ++i)
        {
            const auto from = at - starts[i], upTo = std::min (pieces[i].size(), end - starts[i]);
            std::memcpy (out + at, pieces[i].data() + from, upTo - from);
            at += upTo - from;
        }
    };

    const auto stretches = (total + stretch - 1) / stretch;

    if (stretches > 2)
        forEachInParallel (stretches, copyStretch);
    else
        for (size_t k = 0; k < stretches; ++k)
            copyStretch (k);

    out += total;
    *out = 0;
    return block;
}

int intAttribute (const juce::XmlElement& e, const juce::Identifier& name, int fallback)
{
    if (! e.hasAttribute (name.toString()))
        return fallback;

    return parseInt (e.getStringAttribute (name).toRawUTF8());
}

double doubleAttribute (const juce::XmlElement& e, const juce::Identifier& name, double fallback)
{
    if (! e.hasAttribute (name.toString()))
        return fallback;

    return tameNumbers (e.getStringAttribute (name)).getDoubleValue();
}

void setDouble (juce::XmlElement& e, const juce::Identifier& name, double value)
{
    if (! std::isfinite (value))
    {
        e.setAttribute (name, std::isnan (value) ? "nan" : (value > 0 ? "inf" : "-inf"));
        return;
    }

    char buffer[32];
    const auto end = std::to_chars (buffer, buffer + sizeof (buffer), value).ptr;
    e.setAttribute (name, juce::String (buffer, (size_t) (end - buffer)));
}

int parseInt (std::string_view text)
{
    while (! text.empty() && (unsigned char) text.front() <= ' ')
        text.remove_prefix (1);

    bool negative = false;

    if (! text.empty() && (text.front() == '-' || text.front() == '+'))
    {
        negative = text.front() == '-';
        text.remove_prefix (1);
    }

    unsigned long long value = 0;
    const auto [end, error] = std::from_chars (text.data(), text.data() + text.size(), value);

    if (error == std::errc::result_out_of_range || value > (unsigned long long) std::numeric_limits<int>::max())
        return negative ? std::numeric_limits<int>::min() : std::numeric_limits<int>::max();

    return negative ? -(int) value : (int) value;
}

juce::File savedFile (const juce::String& path)
{
    constexpr int longestPath = 4096;

    if (path.isEmpty() || path.length() > longestPath || ! juce::File::isAbsolutePath (path))
        return {};

    return juce::File (path);
}

} // namespace parvelin::state
