#include "processor/BankFile.h"

#include "vocabulary/Identifiers.h"

#include <cstring>
#include <limits>

namespace
{
/** Checks the markup of a bank file before the framework's XML parser sees it. That parser recurses
    once per element level, loops for ever on a processing instruction that follows text inside an
    element, and expands the entities of a document type definition. A bank file needs none of these,
    so a text is refused when it holds a processing instruction after its root element has begun, a
    DOCTYPE (or any "<!" other than a comment or CDATA section), a '<' or '>' inside a quoted attribute
    value (the writer escapes both), or elements nested deeper than any bank. */
juce::Result checkMarkup (const juce::String& text, int maximumDepth)
{
    // Context-free checks first, on the raw text, so they hold whatever the parser makes of the rest.
    bool rootStarted = false;

    for (auto c = text.getCharPointer(); ! c.isEmpty(); ++c)
    {
        if (*c != '<')
            continue;

        const auto next = c[1];

        if (juce::CharacterFunctions::isLetter (next) || next == '_')
            rootStarted = true;
        else if (next == '?' && rootStarted)
            return juce::Result::fail ("It holds a processing instruction inside its elements.");
        else if (next == '!' && c.compareUpTo (juce::CharPointer_ASCII ("<!--"), 4) != 0
                 && c.compareUpTo (juce::CharPointer_ASCII ("<![CDATA["), 9) != 0)
            return juce::Result::fail ("It holds a document type definition, which a preset bank never has.");
    }

    auto p = text.getCharPointer();
    int depth = 0;

    auto skipPast = [&p] (const char* terminator)
    {
        const auto found = juce::CharacterFunctions::find (p, juce::CharPointer_ASCII (terminator));
        p = found.isEmpty() ? found : found + (int) std::strlen (terminator);
    };

    while (! p.isEmpty())
    {
        if (*p != '<')
        {
            ++p;
            continue;
        }

        ++p;

        if (p.compareUpTo (juce::CharPointer_ASCII ("!--"), 3) == 0)
            skipPast ("-->");
        else if (p.compareUpTo (juce::CharPointer_ASCII ("![CDATA["), 8) == 0)
            skipPast ("]]>");
        else if (*p == '?')
            skipPast ("?>");
        else if (*p == '/')
        {
            --depth;
            skipPast (">");
        }
        else
        {
            // An opening tag: it nests unless it closes itself ("/>").
            juce::juce_wchar quote = 0, previous = 0;

            while (! p.isEmpty())
            {
                const auto c = *p;
                ++p;

                if (quote != 0)
                {
                    if (c == '<' || c == '>')
                        return juce::Result::fail ("It holds an unescaped '<' or '>' inside an attribute value.");

                    if (c == quote)
                        quote = 0;
                }
                else if (c == '"' || c == '\'')
                    quote = c;
                else if (c == '>')
                {
                    if (previous != '/' && ++depth > maximumDepth)
                        return juce::Result::fail ("Its elements are nested deeper than a preset bank can be.");
                    break;
                }

                previous = c;
            }
        }
    }

    return juce::Result::ok();
}
} // namespace

juce::String BankFile::toText (const juce::ValueTree& bank)
{
    if (! bank.isValid())
        return {};

    // The framework's default text format: UTF-8 declaration, 60-column wrap, CR LF.
    return bank.toXmlString (juce::XmlElement::TextFormat());
}

juce::Result BankFile::checkBank (const juce::ValueTree& tree)
{
    if (! tree.isValid())
        return juce::Result::fail ("It holds no preset bank.");

    if (! tree.hasType (ID::PRESET_BANK))
        return juce::Result::fail ("It holds a " + tree.getType().toString() + " where a preset bank was expected.");

    for (const auto& child : tree)
        if (! child.hasType (ID::PRESET))
            return juce::Result::fail ("The preset bank holds a " + child.getType().toString()
                                       + " where only presets belong.");

    return juce::Result::ok();
}

BankFile::Outcome BankFile::parse (const void* data, size_t size)
{
    const auto* bytes = static_cast<const char*> (data);

    if (size > 0 && std::memchr (bytes, 0, size) != nullptr)
        return { juce::Result::fail ("It is not a text file."), {} };

    if (size > (size_t) std::numeric_limits<int>::max() || ! juce::CharPointer_UTF8::isValidString (bytes, (int) size))
        return { juce::Result::fail ("It is not valid UTF-8 text."), {} };

    return parse (size == 0 ? juce::String() : juce::String::fromUTF8 (bytes, (int) size));
}

BankFile::Outcome BankFile::parse (const juce::String& text)
{
    if (auto markup = checkMarkup (text, maximumDepth); markup.failed())
        return { markup, {} };

    juce::XmlDocument document (text);
    const auto element = document.getDocumentElement();

    if (element == nullptr)
    {
        const auto error = document.getLastParseError();
        return { juce::Result::fail ("It is not a readable XML file"
                                     + (error.isNotEmpty() ? " (" + error + ")." : juce::String ("."))),
                 {} };
    }

    auto bank = juce::ValueTree::fromXml (*element);

    if (auto check = checkBank (bank); check.failed())
        return { check, {} };

    return { juce::Result::ok(), bank };
}

BankFile::Outcome BankFile::read (const juce::File& file)
{
    if (! file.existsAsFile())
        return { juce::Result::fail ("The file " + file.getFullPathName() + " does not exist."), {} };

    if (file.getSize() > maximumFileSize)
        return { juce::Result::fail ("The file is too large to be a preset bank."), {} };

    juce::MemoryBlock bytes;

    if (! file.loadFileAsData (bytes))
        return { juce::Result::fail ("The file " + file.getFullPathName() + " could not be read."), {} };

    return parse (bytes.getData(), bytes.getSize());
}

juce::Result BankFile::write (const juce::String& text, const juce::File& target)
{
    juce::TemporaryFile temporary (target);

    {
        juce::FileOutputStream stream (temporary.getFile(), 16384);

        if (! stream.openedOk())
            return juce::Result::fail ("The file " + target.getFullPathName()
                                       + " could not be written: " + stream.getStatus().getErrorMessage());

        stream.writeText (text, false, false, nullptr);
        stream.flush();

        if (stream.getStatus().failed())
            return juce::Result::fail ("Writing " + target.getFullPathName()
                                       + " failed: " + stream.getStatus().getErrorMessage());
    }

    if (! temporary.overwriteTargetFileWithTemporary())
        return juce::Result::fail ("The file " + target.getFullPathName() + " could not be replaced.");

    return juce::Result::ok();
}
