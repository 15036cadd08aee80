#include "formats/StateText.h"

#include <gtest/gtest.h>

// A large state is copied in stretches on several threads: whatever the texts' lengths, and wherever a stretch's
// edge falls (inside a text, on its first or last byte, on an empty one), the block is the document as written.
TEST (StateText, aLargeDocumentIsWrittenWholeWhereverItsStretchesEnd)
{
    constexpr size_t mb = size_t (1) << 20;
    const std::vector<size_t> lengths { 0, 1, 4 * mb - 40, 0, 4 * mb, 9 * mb + 7, 1, 0, 3 * mb };

    juce::XmlElement document ("STATE");
    std::vector<juce::String> texts;
    std::string expected;

    for (size_t k = 0; k < lengths.size(); ++k)
    {
        auto* channel = document.createNewChildElement ("CHANNEL");
        channel->setAttribute ("index", (int) k);
        channel->addChildElement (new juce::XmlElement (parvelin::state::placeholderFor (k)));
        texts.push_back (
            juce::String::repeatedString (juce::String::charToString ((juce::juce_wchar) ('a' + k)), (int) lengths[k]));
    }

    const auto skeleton = document.toString (juce::XmlElement::TextFormat().singleLine()).toStdString();
    expected = skeleton;

    for (size_t k = 0; k < lengths.size(); ++k)
    {
        const auto placeholder = "<" + parvelin::state::placeholderFor (k).toStdString() + "/>";
        const auto at = expected.find (placeholder);
        ASSERT_NE (at, std::string::npos);
        expected.replace (at, placeholder.size(), texts[k].toStdString());
    }

    const auto block = parvelin::state::writeDocument (document, texts);
    ASSERT_EQ (block.getSize(), 8 + expected.size() + 1);

    const auto* bytes = static_cast<const char*> (block.getData());
    juce::uint32 length = 0;
    std::memcpy (&length, bytes + 4, 4);
    EXPECT_EQ (juce::ByteOrder::swapIfBigEndian (length), expected.size());
    EXPECT_TRUE (std::string_view (bytes + 8, expected.size()) == expected);
    EXPECT_EQ (bytes[8 + expected.size()], 0);

    // And it reads back: each channel holds its text.
    const auto read = parvelin::state::readDocument (block.getData(), (int) block.getSize());
    ASSERT_NE (read, nullptr);

    for (size_t k = 0; k < lengths.size(); ++k)
        EXPECT_EQ (read->getChildElement ((int) k)->getAllSubText(), texts[k]) << k;
}
