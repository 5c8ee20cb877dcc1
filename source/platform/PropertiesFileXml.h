#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** The framework's XML properties files (the user settings file, the processor's properties file),
    read by BoundedXml before the framework opens them.

    The framework reads such a file with its own XML parser when it opens it, and parses every value
    once more when it saves. So before it opens a file, the file is read here: one that is not a
    properties file is refused, and a readable one that is not already in the form the framework's
    writer gives it is rewritten in that form, values holding XML becoming child elements, as the
    framework's own save would store them. The framework's parser then only meets text its writer made.
*/
namespace PropertiesFileXml
{
inline constexpr size_t maximumBytes = 256 * 1024 * 1024;
inline constexpr int maximumDepth = 32;

/** The text the framework's writer would save for these bytes, or the reason they are no properties
    file: not XML by BoundedXml's rules, a root other than PROPERTIES, text mixed with elements, or a
    value attribute starting with "<" that does not read as XML. */
juce::Result toWriterForm (const void* data, size_t size, juce::String& writerForm);

/** Prepares an existing file for the framework: fails with the reason when it is no properties file;
    rewrites a readable one in the writer's form when it is not in it already. An absent file is fine. */
juce::Result prepare (const juce::File& file);

/** When the file exists but cannot be prepared, renames it to "<name>.corrupt-<yyyymmdd-hhmmss>"
    beside itself (a free variant of that name if it exists), or copies it there when it cannot be
    moved. Returns the copy, or an invalid file when the file was fine or absent, or when not even a
    copy could be made. The reason is logged. */
juce::File setAsideIfUnreadable (const juce::File& file, juce::Time now = juce::Time::getCurrentTime());

/** The XML held in a value of the property set, read by BoundedXml (in place of the framework's
    PropertySet::getXmlValue); nullptr when the value holds none. */
std::unique_ptr<juce::XmlElement> getXmlValue (const juce::PropertySet& properties, juce::StringRef key);
} // namespace PropertiesFileXml
