// Feeds arbitrary bytes as the user settings file through what a start does with it: a file the
// framework cannot read is set aside with its bytes intact; a readable one is opened and its saved
// device setup and processor state are decoded as the device holder decodes them.

#include "app/SettingsFile.h"
#include "app/StandalonePluginHolder.h"
#include "vocabulary/Identifiers.h"

#include <cstdint>
#include <cstdlib>

namespace
{
// One folder for the whole run, removed with its contents when the process ends.
struct FuzzFolder
{
    FuzzFolder() { folder.createDirectory(); }
    ~FuzzFolder() { folder.deleteRecursively(); }
    const juce::File folder = juce::File::createTempFile ("tessel-settings-fuzz");
};

const juce::File& fuzzFolder()
{
    static const FuzzFolder folder;
    return folder.folder;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto settingsFile = fuzzFolder().getChildFile ("Corvel Instruments/Tessel.settings");
    settingsFile.getParentDirectory().createDirectory();

    if (! settingsFile.replaceWithData (data, size))
        return 0;

    const auto kept = SettingsFile::setAsideIfUnreadable (settingsFile);

    if (kept != juce::File())
    {
        juce::MemoryBlock keptBytes;

        if (settingsFile.exists() || ! kept.loadFileAsData (keptBytes) || keptBytes != juce::MemoryBlock (data, size))
            std::abort();

        kept.deleteFile();
        return 0;
    }

    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.doNotSave = true;
    const juce::PropertiesFile settings (settingsFile, options);

    if (! settings.isValidFile())
        std::abort();

    if (auto setup = settings.getXmlValue (ID::audioSetup.toString()))
        for (const auto* child : setup->getChildIterator())
            juce::ignoreUnused (child->getStringAttribute ("identifier"));

    juce::MemoryBlock state;
    juce::ignoreUnused (
        StandalonePluginHolder::decodeSavedState (settings.getValue (ID::filterState.toString()), state));
    juce::ignoreUnused (settings.getIntValue (ID::windowX.toString(), -100),
                        settings.getBoolValue (ID::alwaysOnTop.toString()));
    return 0;
}
