// Feeds arbitrary bytes as the user settings file through what a start does with it: a file that is
// no properties file is set aside with its bytes intact; a readable one is left in the form the
// framework writes (reading it again changes nothing), opened, and its saved device setup and
// processor state are decoded as the device holder decodes them.

#include "app/SettingsFile.h"
#include "app/StandalonePluginHolder.h"
#include "platform/PropertiesFileXml.h"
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

    if (! settingsFile.existsAsFile())
        return 0; // no bytes: the framework writes nothing, so there is no file

    juce::MemoryBlock prepared;
    juce::String writerForm;

    if (! settingsFile.loadFileAsData (prepared)
        || PropertiesFileXml::toWriterForm (prepared.getData(), prepared.getSize(), writerForm).failed()
        || juce::MemoryBlock (writerForm.toRawUTF8(), writerForm.getNumBytesAsUTF8()) != prepared)
        std::abort();

    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.doNotSave = true;
    const juce::PropertiesFile settings (settingsFile, options);

    if (! settings.isValidFile())
        std::abort();

    if (auto setup = PropertiesFileXml::getXmlValue (settings, ID::audioSetup.toString()))
        for (const auto* child : setup->getChildIterator())
            juce::ignoreUnused (child->getStringAttribute ("identifier"));

    juce::MemoryBlock state;
    juce::ignoreUnused (
        StandalonePluginHolder::decodeSavedState (settings.getValue (ID::filterState.toString()), state));
    juce::ignoreUnused (settings.getIntValue (ID::windowX.toString(), -100),
                        settings.getBoolValue (ID::alwaysOnTop.toString()));
    return 0;
}
