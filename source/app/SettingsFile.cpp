#include "app/SettingsFile.h"

#include "platform/XdgFolders.h"

#include <cstring>
#include <limits>

namespace SettingsFile
{
juce::PropertiesFile::Options makeOptions (const juce::File& configHome)
{
    juce::PropertiesFile::Options options;
    options.applicationName = "Tessel";
    options.filenameSuffix = ".settings";
    // An absolute folder name: on Linux the framework would otherwise put the folder directly in
    // the home folder rather than in the XDG configuration folder.
    options.folderName = configHome.getChildFile (XdgFolders::vendorFolderName).getFullPathName();
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    options.millisecondsBeforeSaving = 3000;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.processLock = nullptr;
    return options;
}

juce::PropertiesFile::Options makeOptions() { return makeOptions (XdgFolders::getConfigHome()); }

juce::File migrateOlderFile (const juce::File& settingsFile)
{
    const auto searchFolder = settingsFile.getParentDirectory().getParentDirectory();

    juce::File older;

    for (const auto& entry : juce::RangedDirectoryIterator (searchFolder, false, "*", juce::File::findFiles))
    {
        if (entry.getFile().getFileName().equalsIgnoreCase (olderFileName))
        {
            older = entry.getFile();
            break;
        }
    }

    if (! older.existsAsFile() || settingsFile.existsAsFile())
        return {};

    if (older.getFullPathName().equalsIgnoreCase (settingsFile.getFullPathName()))
        return {};

    if (settingsFile.exists())
        settingsFile.deleteRecursively();

    if (! older.existsAsFile())
        return {};

    settingsFile.getParentDirectory().createDirectory();

    if (! older.copyFileTo (settingsFile))
        return {};

    return older;
}

namespace
{
    constexpr int maximumNesting = 32;

    bool startsWith (const char* text, size_t size, size_t position, const char* prefix)
    {
        const auto length = std::strlen (prefix);
        return position + length <= size && std::memcmp (text + position, prefix, length) == 0;
    }

    /** The position just after the first occurrence of the terminator from position on, or size + 1. */
    size_t skipPast (const char* text, size_t size, size_t position, const char* terminator)
    {
        const auto length = std::strlen (terminator);

        for (auto i = position; i + length <= size; ++i)
            if (std::memcmp (text + i, terminator, length) == 0)
                return i + length;

        return size + 1;
    }

    bool characterReferenceIsValid (const char* text, size_t size, size_t position)
    {
        // position is just after "&#"
        const auto hex = position < size && (text[position] == 'x' || text[position] == 'X');
        auto i = hex ? position + 1 : position;
        juce::uint32 value = 0;
        int digits = 0;

        for (; i < size && text[i] != ';'; ++i, ++digits)
        {
            const auto digit = juce::CharacterFunctions::getHexDigitValue (static_cast<juce::juce_wchar> (text[i]));

            if (digits >= 8 || digit < 0 || (! hex && digit > 9))
                return false;

            value = value * (hex ? 16u : 10u) + static_cast<juce::uint32> (digit);
        }

        return i < size && digits > 0 && value != 0 && value <= 0x10ffff && (value < 0xd800 || value > 0xdfff);
    }
} // namespace

bool isSafeForXmlParser (const char* text, size_t size)
{
    if (std::memchr (text, 0, size) != nullptr
        || ! juce::CharPointer_UTF8::isValidString (
            text, static_cast<int> (juce::jmin (size, static_cast<size_t> (std::numeric_limits<int>::max())))))
        return false;

    auto depth = 0;
    auto rootBegun = false;

    for (size_t i = 0; i < size;)
    {
        if (startsWith (text, size, i, "&#"))
        {
            if (! characterReferenceIsValid (text, size, i + 2))
                return false;

            i += 2;
            continue;
        }

        if (text[i] != '<')
        {
            ++i;
            continue;
        }

        if (startsWith (text, size, i, "<?"))
        {
            i = skipPast (text, size, i + 2, "?>");
        }
        else if (startsWith (text, size, i, "<!--"))
        {
            i = skipPast (text, size, i + 4, "-->");
        }
        else if (startsWith (text, size, i, "<![CDATA["))
        {
            i = skipPast (text, size, i + 9, "]]>");
        }
        else if (startsWith (text, size, i, "<!"))
        {
            return false;
        }
        else
        {
            const auto closing = startsWith (text, size, i, "</");
            const auto nameStart = i + (closing ? 2 : 1);

            // An element needs a name; the parser keeps nameless ones and its writer then fails on them.
            if (nameStart >= size
                || ! (juce::CharacterFunctions::isLetter (static_cast<juce::juce_wchar> (text[nameStart]))
                      || text[nameStart] == '_' || text[nameStart] == ':'))
                return false;

            auto quote = '\0';
            auto j = i + 1;

            for (; j < size; ++j)
            {
                if (startsWith (text, size, j, "&#") && ! characterReferenceIsValid (text, size, j + 2))
                    return false;

                if (quote != '\0')
                {
                    if (text[j] == quote)
                        quote = '\0';
                }
                else if (text[j] == '"' || text[j] == '\'')
                {
                    quote = text[j];
                }
                else if (text[j] == '>')
                {
                    break;
                }
                else if (text[j] == '<')
                {
                    return false;
                }
            }

            if (j >= size)
                return false;

            if (closing)
                --depth;
            else if (text[j - 1] != '/' && ++depth > maximumNesting)
                return false;

            if (! rootBegun)
            {
                // The saved file has its declaration before the root element only; "<?" anywhere
                // after, even inside a value, is where the parser can start looping.
                rootBegun = true;

                if (skipPast (text, size, i, "<?") <= size)
                    return false;
            }

            i = j + 1;
        }

        if (i > size)
            return false;
    }

    return true;
}

namespace
{
    bool isXmlName (const juce::String& name) { return name.isNotEmpty() && juce::XmlElement::isValidXmlName (name); }

    // The properties file prints a value's XML again with the framework's single-line writer, which
    // fails on elements or attributes without a name (the parser hands such back after some faults) and
    // on text followed by an element that has children of its own. The saved file has neither, nor
    // text mixed with elements at all.
    bool isPlainElementTree (const juce::XmlElement& element)
    {
        if (element.isTextElement())
            return true;

        if (! isXmlName (element.getTagName()))
            return false;

        for (int i = 0; i < element.getNumAttributes(); ++i)
            if (! isXmlName (element.getAttributeName (i)))
                return false;

        auto hasText = false, hasElements = false;

        for (const auto* child = element.getFirstChildElement(); child != nullptr; child = child->getNextElement())
        {
            (child->isTextElement() ? hasText : hasElements) = true;

            if (! isPlainElementTree (*child))
                return false;
        }

        return ! (hasText && hasElements);
    }
} // namespace

bool isReadable (const juce::File& settingsFile)
{
    juce::MemoryBlock bytes;

    if (! settingsFile.loadFileAsData (bytes))
        return false;

    if (! isSafeForXmlParser (static_cast<const char*> (bytes.getData()), bytes.getSize()))
        return false;

    juce::XmlDocument document (
        juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()), static_cast<int> (bytes.getSize())));
    const auto root = document.getDocumentElement();

    if (root == nullptr || ! root->hasTagName ("PROPERTIES") || ! isPlainElementTree (*root))
        return false;

    // A probe that never writes: it only tells whether the framework can read the file.
    juce::PropertiesFile::Options probeOptions;
    probeOptions.doNotSave = true;
    probeOptions.storageFormat = juce::PropertiesFile::storeAsXML;
    return juce::PropertiesFile (settingsFile, probeOptions).isValidFile();
}

juce::File setAsideIfUnreadable (const juce::File& settingsFile, juce::Time now)
{
    if (! settingsFile.existsAsFile() || isReadable (settingsFile))
        return {};

    const auto stamp = now.formatted ("%Y%m%d-%H%M%S");
    const auto copy =
        settingsFile.getSiblingFile (settingsFile.getFileName() + ".corrupt-" + stamp).getNonexistentSibling (false);

    // Moving keeps the bad bytes for the user; when the folder refuses even that, a copy is tried so
    // that at least the original survives the next save.
    if (settingsFile.moveFileTo (copy) || settingsFile.copyFileTo (copy))
        return copy;

    return {};
}
} // namespace SettingsFile
