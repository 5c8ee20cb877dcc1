#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** Where the user settings file lives and how it is prepared before the application opens it.

    The file is "Tessel.settings" in the XDG configuration folder's "Corvel Instruments" subfolder,
    an XML properties file saved 3000 ms after a change. Two things happen to it once per start,
    before it is opened: an older "Tessel_0-10.settings" lying directly in the configuration folder is
    copied over when the new file does not exist yet, and a file that cannot be read as a properties
    file is moved aside, so that the next save does not silently replace what the user had; a readable
    one is brought into the form the framework writes, so the framework never parses outside text.
*/
namespace SettingsFile
{
/** The options of the user settings file, for the given configuration folder (normally ~/.config). */
juce::PropertiesFile::Options makeOptions (const juce::File& configHome);

/** The options for the user's configuration folder. */
juce::PropertiesFile::Options makeOptions();

/** The name of the settings file of earlier versions, migrated once. */
inline constexpr auto olderFileName = "Tessel_0-10.settings";

/** Copies the older settings file into the given settings file when that does not exist yet. The
    older file is looked for directly in the folder two levels above the settings file. Returns the
    file that was copied, or an invalid file when nothing was copied. A failed copy is not reported. */
juce::File migrateOlderFile (const juce::File& settingsFile);

/** True when the file reads as a properties file by the outside-XML reader's rules
    (PropertiesFileXml::toWriterForm). */
bool isReadable (const juce::File& settingsFile);

/** Prepares the settings file before the framework opens it (PropertiesFileXml::prepare). When it
    exists but cannot be read as a properties file, renames it to
    "<name>.corrupt-<yyyymmdd-hhmmss>" beside itself (a free variant of that name if it exists).
    Returns the copy, or an invalid file when the settings file was readable or absent, or when not
    even a copy could be made. */
juce::File setAsideIfUnreadable (const juce::File& settingsFile, juce::Time now = juce::Time::getCurrentTime());
} // namespace SettingsFile
