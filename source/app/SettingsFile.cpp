#include "app/SettingsFile.h"

#include "platform/PropertiesFileXml.h"
#include "platform/XdgFolders.h"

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

bool isReadable (const juce::File& settingsFile)
{
    juce::MemoryBlock bytes;
    juce::String writerForm;

    return settingsFile.loadFileAsData (bytes)
           && PropertiesFileXml::toWriterForm (bytes.getData(), bytes.getSize(), writerForm).wasOk();
}

juce::File setAsideIfUnreadable (const juce::File& settingsFile, juce::Time now)
{
    return PropertiesFileXml::setAsideIfUnreadable (settingsFile, now);
}
} // namespace SettingsFile
