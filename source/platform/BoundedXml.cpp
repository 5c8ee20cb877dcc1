#include "platform/BoundedXml.h"

#include <cstring>

namespace BoundedXml
{
namespace
{
using Pointer = juce::String::CharPointerType;

constexpr auto invalidReference = "an entity or character reference that names no character";

bool startsWith (Pointer p, const char* prefix)
{
    return p.compareUpTo (juce::CharPointer_ASCII (prefix), (int) std::strlen (prefix)) == 0;
}

/** Moves p past the next occurrence of the terminator; returns false when the text ends first. */
bool skipPast (Pointer& p, const char* terminator)
{
    const auto index = p.indexOf (juce::CharPointer_ASCII (terminator));

    if (index < 0)
        return false;

    p += index + (int) std::strlen (terminator);
    return true;
}

/** Names are kept to ASCII, where the parser's idea of a name character is plain. */
bool isNameCharacter (juce::juce_wchar c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == ':'
           || c == '.';
}

void skipWhitespace (Pointer& p)
{
    while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n')
        ++p;
}

bool skipName (Pointer& p)
{
    if (! isNameCharacter (*p))
        return false;

    while (isNameCharacter (*p))
        ++p;

    return true;
}

/** p points at "&": true when a predefined entity or a numeric reference to a Unicode scalar value
    follows, each ended by ";". */
bool isValidReference (Pointer p)
{
    ++p;

    for (const auto* name : { "amp;", "lt;", "gt;", "quot;", "apos;" })
        if (startsWith (p, name))
            return true;

    if (*p != '#')
        return false;

    ++p;
    const auto hex = (*p == 'x' || *p == 'X');

    if (hex)
        ++p;

    juce::int64 value = 0;
    int digits = 0;

    for (; *p != ';'; ++p)
    {
        const auto digit = hex ? juce::CharacterFunctions::getHexDigitValue (*p) : (*p >= '0' && *p <= '9' ? (int) (*p - '0') : -1);

        if (digit < 0 || ++digits > 8)
            return false;

        value = value * (hex ? 16 : 10) + digit;
    }

    return digits > 0 && value > 0 && value <= 0x10ffff && ! (value >= 0xd800 && value <= 0xdfff);
}

/** p points just after the "<" of a start tag: reads `name (ws name ws? = ws? quoted-value)* ws? /? >`
    as the parser will, checking the references in the values. A self-closing tag gives its depth
    back. Returns the problem, or nullptr when the tag is sound; on any other shape the parser would
    end the tag early and read the rest as text. */
const char* readStartTag (Pointer& p, int& depth)
{
    constexpr auto malformed = "a malformed start tag";

    if (! skipName (p))
        return malformed;

    for (;;)
    {
        skipWhitespace (p);

        if (*p == '>')
        {
            ++p;
            return nullptr;
        }

        if (*p == '/' && p[1] == '>')
        {
            p += 2;
            --depth;
            return nullptr;
        }

        if (! skipName (p))
            return malformed;

        skipWhitespace (p);

        if (*p != '=')
            return malformed;

        ++p;
        skipWhitespace (p);

        const auto quote = *p;

        if (quote != '"' && quote != '\'')
            return malformed;

        for (++p; *p != quote; ++p)
        {
            if (*p == 0)
                return malformed;

            if (*p == '&' && ! isValidReference (p))
                return invalidReference;
        }

        ++p;
    }
}
} // namespace

juce::String findMarkupProblem (const juce::String& text, int maximumDepth)
{
    const juce::String unterminated; // left for the parser to report
    auto p = text.getCharPointer();
    int depth = 0;
    bool rootBegun = false;

    while (! p.isEmpty())
    {
        if (*p == '&')
        {
            if (! isValidReference (p))
                return invalidReference;

            ++p;
            continue;
        }

        if (*p != '<')
        {
            ++p;
            continue;
        }

        ++p;

        if (startsWith (p, "!--"))
        {
            if (! skipPast (p, "-->"))
                return unterminated;
        }
        else if (startsWith (p, "![CDATA["))
        {
            if (! skipPast (p, "]]>"))
                return unterminated;
        }
        else if (*p == '!')
        {
            return "document type and markup declarations are not accepted";
        }
        else if (*p == '?')
        {
            if (rootBegun)
                return "a processing instruction inside the document";

            if (! skipPast (p, "?>"))
                return unterminated;
        }
        else if (*p == '/')
        {
            --depth;

            if (! skipPast (p, ">"))
                return unterminated;
        }
        else
        {
            rootBegun = true;

            if (++depth > maximumDepth)
                return "elements nested deeper than " + juce::String (maximumDepth) + " levels";

            if (const auto* problem = readStartTag (p, depth))
                return problem;
        }
    }

    return {};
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

    // Characters XML does not allow: the parser would take them in, but the writer escapes them into
    // references that no reader accepts, so what was read could not be written back.
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = static_cast<juce::uint32> (*p);

        if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || (c >= 0xd800 && c <= 0xdfff) || c == 0xfffe
            || c == 0xffff)
        {
            error = "contains a character XML does not allow";
            return {};
        }
    }

    const auto problem = findMarkupProblem (text, maximumDepth);

    if (problem.isNotEmpty())
    {
        error = problem;
        return {};
    }

    juce::XmlDocument document (text);
    auto element = document.getDocumentElement();

    if (element == nullptr)
        error = document.getLastParseError().isNotEmpty() ? document.getLastParseError() : juce::String ("no document element");

    return element;
}
} // namespace BoundedXml
