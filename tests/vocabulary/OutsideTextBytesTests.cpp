#include "platform/BoundedBinaryReader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
// The stream form of a tree "T" with one text property "p" holding the given bytes, written by hand
// so that bytes the framework would not make can be put in.
std::string treeWithText (const std::string& name, const std::string& text)
{
    std::string blob ("T\0\x01\x01", 4);
    blob += name;
    blob += '\0';
    blob += '\x01';
    blob += static_cast<char> (text.size() + 2); // marker, text, terminator
    blob += '\x05';
    blob += text;
    blob += '\0';
    blob += '\0'; // no children
    return blob;
}
} // namespace

TEST (OutsideTextBytes, TreesWhoseTextIsNotStrictUtf8AreRefused)
{
    struct Case
    {
        const char* what;
        std::string name, text;
        const char* problem; // nullptr: accepted
    };

    const Case cases[] = {
        { "plain", "p", "Hello", nullptr },
        { "two-, three- and four-byte characters", "p", "Gr\xc3\xbc\xc3\x9f" "e \xe2\x99\xab \xf0\x9f\x8e\xb5", nullptr },
        { "an overlong zero", "p", "+\xc0\x80" "5", "a text value is not valid UTF-8" },
        { "an overlong three-byte form", "p", "\xe0\x80\xaf", "a text value is not valid UTF-8" },
        { "a stray continuation byte", "p", "a\x80z", "a text value is not valid UTF-8" },
        { "a surrogate", "p", "\xed\xa0\x80", "a text value is not valid UTF-8" },
        { "above U+10FFFF", "p", "\xf4\x90\x80\x80", "a text value is not valid UTF-8" },
        { "cut off", "p", "\xe2\x82", "a text value is not valid UTF-8" },
        { "a property name with an overlong zero", "n\xc0\x80", "x", "a name is not valid UTF-8" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto blob = treeWithText (c.name, c.text);
        const auto outcome = BoundedBinaryReader::read (blob.data(), blob.size());

        if (c.problem == nullptr)
        {
            ASSERT_TRUE (outcome.result.wasOk()) << outcome.result.getErrorMessage();
            EXPECT_EQ (std::string (outcome.tree[juce::Identifier (c.name)].toString().toRawUTF8()), c.text);
        }
        else
        {
            EXPECT_FALSE (outcome.tree.isValid());
            EXPECT_TRUE (outcome.result.getErrorMessage().contains (c.problem)) << outcome.result.getErrorMessage();
        }
    }
}

// Text that holds such bytes all the same (made in memory from raw bytes) is copied and written whole:
// it used to be measured by decoding, which stops at the first bad byte, and copied byte for byte.
// (Reading it back keeps what comes before the first bad byte; the readers of outside bytes refuse it.)
TEST (OutsideTextBytes, TextHoldingBytesThatAreNotUtf8IsCopiedAndStreamedWhole)
{
    const char* raw = "a\x80z \xc0\x80 tail";
    const juce::String text { juce::CharPointer_UTF8 (raw) };
    EXPECT_STREQ (text.toRawUTF8(), raw);
    EXPECT_STREQ (text.substring (0).toRawUTF8(), raw);
    EXPECT_STREQ (juce::String (text.getCharPointer()).toRawUTF8(), raw);

    juce::ValueTree tree ("T");
    tree.setProperty ("p", text, nullptr);
    tree.setProperty ("next", 5, nullptr);

    juce::MemoryOutputStream stream;
    tree.writeToStream (stream);
    const auto back = juce::ValueTree::readFromData (stream.getData(), stream.getDataSize());
    EXPECT_EQ (back["next"], juce::var (5)) << "the text's terminator was written, so what follows it is intact";
}
