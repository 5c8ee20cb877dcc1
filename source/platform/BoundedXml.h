#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/** Parsing of XML that comes from outside the program (saved files, network answers).

    The framework's XML parser descends recursively into nested elements, so a text of a few megabytes
    of opening tags would exhaust the stack. These helpers check the size and the nesting depth with a
    flat scan first and only then hand the text to the parser.
*/
namespace BoundedXml
{
/** True when no element of the text lies deeper than maximumDepth (the root is depth 1). Comments,
    processing instructions, declarations and CDATA sections are skipped; quoted attribute values may
    hold any character. Malformed markup is left for the parser to refuse. */
bool nestingIsWithin (const juce::String& text, int maximumDepth);

/** True when every numeric character reference ("&#65;", "&#x41;") names a Unicode scalar value.
    The framework's parser would turn other numbers into bytes that are not UTF-8. */
bool characterReferencesAreValid (const juce::String& text);

/** Parses UTF-8 bytes (an optional byte-order mark is skipped) into their document element, or
    returns nullptr and a reason in `error` when there are more than maximumBytes, the bytes are not
    valid UTF-8 or hold a NUL, a numeric character reference names no character, elements nest deeper
    than maximumDepth, a document type declaration is present (its entities could expand without
    bound) or the text does not parse.

    Text from outside must come in here as bytes: the framework's strings assume valid UTF-8 and
    read past their end on broken sequences. */
std::unique_ptr<juce::XmlElement> parse (const void* data, size_t numBytes, size_t maximumBytes, int maximumDepth,
                                         juce::String& error);
} // namespace BoundedXml
