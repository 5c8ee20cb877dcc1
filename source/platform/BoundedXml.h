#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

/** The one reader of XML that comes from outside the program: bank files, the settings files, the
    file of unsent analytics events, the update feed, and XML held in settings values.

    The text goes to libexpat, a parser made for hostile input, and the framework's XmlElement or
    ValueTree is built from its events; the framework's own XML parser never sees outside bytes. On top
    of well-formed XML the reader keeps its own rules, each refused with a reason:
    - at most maximumBytes bytes (after an optional UTF-8 byte-order mark);
    - valid UTF-8 (whatever encoding the declaration names), without NUL bytes and only characters XML
      allows, so that what was read can be written back and read again;
    - elements nested at most maximumDepth deep (the root is depth 1), each with at most
      maximumAttributes attributes;
    - no document type declaration, so no entity but the five predefined ones and numeric references;
    - tag and attribute names of ASCII letters, digits and "_-:." (starting with a letter, "_" or
      ":"), which go through the framework's writer and parser unchanged.
    Processing instructions and comments are skipped. Text follows the framework's parser: a run of
    text between markup becomes one text element unless it is only whitespace, and a CDATA section
    becomes a text element of its own. Whatever follows the root element is not read.
*/
namespace BoundedXml
{
inline constexpr int maximumAttributes = 1024;

/** Parses UTF-8 bytes into their document element, or returns nullptr and a reason in `error`. */
std::unique_ptr<juce::XmlElement> parse (const void* data, size_t numBytes, size_t maximumBytes, int maximumDepth,
                                         juce::String& error);

/** The same from text (XML held in a string, such as a settings value). */
std::unique_ptr<juce::XmlElement> parse (const juce::String& text, size_t maximumBytes, int maximumDepth,
                                         juce::String& error);

/** Parses UTF-8 bytes straight into the tree that juce::ValueTree::fromXml would make of their
    document element (text is dropped; "base64:" attributes become binary properties), or returns an
    invalid tree and a reason in `error`. */
juce::ValueTree parseTree (const void* data, size_t numBytes, size_t maximumBytes, int maximumDepth,
                           juce::String& error);
} // namespace BoundedXml
