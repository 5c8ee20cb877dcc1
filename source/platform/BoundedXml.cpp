#include "platform/BoundedXml.h"

#include <cstring>

namespace BoundedXml
{
namespace
{
/** Moves p past the next occurrence of the terminator; returns false when the text ends first. */
bool skipPast (juce::String::CharPointerType& p, const char* terminator)
{
    const auto index = p.indexOf (juce::CharPointer_ASCII (terminator));

    if (index < 0)
        return false;

    p += index + (int) std::strlen (terminator);
    return true;
}
} // namespace

bool nestingIsWithin (const juce::String& text, int maximumDepth)
{
    auto p = text.getCharPointer();
    int depth = 0;

    while (! p.isEmpty())
    {
        if (*p != '<')
        {
            ++p;
            continue;
        }

        ++p;

        if (p.compareUpTo (juce::CharPointer_ASCII ("!--"), 3) == 0)
        {
            if (! skipPast (p, "-->"))
                return true;
        }
        else if (p.compareUpTo (juce::CharPointer_ASCII ("![CDATA["), 8) == 0)
        {
            if (! skipPast (p, "]]>"))
                return true;
        }
        else if (*p == '?' || *p == '!')
        {
            if (! skipPast (p, ">"))
                return true;
        }
        else if (*p == '/')
        {
            --depth;
            if (! skipPast (p, ">"))
                return true;
        }
        else
        {
            if (++depth > maximumDepth)
                return false;

            // Walk to the end of the start tag, stepping over quoted attribute values.
            juce::juce_wchar quote = 0, previous = 0;

            while (! p.isEmpty())
            {
                const auto c = *p;
                ++p;

                if (quote != 0)
                {
                    if (c == quote)
                        quote = 0;
                }
                else if (c == '"' || c == '\'')
                {
                    quote = c;
                }
                else if (c == '>')
                {
                    if (previous == '/')
                        --depth;
                    break;
                }

                previous = c;
            }
        }
    }

    return true;
}

bool characterReferencesAreValid (const juce::String& text)
{
    for (auto start = text.indexOf ("&#"); start >= 0; start = text.indexOf (start + 2, "&#"))
    {
        const auto end = text.indexOfChar (start, ';');

        if (end < 0)
            return false;

        auto digits = text.substring (start + 2, end);
        const auto hex = digits.startsWithIgnoreCase ("x");

        if (hex)
            digits = digits.substring (1);

        if (digits.isEmpty() || digits.length() > 8 || ! digits.containsOnly (hex ? "0123456789abcdefABCDEF" : "0123456789"))
            return false;

        const auto value = hex ? digits.getHexValue64() : digits.getLargeIntValue();

        if (value <= 0 || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff))
            return false;
    }

    return true;
}

std::unique_ptr<juce::XmlElement> parse (const void* data, size_t numBytes, size_t maximumBytes, int maximumDepth,
                                         juce::String& error)
{
    auto bytes = static_cast<const char*> (data);

    if (numBytes > maximumBytes)
    {
        error = "longer than " + juce::String ((juce::int64) maximumBytes) + " bytes";
        return {};
    }

    if (bytes == nullptr || numBytes == 0)
    {
        error = "empty";
        return {};
    }

    if (numBytes >= 3 && std::memcmp (bytes, "\xef\xbb\xbf", 3) == 0)
    {
        bytes += 3;
        numBytes -= 3;
    }

    if (std::memchr (bytes, 0, numBytes) != nullptr)
    {
        error = "contains a NUL byte";
        return {};
    }

    if (! juce::CharPointer_UTF8::isValidString (bytes, (int) numBytes))
    {
        error = "not valid UTF-8";
        return {};
    }

    const auto text = juce::String::fromUTF8 (bytes, (int) numBytes);

    if (! characterReferencesAreValid (text))
    {
        error = "a character reference names no character";
        return {};
    }

    if (! nestingIsWithin (text, maximumDepth))
    {
        error = "elements nested deeper than " + juce::String (maximumDepth) + " levels";
        return {};
    }

    // A document type declaration can define entities that expand to huge texts; no file or feed
    // this program reads has one.
    if (text.containsIgnoreCase ("<!DOCTYPE"))
    {
        error = "document type declarations are not accepted";
        return {};
    }

    juce::XmlDocument document (text);
    auto element = document.getDocumentElement();

    if (element == nullptr)
        error = document.getLastParseError().isNotEmpty() ? document.getLastParseError() : juce::String ("no document element");

    return element;
}
} // namespace BoundedXml
