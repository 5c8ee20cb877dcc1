#include "platform/PropertiesFileXml.h"

#include "platform/BoundedXml.h"
#include "platform/Logging.h"

#include <cstring>

namespace PropertiesFileXml
{
namespace
{
constexpr auto valueAttribute = "val";

/** Text mixed with elements: the framework's single-line writer, which prints a value held as XML,
    fails on text followed by an element that has children of its own. The saved file has none. */
bool mixesTextWithElements (const juce::XmlElement& element)
{
    auto hasText = false, hasElements = false;

    for (const auto* child = element.getFirstChildElement(); child != nullptr; child = child->getNextElement())
    {
        (child->isTextElement() ? hasText : hasElements) = true;

        if (mixesTextWithElements (*child))
            return true;
    }

    return hasText && hasElements;
}
} // namespace

juce::Result toWriterForm (const void* data, size_t size, juce::String& writerForm)
{
    juce::String error;
    auto root = BoundedXml::parse (data, size, maximumBytes, maximumDepth, error);

    if (root == nullptr)
        return juce::Result::fail (error);

    if (! root->hasTagName ("PROPERTIES"))
        return juce::Result::fail ("the root element is " + root->getTagName() + ", not PROPERTIES");

    if (mixesTextWithElements (*root))
        return juce::Result::fail ("text mixed with elements");

    for (auto* value : root->getChildIterator())
    {
        // The framework tries every value as XML when it saves: a value that looks like XML becomes
        // the child element the framework would store it as, and one that does not read as XML here
        // never reaches the framework's parser.
        if (value->isTextElement() || value->getFirstChildElement() != nullptr || ! value->hasAttribute (valueAttribute))
            continue;

        const auto text = value->getStringAttribute (valueAttribute);

        if (! text.trimStart().startsWithChar ('<'))
            continue;

        auto held = BoundedXml::parse (text, maximumBytes, maximumDepth - 2, error);

        if (held == nullptr)
            return juce::Result::fail ("the value " + value->getStringAttribute ("name").quoted()
                                       + " looks like XML but is not (" + error + ")");

        if (mixesTextWithElements (*held))
            return juce::Result::fail ("text mixed with elements");

        value->removeAttribute (valueAttribute);
        value->addChildElement (held.release());
    }

    writerForm = root->toString();
    return juce::Result::ok();
}

juce::Result prepare (const juce::File& file)
{
    if (! file.exists())
        return juce::Result::ok();

    juce::MemoryBlock bytes;

    if (! file.loadFileAsData (bytes))
        return juce::Result::fail ("it could not be read");

    juce::String writerForm;

    if (auto result = toWriterForm (bytes.getData(), bytes.getSize(), writerForm); result.failed())
        return result;

    const auto* text = writerForm.toRawUTF8();
    const auto length = writerForm.getNumBytesAsUTF8();

    if (length == bytes.getSize() && std::memcmp (text, bytes.getData(), length) == 0)
        return juce::Result::ok();

    if (! file.replaceWithData (text, length))
        return juce::Result::fail ("it could not be rewritten in the form Tessel writes");

    return juce::Result::ok();
}

juce::File setAsideIfUnreadable (const juce::File& file, juce::Time now)
{
    if (! file.existsAsFile())
        return {};

    const auto result = prepare (file);

    if (result.wasOk())
        return {};

    const auto stamp = now.formatted ("%Y%m%d-%H%M%S");
    const auto copy = file.getSiblingFile (file.getFileName() + ".corrupt-" + stamp).getNonexistentSibling (false);

    Logging::logMessage ("The properties file {} is unreadable ({}); it is set aside", file.getFullPathName(),
                         result.getErrorMessage());

    // Moving keeps the bad bytes for the user; when the folder refuses even that, a copy is tried so
    // that at least the original survives the next save.
    if (file.moveFileTo (copy) || file.copyFileTo (copy))
        return copy;

    return {};
}
std::unique_ptr<juce::XmlElement> getXmlValue (const juce::PropertySet& properties, juce::StringRef key)
{
    juce::String error;
    return BoundedXml::parse (properties.getValue (key), maximumBytes, maximumDepth, error);
}
} // namespace PropertiesFileXml
