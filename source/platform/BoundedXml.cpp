#include "platform/BoundedXml.h"

#include <expat.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

namespace BoundedXml
{
namespace
{
/** The first problem of the bytes as UTF-8 text of XML characters, or nullptr. Strict UTF-8: no
    overlong forms, no surrogates, nothing above U+10FFFF. */
const char* findEncodingProblem (const unsigned char* bytes, size_t size)
{
    constexpr auto notUtf8 = "not valid UTF-8";
    constexpr auto notXml = "contains a character XML does not allow";

    for (size_t i = 0; i < size;)
    {
        const auto c = bytes[i];

        if (c < 0x80)
        {
            if (c == 0)
                return "contains a NUL byte";

            if (c < 0x20 && c != '\t' && c != '\n' && c != '\r')
                return notXml;

            ++i;
            continue;
        }

        size_t length = 0;
        unsigned char low = 0x80, high = 0xbf; // allowed range of the second byte

        if (c >= 0xc2 && c <= 0xdf)
            length = 2;
        else if (c >= 0xe0 && c <= 0xef)
        {
            length = 3;
            low = c == 0xe0 ? 0xa0 : 0x80;
            high = c == 0xed ? 0x9f : 0xbf;
        }
        else if (c >= 0xf0 && c <= 0xf4)
        {
            length = 4;
            low = c == 0xf0 ? 0x90 : 0x80;
            high = c == 0xf4 ? 0x8f : 0xbf;
        }
        else
            return notUtf8;

        if (size - i < length || bytes[i + 1] < low || bytes[i + 1] > high)
            return notUtf8;

        for (size_t k = 2; k < length; ++k)
            if ((bytes[i + k] & 0xc0) != 0x80)
                return notUtf8;

        // U+FFFE and U+FFFF are no XML characters.
        if (c == 0xef && bytes[i + 1] == 0xbf && (bytes[i + 2] == 0xbe || bytes[i + 2] == 0xbf))
            return notXml;

        i += length;
    }

    return nullptr;
}

/** Builds the framework's XmlElement tree. Children are collected per open element and linked in
    when it closes, front to back, so that a wide element costs no more than a deep one. */
class ElementBuilder
{
public:
    static constexpr bool wantsText = true;

    void startElement (const juce::String& name, const char** attributes)
    {
        auto element = std::make_unique<juce::XmlElement> (name);

        for (auto** a = attributes; *a != nullptr; a += 2)
            element->setAttribute (juce::Identifier (juce::String (juce::CharPointer_UTF8 (a[0]))), juce::String::fromUTF8 (a[1]));

        auto* raw = element.get();

        if (open.empty())
            root = std::move (element);
        else
            open.back().children.push_back (std::move (element));

        open.push_back ({ raw, {} });
    }

    void endElement()
    {
        auto& frame = open.back();

        for (auto child = frame.children.rbegin(); child != frame.children.rend(); ++child)
            frame.element->prependChildElement (child->release());

        open.pop_back();
    }

    void text (const std::string& content)
    {
        if (! open.empty())
            open.back().children.emplace_back (juce::XmlElement::createTextElement (juce::String::fromUTF8 (content.data(), (int) content.size())));
    }

    std::unique_ptr<juce::XmlElement> root;

private:
    struct Open
    {
        juce::XmlElement* element;
        std::vector<std::unique_ptr<juce::XmlElement>> children;
    };

    std::vector<Open> open;
};

/** Builds a ValueTree as juce::ValueTree::fromXml does: element names are types, attributes are text
    properties, "base64:name" attributes holding base64 are binary properties named "name". */
class TreeBuilder
{
public:
    static constexpr bool wantsText = false;

    void startElement (const juce::String& name, const char** attributes)
    {
        juce::ValueTree tree { juce::Identifier (name) };

        for (auto** a = attributes; *a != nullptr; a += 2)
        {
            const auto* attributeName = a[0];
            const auto value = juce::String::fromUTF8 (a[1]);

            if (std::strncmp (attributeName, "base64:", 7) == 0)
            {
                juce::MemoryBlock block;

                if (block.fromBase64Encoding (value))
                {
                    tree.setProperty (juce::Identifier (juce::String (juce::CharPointer_UTF8 (attributeName + 7))), block, nullptr);
                    continue;
                }
            }

            tree.setProperty (juce::Identifier (juce::String (juce::CharPointer_UTF8 (attributeName))), value, nullptr);
        }

        if (open.empty())
            root = tree;
        else
            open.back().appendChild (tree, nullptr);

        open.push_back (std::move (tree));
    }

    void endElement() { open.pop_back(); }

    void text (const std::string&) {}

    juce::ValueTree root;

private:
    std::vector<juce::ValueTree> open;
};

/** Runs expat over the bytes and hands its events to the builder, checking the reader's rules. */
template <typename Builder>
class Reader
{
public:
    Reader (Builder& b, int depthLimit) : builder (b), maximumDepth (depthLimit)
    {
        // The encoding is fixed: a declaration naming another one does not change how bytes are read.
        parser = XML_ParserCreate ("UTF-8");

        if (parser == nullptr)
            return;

        XML_SetUserData (parser, this);
        XML_SetElementHandler (parser, onStart, onEnd);
        XML_SetStartDoctypeDeclHandler (parser, onDoctype);
        XML_SetEntityDeclHandler (parser, onEntityDeclaration);

        if constexpr (Builder::wantsText)
        {
            XML_SetCharacterDataHandler (parser, onText);
            XML_SetCdataSectionHandler (parser, onCdataStart, onCdataEnd);
        }
    }

    ~Reader()
    {
        if (parser != nullptr)
            XML_ParserFree (parser);
    }

    /** Parses the bytes; true when a whole root element was read, otherwise false with a reason. */
    bool read (const char* bytes, size_t size, juce::String& error)
    {
        if (parser == nullptr)
        {
            error = "out of memory";
            return false;
        }

        const auto status = XML_Parse (parser, bytes, (int) size, XML_TRUE);

        if (rootClosed)
            return true;

        if (problem != nullptr)
            error = problem;
        else if (status == XML_STATUS_OK)
            error = "no root element";
        else
            error = juce::String ("line ") + juce::String ((juce::int64) XML_GetCurrentLineNumber (parser)) + ", column "
                    + juce::String ((juce::int64) XML_GetCurrentColumnNumber (parser)) + ": "
                    + XML_ErrorString (XML_GetErrorCode (parser));

        return false;
    }

private:
    void stop (const char* reason)
    {
        if (problem == nullptr && ! rootClosed)
            problem = reason;

        XML_StopParser (parser, XML_FALSE);
    }

    bool stopped() const { return problem != nullptr || rootClosed; }

    void flushText (bool cdata)
    {
        if (cdata || pendingText.find_first_not_of (" \t\r\n") != std::string::npos)
            builder.text (pendingText);

        pendingText.clear();
    }

    static void XMLCALL onStart (void* data, const XML_Char* name, const XML_Char** attributes)
    {
        auto& self = *static_cast<Reader*> (data);

        if (self.stopped())
            return;

        if (++self.depth > self.maximumDepth)
            return self.stop ("elements nested deeper than allowed");

        int count = 0;

        for (auto** a = attributes; *a != nullptr; a += 2)
        {
            if (++count > maximumAttributes)
                return self.stop ("an element with more attributes than allowed");

            if (! juce::XmlElement::isValidXmlName (juce::String (juce::CharPointer_UTF8 (*a))))
                return self.stop ("an attribute name that cannot be written back");
        }

        const auto tag = juce::String (juce::CharPointer_UTF8 (name));

        if (! juce::XmlElement::isValidXmlName (tag))
            return self.stop ("an element name that cannot be written back");

        if constexpr (Builder::wantsText)
            self.flushText (false);

        self.builder.startElement (tag, attributes);
    }

    static void XMLCALL onEnd (void* data, const XML_Char*)
    {
        auto& self = *static_cast<Reader*> (data);

        if (self.stopped())
            return;

        if constexpr (Builder::wantsText)
            self.flushText (false);

        self.builder.endElement();

        if (--self.depth == 0)
        {
            // The document is complete; what follows it is not looked at.
            self.rootClosed = true;
            XML_StopParser (self.parser, XML_FALSE);
        }
    }

    static void XMLCALL onText (void* data, const XML_Char* text, int length)
    {
        auto& self = *static_cast<Reader*> (data);

        if (! self.stopped() && self.depth > 0)
            self.pendingText.append (text, (size_t) length);
    }

    static void XMLCALL onCdataStart (void* data)
    {
        auto& self = *static_cast<Reader*> (data);

        if (! self.stopped())
            self.flushText (false);
    }

    static void XMLCALL onCdataEnd (void* data)
    {
        auto& self = *static_cast<Reader*> (data);

        if (! self.stopped() && self.depth > 0)
            self.flushText (true);
    }

    static void XMLCALL onDoctype (void* data, const XML_Char*, const XML_Char*, const XML_Char*, int)
    {
        static_cast<Reader*> (data)->stop ("document type declarations are not accepted");
    }

    static void XMLCALL onEntityDeclaration (void* data, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                                             const XML_Char*, const XML_Char*, const XML_Char*)
    {
        static_cast<Reader*> (data)->stop ("entity declarations are not accepted");
    }

    Builder& builder;
    const int maximumDepth;
    XML_Parser parser = nullptr;
    int depth = 0;
    bool rootClosed = false;
    const char* problem = nullptr;
    std::string pendingText;
};

/** The checks before parsing; on success `bytes` and `size` exclude a byte-order mark. */
bool checkBytes (const char*& bytes, size_t& size, size_t maximumBytes, juce::String& error)
{
    if (bytes == nullptr || size == 0)
    {
        error = "empty";
        return false;
    }

    if (size > maximumBytes || size > (size_t) INT_MAX)
    {
        error = "longer than " + juce::String ((juce::int64) juce::jmin (maximumBytes, (size_t) INT_MAX)) + " bytes";
        return false;
    }

    if (size >= 3 && std::memcmp (bytes, "\xef\xbb\xbf", 3) == 0)
    {
        bytes += 3;
        size -= 3;
    }

    if (const auto* problem = findEncodingProblem (reinterpret_cast<const unsigned char*> (bytes), size))
    {
        error = problem;
        return false;
    }

    return true;
}

template <typename Builder>
bool build (Builder& builder, const void* data, size_t numBytes, size_t maximumBytes, int maximumDepth,
            juce::String& error)
{
    auto bytes = static_cast<const char*> (data);

    if (! checkBytes (bytes, numBytes, maximumBytes, error))
        return false;

    Reader<Builder> reader (builder, maximumDepth);
    return reader.read (bytes, numBytes, error);
}
} // namespace

std::unique_ptr<juce::XmlElement> parse (const void* data, size_t numBytes, size_t maximumBytes, int maximumDepth,
                                         juce::String& error)
{
    ElementBuilder builder;

    if (! build (builder, data, numBytes, maximumBytes, maximumDepth, error))
        return {};

    return std::move (builder.root);
}

std::unique_ptr<juce::XmlElement> parse (const juce::String& text, size_t maximumBytes, int maximumDepth,
                                         juce::String& error)
{
    const auto* utf8 = text.toRawUTF8();
    return parse (utf8, std::strlen (utf8), maximumBytes, maximumDepth, error);
}

juce::ValueTree parseTree (const void* data, size_t numBytes, size_t maximumBytes, int maximumDepth, juce::String& error)
{
    TreeBuilder builder;

    if (! build (builder, data, numBytes, maximumBytes, maximumDepth, error))
        return {};

    return builder.root;
}
} // namespace BoundedXml
