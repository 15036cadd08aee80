/*
 * Tells whether the framework's XML reader can take a text without nesting too deep, looping for
 * ever or stepping past the end, by making the reader's moves over a copy of the characters.
 * document() enters the root through element(), which alternates with children() for each level,
 * while text(), quotedString() and entity() move the shared index i. Running out of text sets
 * outOfData and unwinds normally, so malformed text can still be accepted. Only Refused, thrown
 * from any depth, makes the answer false.
 */
#include "plugin/XmlWalk.h"

#include <vector>

namespace parvelin::detail
{
namespace
{
struct Refused
{
};

/** The framework's XML reader (XmlDocument) step for step, building nothing: every branch below mirrors one of its
    branches, including the ones that carry on after an error, because its recursion follows those too. */
class XmlWalker
{
public:
    // One array entry per character, so that looking ahead is plain indexing. With the padding
    // even an empty text has an s[0] to test.
    XmlWalker (const juce::String& text, int maxDepth) : limit (maxDepth)
    {
        for (auto p = text.getCharPointer(); ! p.isEmpty();)
            s.push_back (p.getAndAdvance());

        // The reader looks a few characters ahead without checking for the end.
        s.resize (s.size() + 16, 0);
    }

    void document()
    {
        if (s[0] == 0)
            return;

        skipWhiteSpace();

        if (startsWith (i, U"<?xml"))
        {
            // An unclosed declaration ends the walk, and the text counts as acceptable.
            const auto end = find (U"?>", i);

            if (end == npos)
                return;

            i = end + 2;
            skipWhiteSpace();
        }

        // A document type's entities can expand without end; the framework never writes one.
        if (startsWith (i, U"<!DOCTYPE"))
            throw Refused();

        // Only the root element is walked; whatever follows it is not looked at.
        element (0);
    }

private:
    static constexpr size_t npos = std::string::npos;
    std::vector<juce::juce_wchar> s;
    size_t i = 0;
    bool outOfData = false;
    const int limit;

    // Cannot run beyond the padding: the first zero in s differs from any character of the pattern
    // and ends the comparison.
    bool startsWith (size_t at, const char32_t* text) const
    {
        for (; *text != 0; ++text, ++at)
            if (s[at] != (juce::juce_wchar) *text)
                return false;

        return true;
    }

    // Stops at the first zero, so from must not lie beyond the end of the text.
    size_t find (const char32_t* text, size_t from) const
    {
        for (auto at = from; s[at] != 0; ++at)
            if (startsWith (at, text))
                return at;

        return npos;
    }

    size_t find (juce::juce_wchar c, size_t from) const
    {
        for (auto at = from; s[at] != 0; ++at)
            if (s[at] == c)
                return at;

        return npos;
    }

    // ASCII is tested by hand; 128 to 159 are never part of a name, and from 160 on letters and
    // digits are.
    static bool isIdentifierChar (juce::juce_wchar c)
    {
        if (c < 128)
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'
                   || c == ':' || c == '.';

        return c >= 160 && juce::CharacterFunctions::isLetterOrDigit (c);
    }

    size_t endOfToken (size_t at) const
    {
        while (isIdentifierChar (s[at]))
            ++at;

        return at;
    }

    // At the end it steps back, so i stays on the terminating zero however often this is called.
    juce::juce_wchar readNextChar()
    {
        const auto c = s[i++];

        if (c == 0)
        {
            outOfData = true;
            --i;
        }

        return c;
    }

    // Expects at on the '<' and first steps over the four characters of the opening. The closing
    // dashes must come after those, so "<!-->" is still open.
    bool skipComment (size_t& at)
    {
        at += 4;
        const auto close = find (U"-->", at);

        if (close == npos)
            return false;

        at = close + 3;
        return true;
    }

    // Comments and processing instructions count as white space here, in any mix. Reaching the
    // end, or an unclosed one of either, sets outOfData.
    void skipWhiteSpace()
    {
        for (;;)
        {
            while (juce::CharacterFunctions::isWhitespace (s[i]))
                ++i;

            if (s[i] == 0)
            {
                outOfData = true;
                return;
            }

            if (s[i] == '<' && startsWith (i + 1, U"!--"))
            {
                if (! skipComment (i))
                {
                    outOfData = true;
                    return;
                }

                continue;
            }

            if (s[i] == '<' && s[i + 1] == '?')
            {
                i += 2;
                const auto close = find (U"?>", i);

                if (close == npos)
                {
                    outOfData = true;
                    return;
                }

                i = close + 2;
                continue;
            }

            return;
        }
    }

    /** readNextElement: whether the reader made an element. */
    bool element (int depth)
    {
        skipWhiteSpace();

        if (outOfData || s[i] != '<')
            return false;

        ++i;
        auto end = endOfToken (i);

        // White space may stand between '<' and the name, so "< a>" is an element, while "<>" is
        // none.
        if (end == i)
        {
            skipWhiteSpace();
            end = endOfToken (i);

            if (end == i)
                return false;
        }

        i = end;

        for (;;)
        {
            skipWhiteSpace();
            const auto c = s[i];

            if (c == '/' && s[i + 1] == '>')
            {
                i += 2;
                return true;
            }

            if (c == '>')
            {
                ++i;
                children (depth + 1);
                return true;
            }

            // Also the way out at the end of the text, where c is zero. The element stands with
            // what was read so far.
            if (! isIdentifierChar (c))
                return true;

            i = endOfToken (i);
            skipWhiteSpace();

            // The character is consumed even when it is not '='. In <a b c="1"> the 'c' is taken
            // after b, and the caller carries on from the '=' that follows it.
            if (readNextChar() != '=')
                return true;

            skipWhiteSpace();

            if (s[i] != '"' && s[i] != '\'')
                return true;

            quotedString();
        }
    }

    // The root's children are at depth 1. With a limit of 2, <a><b><c> is refused on entering c's
    // children at depth 3, but <a><b><c/> passes, since a self-closed element never gets here.
    void children (int depth)
    {
        if (depth > limit)
            throw Refused();

        for (;;)
        {
            // Kept both to roll back over white space before text and to notice a turn that made
            // no progress.
            const auto before = i;
            skipWhiteSpace();

            if (outOfData)
                return;

            if (s[i] == '<')
            {
                if (s[i + 1] == '/')
                {
                    // The closing name is not compared with the opening one. Without a '>' i stays
                    // on the '<', so the enclosing levels meet the same closing tag and return
                    // too.
                    if (const auto close = find ('>', i); close != npos)
                        i = close + 1;

                    return;
                }

                if (s[i + 1] == '!' && startsWith (i + 2, U"[CDATA["))
                {
                    // The nine characters of the opening "<![CDATA[".
                    i += 9;

                    if (const auto close = find (U"]]>", i); close != npos)
                        i = close + 3;
                    else
                        outOfData = true;
                }
                else if (! element (depth))
                {
                    return;
                }
            }
            else
            {
                i = before; // the reader rolls back to keep the leading white space
                if (! text())
                    return;
            }

            // Nothing read, nothing changed: the reader would take the same step for ever.
            if (i == before)
                throw Refused();
        }
    }

    /** A run of text; false where the reader leaves the element's children. */
    bool text()
    {
        for (;;)
        {
            const auto c = s[i];

            if (c == '<')
            {
                // A comment does not end the run of text; any other '<' is left for children() to
                // take.
                if (! startsWith (i + 1, U"!--"))
                    return true;

                if (! skipComment (i))
                {
                    outOfData = true;
                    return false;
                }

                continue;
            }

            if (c == 0)
            {
                outOfData = true;
                return false;
            }

            if (c == '&')
            {
                // If the entity ran out of data, this loop goes on to the next '<' or the end, and
                // children() then sees the flag.
                entity (true);
                continue;
            }

            while (s[i] != '<' && s[i] != '&' && s[i] != 0)
                ++i;
        }
    }

    // Starts on the opening quote and ends just past the matching one. The other kind of quote and
    // '<' are ordinary characters in between.
    void quotedString()
    {
        const auto quote = readNextChar();

        while (! outOfData)
        {
            const auto c = readNextChar();

            if (c == quote)
                break;

            // Puts the character back, since entity() expects i on the '&' and the loop below
            // starts with this character.
            --i;

            if (c == '&')
            {
                entity (false);
                continue;
            }

            for (;; ++i)
            {
                if (s[i] == quote)
                {
                    ++i;
                    return;
                }

                if (s[i] == '&')
                    break;

                if (s[i] == 0)
                {
                    outOfData = true;
                    break;
                }
            }
        }
    }

    /** readEntity's steps through the text. */
    void entity (bool inText)
    {
        ++i;

        // Matched without regard to case and with the semicolon, so "&AMP;" counts but "&amp"
        // followed by a space falls through to the search below.
        for (const auto* named : { U"amp;", U"quot;", U"apos;", U"lt;", U"gt;" })
        {
            const auto length = std::char_traits<char32_t>::length (named);
            bool same = true;

            for (size_t k = 0; k < length && same; ++k)
                same = juce::CharacterFunctions::toLowerCase (s[i + k]) == (juce::juce_wchar) named[k];

            if (same)
            {
                i += length;
                return;
            }
        }

        if (s[i] == '#')
        {
            ++i;

            if (s[i] == 'x' || s[i] == 'X')
            {
                ++i;

                // Ends at ';', at a character that is no hex digit, or at the ninth digit. For
                // "&#x41;" it stops on the ';', which the step below passes.
                for (int digits = 0; s[i] != ';'; ++i)
                    if (juce::CharacterFunctions::getHexDigitValue (s[i]) < 0 || ++digits > 8)
                        break;

                // The reader steps over the character that ended the digits, even the end of the text.
                if (s[i] == 0)
                    throw Refused();

                ++i;
            }
            else if (s[i] >= '0' && s[i] <= '9')
            {
                // Only the first character has to be a digit: after that anything but ';' is
                // counted, and the thirteenth ends the loop.
                for (int digits = 0;; ++i)
                {
                    if (s[i] == 0)
                        return;

                    if (s[i] == ';' || ++digits > 12)
                        break;
                }

                ++i;
            }

            return;
        }

        // The search is not bounded by a quote or a tag: in "a & b; c" the walk resumes after
        // "b;", and a semicolon much further on would do as well.
        const auto semicolon = find (';', i);

        if (semicolon == npos)
        {
            outOfData = true;
            return;
        }

        // With no document type the reader puts the entity's name in its place, and in text it parses a name that
        // starts with '<' as elements of their own. The framework writes no named entities but the five above.
        if (inText && s[i] == '<' && semicolon > i + 1)
            throw Refused();

        i = semicolon + 1;
    }
};
} // namespace

// Only Refused is turned into an answer; running out of memory while copying the text still throws
// to the caller.
bool xmlReaderCanTake (const juce::String& text, int maxDepth)
{
    try
    {
        XmlWalker (text, maxDepth).document();
        return true;
    }
    catch (const Refused&)
    {
        return false;
    }
}

} // namespace parvelin::detail
