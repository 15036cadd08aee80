/*
 * Checks how numbers too long for the framework's reader are rewritten, first bare and then inside
 * JSON. For JSON, walkJson finds where the numbers start and tameNumbersAt rewrites at those
 * places, so the two are tested as a pair.
 */
#include "formats/HcorrParser.h"
#include "formats/NumberText.h"

#include <gtest/gtest.h>

using parvelin::tameNumbers;

TEST (NumberText, longIntegerPartsAndExponentsAreRewrittenShort)
{
    // Nineteen or more integer digits, leading zeros aside, get a point after the first digit, and
    // the exponent makes up for it: 20 digits with e-5 become e14, as 19 - 5 = 14. An exponent of
    // seven digits or more is cut to 99999 with its sign kept.
    const std::pair<const char*, const char*> cases[] = {
        { "12", "12" },
        { "-1.5e3", "-1.5e3" },
        { "123456789012345678", "123456789012345678" }, // 18 digits: the framework copes
        { "1234567890123456789", "1.234567890123456789e18" },
        { "-29999999999999999999.5", "-2.99999999999999999995e19" },
        { "0000000000000000000000001", "0000000000000000000000001" },
        { "1e123456", "1e123456" },
        { "1e1234567", "1e99999" },
        { "2.5E-99999999999999", "2.5e-99999" },
        { "12345678901234567890e-5", "1.2345678901234567890e14" },
    };

    for (const auto& [in, out] : cases)
        EXPECT_EQ (tameNumbers (in), out) << in;

    // Inside JSON only the numbers the reader's grammar finds are tamed: not text in either kind of quote.
    const auto json = [] (const juce::String& text)
    { return parvelin::tameNumbersAt (text, parvelin::hcorr::detail::walkJson (text, 128).numberStarts); };

    EXPECT_EQ (json (R"({"a": "12345678901234567890", "b": 12345678901234567890, "c\"": [1e9999999999]})"),
               R"({"a": "12345678901234567890", "b": 1.2345678901234567890e19, "c\"": [1e99999]})");
    // A double quote inside single quotes does not end the string, and a blank may part the minus
    // from its digits.
    EXPECT_EQ (json (R"({"a": 'x" 12345678901234567890', "b": [- 12345678901234567890]})"),
               R"({"a": 'x" 12345678901234567890', "b": [- 1.2345678901234567890e19]})");

    const juce::String untouched ("{\"q\": 0.707, \"x\": -3}");
    EXPECT_EQ (json (untouched).getCharPointer().getAddress(), untouched.getCharPointer().getAddress())
        << "nothing to rewrite: the same text, not a copy";

    // What the framework then reads is the intended value.
    EXPECT_EQ (tameNumbers ("1e1234567").getDoubleValue(), std::numeric_limits<double>::infinity());
    // -0.0 equals 0.0 here, so this holds the value at zero and not its sign.
    EXPECT_EQ (tameNumbers ("-1e-1234567").getDoubleValue(), -0.0);
    EXPECT_DOUBLE_EQ (tameNumbers ("29999999999999999999999").getDoubleValue(), 2.9999999999999999999999e22);
}
