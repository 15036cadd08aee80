#pragma once

#include "dsp/FilterModel.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace parvelin::rew
{

/** What one REW "Filter Settings file" holds. */
struct ParseResult
{
    std::vector<FilterSpec> filters;   ///< accepted bands in file order, at most 32
    std::vector<std::string> warnings; ///< "line N: …", one per problem
    int skippedFilters = 0;            ///< filter lines meant as bands that could not be read (each has a warning)
    bool recognised = false;           ///< the text is a REW filter settings file
    std::string notes;                 ///< trimmed text after "Notes:" on the last notes line
    std::string label;                 ///< trimmed text after the last " - " of a notes line
};

/** Reads the UTF-8 text of one REW filter export. Pure: never fails, never throws for bad content. */
ParseResult parse (std::string_view text);

namespace detail
{
/** The non-empty runs of a line between blanks and tabs; the views point into the line. */
std::vector<std::string_view> tokenize (std::string_view line);

void warn (ParseResult& result, int lineNumber, const std::string& text);

/** "6dB", "12dB": digits followed by "dB". */
bool isSlopeModifier (std::string_view token);

/** A number read by the locale-independent number rule, with the text that followed it inside its token. */
struct Number
{
    double value = 0.0;
    std::string_view trailing;
};

/** The number rule: optional sign, digits, an optional '.' or ',' fraction, no exponent; thousands groups
    joined by U+00A0 or U+202F are read as one number. Empty when unreadable or not finite. */
std::optional<Number> readNumber (std::string_view token);
} // namespace detail

} // namespace parvelin::rew
