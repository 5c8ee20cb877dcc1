#include "update/Appcast.h"

#include "platform/BoundedXml.h"
#include "platform/Logging.h"

namespace
{
constexpr int maximumFeedDepth = 16;

bool hasLocalName (const juce::String& qualifiedName, const char* localName)
{
    return qualifiedName == localName || qualifiedName.endsWith (juce::String (":") + localName);
}

const juce::XmlElement* findChildByLocalName (const juce::XmlElement& parent, const char* localName)
{
    for (const auto* child : parent.getChildIterator())
        if (! child->isTextElement() && hasLocalName (child->getTagName(), localName))
            return child;

    return nullptr;
}

juce::String findAttribute (const juce::XmlElement& element, const char* localName)
{
    for (int i = 0; i < element.getNumAttributes(); ++i)
        if (hasLocalName (element.getAttributeName (i), localName))
            return element.getAttributeValue (i);

    return {};
}

juce::String childText (const juce::XmlElement& parent, const char* localName)
{
    if (const auto* child = findChildByLocalName (parent, localName))
        return child->getAllSubText().trim();

    return {};
}

bool isWebAddress (const juce::String& address)
{
    return (address.startsWithIgnoreCase ("http://") || address.startsWithIgnoreCase ("https://"))
           && ! address.containsAnyOf (" \t\r\n\"<>");
}

std::optional<Appcast::Item> readItem (const juce::XmlElement& element, juce::String& problem)
{
    const auto* enclosure = findChildByLocalName (element, "enclosure");

    Appcast::Item item;
    item.title = childText (element, "title");
    item.version = (enclosure != nullptr ? findAttribute (*enclosure, "version") : juce::String()).trim();

    if (item.version.isEmpty())
        item.version = childText (element, "version");

    if (! Appcast::parseVersion (item.version).has_value())
    {
        problem = "no readable version (\"" + item.version + "\")";
        return {};
    }

    item.downloadUrl = (enclosure != nullptr ? enclosure->getStringAttribute ("url") : juce::String()).trim();

    if (item.downloadUrl.isEmpty())
        item.downloadUrl = childText (element, "link");

    if (! isWebAddress (item.downloadUrl))
    {
        problem = "no http or https download address";
        return {};
    }

    return item;
}
} // namespace

std::optional<std::vector<Appcast::Item>> Appcast::parse (const void* data, size_t numBytes, juce::String& error)
{
    const auto root = BoundedXml::parse (data, numBytes, maximumFeedLength, maximumFeedDepth, error);

    if (root == nullptr)
        return {};

    if (root->getTagName() != "rss")
    {
        error = "root element is \"" + root->getTagName() + "\", not \"rss\"";
        return {};
    }

    const juce::XmlElement* channel = nullptr;

    for (const auto* child : root->getChildIterator())
        if (channel == nullptr && child->getTagName() == "channel")
            channel = child;

    if (channel == nullptr)
    {
        error = "no channel element";
        return {};
    }

    std::vector<Item> items;

    for (const auto* child : channel->getChildIterator())
    {
        if (child->getTagName() != "item")
            continue;

        juce::String problem;

        if (auto item = readItem (*child, problem))
            items.push_back (std::move (*item));
        else
            Logging::logMessage ("Update feed item \"{}\" skipped: {}", childText (*child, "title"), problem);
    }

    return items;
}

std::optional<Appcast::Version> Appcast::parseVersion (const juce::String& text)
{
    const auto parts = juce::StringArray::fromTokens (text.trim(), ".", {});

    if (text.trim().isEmpty() || parts.size() > 8)
        return {};

    Version version;

    for (const auto& part : parts)
    {
        if (part.isEmpty() || part.length() > 9 || ! part.containsOnly ("0123456789"))
            return {};

        version.push_back (part.getIntValue());
    }

    return version;
}

int Appcast::compareVersions (const Version& a, const Version& b)
{
    for (size_t i = 0; i < std::max (a.size(), b.size()); ++i)
    {
        const auto x = i < a.size() ? a[i] : 0;
        const auto y = i < b.size() ? b[i] : 0;

        if (x != y)
            return x < y ? -1 : 1;
    }

    return 0;
}

std::optional<Appcast::Item> Appcast::findNewerThan (const std::vector<Item>& items, const Version& current)
{
    std::optional<Item> newest;
    Version newestVersion = current;

    for (const auto& item : items)
    {
        const auto version = parseVersion (item.version);

        if (version.has_value() && compareVersions (*version, newestVersion) > 0)
        {
            newest = item;
            newestVersion = *version;
        }
    }

    return newest;
}
