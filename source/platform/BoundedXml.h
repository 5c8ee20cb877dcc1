#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/** Parsing of XML that comes from outside the program (saved files, network answers).

    The framework's XML parser trusts its input more than outside bytes deserve: it descends
    recursively into nested elements (a few megabytes of opening tags exhaust the stack), loops
    forever on a processing instruction followed by text inside an element, reads past the end of
    the text on an unterminated hexadecimal character reference, turns out-of-range character
    references into bytes that are no UTF-8, re-parses unknown entities as markup, and expands
    entities of a document type declaration without bound. A flat scan refuses all of these first;
    only then does the text reach the parser. The documents this program reads need none of them.
*/
namespace BoundedXml
{
/** The first reason the text must not reach the framework's parser, or "" when it may: an element
    deeper than maximumDepth (the root is depth 1), a start tag that is not a name followed by
    name="value" pairs (names in ASCII letters, digits and "_-:."), a processing instruction after the root element has
    begun, a document type or other markup declaration, or a "&" that does not start one of the
    five predefined entities or a numeric reference to a Unicode scalar value. */
juce::String findMarkupProblem (const juce::String& text, int maximumDepth);

/** Parses UTF-8 bytes (an optional byte-order mark is skipped) into their document element, or
    returns nullptr and a reason in `error` when there are more than maximumBytes, the bytes are not
    valid UTF-8 or hold a NUL, findMarkupProblem names a problem, or the text does not parse.

    Text from outside must come in here as bytes: the framework's strings assume valid UTF-8 and
    read past their end on broken sequences. */
std::unique_ptr<juce::XmlElement> parse (const void* data, size_t numBytes, size_t maximumBytes, int maximumDepth,
                                         juce::String& error);
} // namespace BoundedXml
