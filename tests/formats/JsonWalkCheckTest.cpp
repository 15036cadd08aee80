// The correction-file reader walks a text as the framework's JSON reader reads it before it lets that reader see it
// (the reader recurses once a level and reads past a lone minus sign). The walk is only as good as its likeness to
// the reader of the framework it is built with: this holds the two against each other on every build, whatever JUCE
// it is built against, on many generated documents in the reader's own grammar and on damaged copies of them.

#include "FrameworkAssertions.h"

#include "formats/HcorrParser.h"

#include <gtest/gtest.h>

#include <random>

using namespace parvelin;

namespace
{
class DocumentMaker
{
public:
    explicit DocumentMaker (unsigned seed) : random (seed) {}

    std::string document()
    {
        std::string text = blanks();
        text += chance (2) ? object (0) : array (0);
        return text + blanks();
    }

    /** One to three characters inserted, deleted or replaced, from those the grammar is made of. */
    std::string damaged (std::string text)
    {
        static const std::string alphabet = "{}[]\"',:-0123456789.eE \t\nrufalsx\\";

        for (int edits = 1 + pick (3); --edits >= 0 && ! text.empty();)
        {
            const auto at = (size_t) pick ((int) text.size());
            const char c = alphabet[(size_t) pick ((int) alphabet.size())];

            switch (pick (3))
            {
                case 0: text.insert (at, 1, c); break;
                case 1: text.erase (at, 1); break;
                default: text[at] = c; break;
            }
        }

        return text;
    }

private:
    int pick (int n) { return std::uniform_int_distribution<int> (0, n - 1) (random); }
    bool chance (int oneIn) { return pick (oneIn) == 0; }

    std::string blanks()
    {
        static const char* forms[] = { "", "", " ", "\n", "\t ", "\r\n  " };
        return forms[pick (6)];
    }

    std::string value (int depth)
    {
        switch (depth < 5 ? pick (7) : 2 + pick (5))
        {
            case 0: return object (depth + 1);
            case 1: return array (depth + 1);
            case 2: return string();
            case 3: return number();
            case 4: return chance (2) ? "true" : "false";
            case 5: return "null";
            default: return string();
        }
    }

    std::string object (int depth)
    {
        std::string text = "{";

        for (int n = pick (4); --n >= 0;)
            text += blanks() + string() + blanks() + ":" + blanks() + value (depth) + blanks() + (n > 0 ? "," : "");

        return text + (chance (4) ? "," : "") + blanks() + "}";
    }

    std::string array (int depth)
    {
        std::string text = "[";

        for (int n = pick (4); --n >= 0;)
            text += blanks() + value (depth) + blanks() + (n > 0 ? "," : "");

        return text + (chance (4) ? "," : "") + blanks() + "]";
    }

    std::string string()
    {
        static const char* pieces[] = { "a",    "Left",    " ",       "\\n", "\\\"",    "\\'",
                                        "\\\\", "\\u00e9", "\\u20AC", "\\q", "\xc3\xa9" };
        const char quote = chance (3) ? '\'' : '"';
        std::string text (1, quote);

        for (int n = pick (5); --n >= 0;)
            text += pieces[pick (11)];

        return text + quote;
    }

    std::string number()
    {
        std::string text = chance (3) ? "-" : "";
        text += std::to_string (pick (100000));

        if (chance (2))
            text += "." + std::to_string (pick (1000));

        if (chance (4))
            text += std::string (chance (2) ? "e" : "E") + (chance (2) ? "-" : "+") + std::to_string (pick (30));

        return text;
    }

    std::mt19937 random;
};

/** Whether the framework's reader can be run on the text at all: a minus sign that no digit follows makes it read
    past the end or take a quote for a digit (the walk refuses those, and they are not what is compared here). */
bool frameworkCanRead (const std::string& text)
{
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == '-' && (i + 1 >= text.size() || text[i + 1] < '0' || text[i + 1] > '9'))
            return false;

    return true;
}
} // namespace

TEST (JsonWalk, agreesWithTheFrameworksReader)
{
    DocumentMaker maker (20261217);
    int compared = 0, accepted = 0;

    for (int i = 0; i < 20000; ++i)
    {
        auto text = maker.document();

        if (i % 2 == 1)
            text = maker.damaged (text);

        // A correction file is read into text first, which is always valid: damage that breaks a character is not
        // what is compared here.
        if (! frameworkCanRead (text) || ! juce::CharPointer_UTF8::isValidString (text.data(), (int) text.size()))
            continue;

        const auto juceText = juce::String::fromUTF8 (text.data(), (int) text.size());
        const bool walkAccepts = hcorr::detail::walkJson (juceText, 128).safe;

        // The framework's reader asserts on what it refuses (an empty property name, say): the walk's job is to refuse
        // it first.
        juce::var parsed;
        const parvelin::test::FrameworkAssertions::Tolerance refusals;
        const bool readerAccepts = juce::JSON::parse (juceText, parsed).wasOk();

        ASSERT_EQ (walkAccepts, readerAccepts) << "the walk and the framework's reader differ on: " << text;
        ++compared;
        accepted += readerAccepts ? 1 : 0;
    }

    // Enough of both kinds to mean something.
    EXPECT_GT (compared, 15000);
    EXPECT_GT (accepted, 6000);
    EXPECT_GT (compared - accepted, 2000);
}
