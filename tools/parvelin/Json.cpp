/*
 * Builds JSON text by appending to one string, with no tree in between. A stack with one flag per
 * open container decides where commas go, and each value or opening bracket passes through
 * separate() first. The caller must balance the begin and end calls and follow each key with one
 * value, as nothing here checks that.
 */
#include "Json.h"

#include <charconv>
#include <cmath>

namespace parvelin::cli
{

// Called before anything is appended. Right after a key it writes no comma, since the value
// belongs to that key; otherwise it puts a comma before all but the container's first entry. At
// the top level the stack is empty and nothing is written.
void JsonWriter::separate()
{
    if (afterKey)
    {
        afterKey = false;
        return;
    }

    if (! first.empty())
    {
        if (! first.back())
            out += ", ";

        first.back() = false;
    }
}

JsonWriter& JsonWriter::beginObject()
{
    separate();
    out += '{';
    first.push_back (true);
    return *this;
}

JsonWriter& JsonWriter::endObject()
{
    out += '}';
    first.pop_back();
    return *this;
}

JsonWriter& JsonWriter::beginArray()
{
    separate();
    out += '[';
    first.push_back (true);
    return *this;
}

JsonWriter& JsonWriter::endArray()
{
    out += ']';
    first.pop_back();
    return *this;
}

JsonWriter& JsonWriter::key (const char* name)
{
    separate();
    out += quote (name);
    out += ": ";
    afterKey = true;
    return *this;
}

JsonWriter& JsonWriter::value (const juce::String& text)
{
    return value (text.toStdString());
}

// Without this overload a string literal would convert to bool, a built-in conversion that wins
// over constructing a string.
JsonWriter& JsonWriter::value (const char* text)
{
    return value (std::string (text));
}

JsonWriter& JsonWriter::value (const std::string& text)
{
    separate();
    out += quote (text);
    return *this;
}

JsonWriter& JsonWriter::value (double number)
{
    separate();
    out += formatNumber (number);
    return *this;
}

JsonWriter& JsonWriter::value (int number)
{
    separate();
    out += std::to_string (number);
    return *this;
}

JsonWriter& JsonWriter::value (bool flag)
{
    separate();
    out += flag ? "true" : "false";
    return *this;
}

std::string JsonWriter::formatNumber (double number)
{
    // JSON has no literal for NaN or infinity, so these go out as quoted strings and a reader must
    // accept either type.
    if (std::isnan (number))
        return "\"nan\"";

    if (std::isinf (number))
        return number > 0 ? "\"inf\"" : "\"-inf\"";

    // Shortest text that reads back to the same double; keep a ".0" so a whole number still reads as a float.
    char buffer[64];
    const auto result = std::to_chars (buffer, buffer + sizeof (buffer), number);
    std::string text (buffer, result.ptr);

    // 48000 becomes "48000.0", while 0.5 and 1e+30 stay as they are.
    if (text.find_first_of (".eE") == std::string::npos)
        text += ".0";

    return text;
}

std::string JsonWriter::quote (const std::string& utf8)
{
    std::string q;
    q.reserve (utf8.size() + 2);
    q += '"';

    for (const char c : utf8)
    {
        switch (c)
        {
            case '"': q += "\\\""; break;
            case '\\': q += "\\\\"; break;
            case '\n': q += "\\n"; break;
            case '\r': q += "\\r"; break;
            case '\t': q += "\\t"; break;
            default:
                if ((unsigned char) c < 0x20)
                {
                    char esc[8];
                    std::snprintf (esc, sizeof (esc), "\\u%04x", (unsigned) (unsigned char) c);
                    q += esc;
                }
                else
                {
                    q += c;
                }
        }
    }

    q += '"';
    return q;
}

} // namespace parvelin::cli
