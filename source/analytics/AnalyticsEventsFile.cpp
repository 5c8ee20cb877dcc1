#include "analytics/AnalyticsEventsFile.h"

#include "platform/BoundedXml.h"
#include "platform/Logging.h"

namespace
{
const juce::Identifier rootTag ("events");
const juce::Identifier eventTag ("google_analytics_event");
const juce::Identifier parametersTag ("parameters");
const juce::Identifier userPropertiesTag ("user_properties");

constexpr int maximumDepth = 8;

juce::XmlElement::TextFormat fileFormat()
{
    juce::XmlElement::TextFormat format; // standard UTF-8 header
    format.lineWrapLength = 60;
    format.newLineChars = "\r\n";
    return format;
}

/** Key and value pairs become attributes. A key that is no XML name cannot be written as one and
    would make the whole file unreadable, so such a pair is left out with a log line. */
void addPairs (juce::XmlElement& element, const juce::StringPairArray& pairs, const juce::String& eventName)
{
    const auto& keys = pairs.getAllKeys();
    const auto& values = pairs.getAllValues();

    for (int i = 0; i < keys.size(); ++i)
    {
        if (juce::XmlElement::isValidXmlName (keys[i]))
            element.setAttribute (juce::Identifier (keys[i]), values[i]);
        else
            Logging::logMessage ("Analytics event \"{}\": key \"{}\" cannot be saved and is left out", eventName, keys[i]);
    }
}

/** A decimal attribute as a 32-bit number. Only the first 18 characters are read, so that the
    framework's conversion cannot overflow; larger values wrap as the counter itself does. */
juce::int32 readInteger (const juce::XmlElement& element, const char* name)
{
    const auto value = element.getStringAttribute (name).trim().substring (0, 18).getLargeIntValue();
    return (juce::int32) (juce::uint32) (juce::uint64) value;
}

/** The first child with the tag, compared without regard to case. */
const juce::XmlElement* findChildIgnoringCase (const juce::XmlElement& parent, const juce::Identifier& tag)
{
    for (const auto* child : parent.getChildIterator())
        if (child->getTagName().equalsIgnoreCase (tag.toString()))
            return child;

    return nullptr;
}

juce::StringPairArray readPairs (const juce::XmlElement* element)
{
    juce::StringPairArray pairs;

    if (element != nullptr)
        for (int i = 0; i < element->getNumAttributes(); ++i)
            pairs.set (element->getAttributeName (i), element->getAttributeValue (i));

    return pairs;
}
} // namespace

AnalyticsEventsFile::AnalyticsEventsFile (juce::File fileToUse)
    : file (std::move (fileToUse))
{
}

std::unique_ptr<juce::XmlElement> AnalyticsEventsFile::createDocument (const std::deque<Event>& events)
{
    auto root = std::make_unique<juce::XmlElement> (rootTag);
    addEventElements (*root, events);
    return root;
}

void AnalyticsEventsFile::addEventElements (juce::XmlElement& root, const std::deque<Event>& events)
{
    for (const auto& event : events)
    {
        auto* element = root.createNewChildElement (eventTag);
        element->setAttribute ("name", event.name);
        element->setAttribute ("type", event.eventType);
        element->setAttribute ("timestamp", (int) (juce::int32) event.timestamp);
        element->setAttribute ("user_id", event.userID);
        addPairs (*element->createNewChildElement (parametersTag), event.parameters, event.name);
        addPairs (*element->createNewChildElement (userPropertiesTag), event.userProperties, event.name);
    }
}

bool AnalyticsEventsFile::append (const std::deque<Event>& events) const
{
    std::unique_ptr<juce::XmlElement> root;

    if (file.existsAsFile())
    {
        juce::String error;
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        root = BoundedXml::parse (bytes.getData(), bytes.getSize(), maximumFileLength, maximumDepth, error);

        if (root == nullptr || root->getTagName() != rootTag.toString())
        {
            Logging::logMessage ("Analytics events file {} is not readable ({}); it is replaced",
                                 file.getFullPathName(), root == nullptr ? error : "foreign root element");
            root.reset();
        }
    }

    if (root == nullptr)
        root = std::make_unique<juce::XmlElement> (rootTag);

    addEventElements (*root, events);

    file.getParentDirectory().createDirectory();

    if (! root->writeTo (file, fileFormat()))
    {
        Logging::logMessage ("Analytics events could not be written to {}", file.getFullPathName());
        return false;
    }

    return true;
}

bool AnalyticsEventsFile::parse (const void* data, size_t numBytes, std::deque<Event>& queue, juce::String& error)
{
    const auto root = BoundedXml::parse (data, numBytes, maximumFileLength, maximumDepth, error);

    if (root == nullptr)
        return false;

    if (root->getTagName() != rootTag.toString())
    {
        error = "root element is \"" + root->getTagName() + "\", not \"events\"";
        return false;
    }

    for (const auto* child : root->getChildIterator())
    {
        if (! child->isTextElement())
        {
            Event event;
            event.name = child->getStringAttribute ("name");
            event.eventType = readInteger (*child, "type");
            event.timestamp = (juce::uint32) readInteger (*child, "timestamp");
            event.userID = child->getStringAttribute ("user_id");
            event.parameters = readPairs (findChildIgnoringCase (*child, parametersTag));
            event.userProperties = readPairs (findChildIgnoringCase (*child, userPropertiesTag));
            queue.push_back (std::move (event));
        }
    }

    return true;
}

void AnalyticsEventsFile::restoreInto (std::deque<Event>& queue) const
{
    if (! file.existsAsFile())
        return;

    if (file.getSize() > maximumFileLength)
    {
        Logging::logMessage ("Analytics events file {} is too large to read; nothing is restored", file.getFullPathName());
        return;
    }

    juce::String error;
    std::deque<Event> restored;
    juce::MemoryBlock bytes;

    if (! file.loadFileAsData (bytes))
    {
        Logging::logMessage ("Analytics events file {} could not be read", file.getFullPathName());
        return;
    }

    if (! parse (bytes.getData(), bytes.getSize(), restored, error))
    {
        Logging::logMessage ("Analytics events file {} refused: {}", file.getFullPathName(), error);
        return;
    }

    for (auto& event : restored)
        queue.push_back (std::move (event));

    file.deleteFile();
}
