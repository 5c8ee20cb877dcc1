#include "platform/BoundedXml.h"

#include "platform/Base64Block.h"
#include "platform/StrictUtf8.h"

#include <expat.h>

#include <climits>
#include <cstring>
#include <map>
#include <optional>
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

        const auto length = StrictUtf8::sequenceLength (bytes + i, size - i);

        if (length == 0)
            return notUtf8;

        // U+FFFE and U+FFFF are no XML characters.
        if (c == 0xef && bytes[i + 1] == 0xbf && (bytes[i + 2] == 0xbe || bytes[i + 2] == 0xbf))
            return notXml;

        i += length;
    }

    return nullptr;
}

/** A name of ASCII letters, digits and "_-:.", starting with a letter, "_" or ":": the names that go
    through the framework's writer and parser unchanged. */
bool isPlainName (const char* name)
{
    const auto isLetter = [] (char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':'; };

    if (! isLetter (*name))
        return false;

    for (++name; *name != 0; ++name)
        if (! (isLetter (*name) || (*name >= '0' && *name <= '9') || *name == '-' || *name == '.'))
            return false;

    return true;
}

/** One attribute of a start tag: its checked name and its value as expat gives it (UTF-8). */
struct Attribute
{
    const juce::Identifier* name;
    const char* rawName;
    const char* value;
};

using Attributes = std::vector<Attribute>;

/** Builds the framework's XmlElement tree. Children are collected per open element and linked in
    when it closes, front to back, so that a wide element costs no more than a deep one. */
class ElementBuilder
{
public:
    static constexpr bool wantsText = true;

    template <typename NameOf>
    void startElement (const juce::Identifier& name, const Attributes& attributes, NameOf&&)
    {
        auto element = std::make_unique<juce::XmlElement> (name);

        for (const auto& a : attributes)
            element->setAttribute (*a.name, juce::String::fromUTF8 (a.value));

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

    template <typename NameOf>
    void startElement (const juce::Identifier& name, const Attributes& attributes, NameOf&& nameOf)
    {
        juce::ValueTree tree { name };

        for (const auto& a : attributes)
        {
            const auto value = juce::String::fromUTF8 (a.value);

            if (std::strncmp (a.rawName, "base64:", 7) == 0)
            {
                juce::MemoryBlock block;

                if (Base64Block::decode (value, block))
                {
                    if (const auto* binaryName = nameOf (a.rawName + 7))
                    {
                        tree.setProperty (*binaryName, block, nullptr);
                        continue;
                    }
                }
            }

            tree.setProperty (*a.name, value, nullptr);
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

        const auto* tag = self.nameOf (name);

        if (tag == nullptr)
            return self.stop ("an element name outside ASCII letters, digits and \"_-:.\"");

        self.attributes.clear();

        for (auto** a = attributes; *a != nullptr; a += 2)
        {
            if (self.attributes.size() == (size_t) maximumAttributes)
                return self.stop ("an element with more attributes than allowed");

            const auto* attributeName = self.nameOf (a[0]);

            if (attributeName == nullptr)
                return self.stop ("an attribute name outside ASCII letters, digits and \"_-:.\"");

            self.attributes.push_back ({ attributeName, a[0], a[1] });
        }

        if constexpr (Builder::wantsText)
            self.flushText (false);

        self.builder.startElement (*tag, self.attributes, [&self] (const char* n) { return self.nameOf (n); });
    }

    /** The identifier of a name that the framework's writer writes back and its parser reads again,
        or nullptr. Names repeat, so each is checked and pooled once per document. */
    const juce::Identifier* nameOf (const char* utf8)
    {
        if (auto known = names.find (utf8); known != names.end())
            return known->second ? &*known->second : nullptr;

        std::optional<juce::Identifier> checked;

        if (isPlainName (utf8))
            checked = juce::Identifier (juce::String (utf8));

        const auto& entry = *names.emplace (utf8, std::move (checked)).first;
        return entry.second ? &*entry.second : nullptr;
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
    Attributes attributes;
    std::map<std::string, std::optional<juce::Identifier>, std::less<>> names;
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
