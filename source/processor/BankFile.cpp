#include "processor/BankFile.h"

#include "vocabulary/Identifiers.h"

namespace
{
/** The deepest element nesting of an XML text, counted from its tags; comments, processing
    instructions, declarations and CDATA sections are skipped. The framework's parser recurses once
    per level, so a hostile file must not reach it with unbounded depth. */
int elementDepth (const juce::String& text, int limit)
{
    auto p = text.getCharPointer();
    int depth = 0, deepest = 0;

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
        else if (*p == '?' || *p == '!')
            skipPast (">");
        else if (*p == '/')
        {
            --depth;
            skipPast (">");
        }
        else
        {
            // An opening tag: it nests unless it closes itself ("/>"); quoted values may hold '>'.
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
                    quote = c;
                else if (c == '>')
                {
                    if (previous != '/')
                        deepest = juce::jmax (deepest, ++depth);
                    break;
                }

                previous = c;
            }

            if (deepest > limit)
                return deepest;
        }
    }

    return deepest;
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

BankFile::Outcome BankFile::parse (const juce::String& text)
{
    if (elementDepth (text, maximumDepth) > maximumDepth)
        return { juce::Result::fail ("Its elements are nested deeper than a preset bank can be."), {} };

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

    return parse (bytes.toString());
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
