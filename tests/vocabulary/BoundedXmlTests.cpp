#include "platform/BoundedXml.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
constexpr size_t maximumBytes = 65536;
constexpr int maximumDepth = 8;

std::unique_ptr<juce::XmlElement> read (const std::string& bytes, juce::String& error)
{
    return BoundedXml::parse (bytes.data(), bytes.size(), maximumBytes, maximumDepth, error);
}

std::string nested (int depth)
{
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += "<e>";
    for (int i = 0; i < depth; ++i)
        text += "</e>";
    return text;
}

std::string withAttributes (int count)
{
    std::string text = "<e";
    for (int i = 0; i < count; ++i)
        text += " a" + std::to_string (i) + "=\"\"";
    return text + "/>";
}
} // namespace

TEST (BoundedXml, RefusesWhatBreaksItsRulesWithAReason)
{
    const std::pair<std::string, const char*> cases[] = {
        { "", "empty" },
        { "<e>" + std::string (maximumBytes, ' ') + "</e>", "longer than 65536 bytes" },
        { std::string ("<e>\0</e>", 8), "NUL" },
        { "<e a=\"\xc0\x80\"/>", "not valid UTF-8" },         // overlong NUL
        { "<e>\xed\xa0\x80</e>", "not valid UTF-8" },         // a surrogate
        { "<e>\xf4\x90\x80\x80</e>", "not valid UTF-8" },     // above U+10FFFF
        { "<e>\xe2\x82</e>", "not valid UTF-8" },             // cut off
        { "<e>\x01</e>", "character XML does not allow" },
        { "<e>\xef\xbf\xbf</e>", "character XML does not allow" },
        { "<e>&#1;</e>", "invalid character number" },
        { "<e a=\"&#xD800;\"/>", "invalid character number" },
        { "<e>&#x110000;</e>", "invalid character number" },
        { nested (maximumDepth + 1), "nested deeper" },
        { withAttributes (BoundedXml::maximumAttributes + 1), "more attributes" },
        { "<!DOCTYPE e [<!ENTITY x \"y\">]><e>&x;</e>", "document type" },
        { "<!DOCTYPE e SYSTEM \"file:///etc/passwd\"><e/>", "document type" },
        { "<e>&x;</e>", "undefined entity" },
        { "<e><f></e>", "mismatched tag" },
        { "<e>", "line 1, column 3" },
        { "   ", "no element found" },
        { "text", "syntax error" },
        // Found by fuzzing: the framework's parser looped for ever on this whole bank file.
        { "<9>1>1\"<?.1?>1", "not well-formed" },
        { "<e a=\"1\" a=\"2\"/>", "duplicate attribute" },
        // Found by fuzzing: the framework's parser cannot read back such a name once written.
        { "<e a\xc3\x9a=\"1\"/>", "attribute name outside ASCII" },
        { "<\xc3\x9a/>", "element name outside ASCII" },
    };

    for (const auto& [bytes, reason] : cases)
    {
        juce::String error;
        EXPECT_EQ (read (bytes, error), nullptr) << reason;
        EXPECT_TRUE (error.contains (reason)) << reason << ": " << error;
        EXPECT_EQ (BoundedXml::parseTree (bytes.data(), bytes.size(), maximumBytes, maximumDepth, error), juce::ValueTree());
    }
}

TEST (BoundedXml, ReadsWellFormedTextAsTheFrameworksParserWould)
{
    // What is read, written back by the framework's writer on one line.
    std::string deepest;
    for (int i = 1; i < maximumDepth; ++i)
        deepest += "<e>";
    deepest += "<e/>";
    for (int i = 1; i < maximumDepth; ++i)
        deepest += "</e>";

    const std::pair<std::string, std::string> cases[] = {
        { nested (maximumDepth), deepest },
        { withAttributes (2), "<e a0=\"\" a1=\"\"/>" },
        // Declaration, byte-order mark, comments and processing instructions anywhere.
        { "\xef\xbb\xbf<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<!-- c --><?p x?><e><?p?><f/><!-- c --></e><?p?>",
          "<e><f/></e>" },
        // Names with a prefix stay as they are; '>' may stand in a value.
        { "<s:e s:a=\"x>y\"/>", "<s:e s:a=\"x&gt;y\"/>" },
        // Whatever follows the root element is not read.
        { "<e/><f/> trailing <", "<e/>" },
    };

    for (const auto& [bytes, written] : cases)
    {
        juce::String error;
        const auto element = read (bytes, error);
        ASSERT_NE (element, nullptr) << written << ": " << error;
        EXPECT_EQ (element->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()), juce::String (written.c_str()));
    }

    // References in values; the bytes are UTF-8 whatever the declaration says.
    juce::String error;
    const auto values = read ("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><e a='&lt;\"&#x1F600;&#65;\xc3\xa9' b=\"&#10;\"/>", error);
    ASSERT_NE (values, nullptr) << error;
    EXPECT_EQ (values->getStringAttribute ("a"), juce::String::fromUTF8 ("<\"\xf0\x9f\x98\x80" "A\xc3\xa9"));
    EXPECT_EQ (values->getStringAttribute ("b"), "\n");

    // A run of text is one text element across comments; whitespace-only runs are dropped; a CDATA
    // section is a text element of its own, even an empty one.
    const auto text = read ("<e>\n  <f/>\n  x<!-- c -->y &amp;<![CDATA[<&>]]><![CDATA[]]></e>", error);
    ASSERT_NE (text, nullptr) << error;
    juce::StringArray children;
    for (const auto* child : text->getChildIterator())
        children.add (child->isTextElement() ? "text:" + child->getText() : child->getTagName());
    EXPECT_EQ (children, juce::StringArray ({ "f", "text:\n  xy &", "text:<&>", "text:" }));
}

TEST (BoundedXml, TreeIsTheOneTheFrameworkMakesOfTheElement)
{
    // Binary properties are written in the framework's own base64 form.
    const auto blob = juce::MemoryBlock ("\1\2\3", 3).toBase64Encoding().toStdString();
    const std::string bytes = "<A x=\"1\" base64:blob=\"" + blob + "\" base64:bad=\"!\"><B y=\"&#10;\"><C/></B><D/></A>";
    juce::String error;
    const auto tree = BoundedXml::parseTree (bytes.data(), bytes.size(), maximumBytes, maximumDepth, error);
    ASSERT_TRUE (tree.isValid()) << error;

    const auto element = read (bytes, error);
    ASSERT_NE (element, nullptr);
    EXPECT_TRUE (tree.isEquivalentTo (juce::ValueTree::fromXml (*element)));
    EXPECT_TRUE (tree["blob"].isBinaryData());
    EXPECT_EQ (tree["base64:bad"].toString(), "!");

    // A size no block can have is no binary property: the text stays as it is, and nothing is
    // allocated for it (the framework's own reader asks for the size it is given).
    const std::string badSizes = "<A base64:negative=\"-4.3141592653589793\" base64:huge=\"2000000000.AAAA\"/>";
    const auto kept = BoundedXml::parseTree (badSizes.data(), badSizes.size(), maximumBytes, maximumDepth, error);
    ASSERT_TRUE (kept.isValid()) << error;
    EXPECT_EQ (kept["base64:negative"].toString(), "-4.3141592653589793");
    EXPECT_EQ (kept["base64:huge"].toString(), "2000000000.AAAA");

    // A tree has no text: it is left out.
    const std::string withText = "<A>text<B/><![CDATA[z]]></A>";
    const auto textless = BoundedXml::parseTree (withText.data(), withText.size(), maximumBytes, maximumDepth, error);
    ASSERT_EQ (textless.getNumChildren(), 1);
    EXPECT_TRUE (textless.getChild (0).hasType ("B"));
}
