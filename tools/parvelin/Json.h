#pragma once

#include <juce_core/juce_core.h>

#include <string>

namespace parvelin::cli
{

/** A tiny streaming JSON writer: numbers round-trip, non-finite numbers become "inf", "-inf" or "nan". */
class JsonWriter
{
public:
    JsonWriter& beginObject();
    JsonWriter& endObject();
    JsonWriter& beginArray();
    JsonWriter& endArray();

    /** Writes an object key; the next call writes its value. */
    JsonWriter& key (const char* name);

    JsonWriter& value (const juce::String& text);
    JsonWriter& value (const char* text);
    JsonWriter& value (const std::string& text);
    JsonWriter& value (double number);
    JsonWriter& value (int number);
    JsonWriter& value (bool flag);

    template <typename T>
    JsonWriter& field (const char* name, const T& v)
    {
        key (name);
        return value (v);
    }

    const std::string& text() const noexcept { return out; }

    static std::string formatNumber (double number);
    static std::string quote (const std::string& utf8);

private:
    void separate();

    std::string out;
    std::vector<bool> first; // one entry per open container
    bool afterKey = false;
};

} // namespace parvelin::cli
