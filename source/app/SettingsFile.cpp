#include "app/SettingsFile.h"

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

juce::File setAsideIfUnreadable (const juce::File& settingsFile, juce::Time now)
{
    if (! settingsFile.existsAsFile())
        return {};

    // A probe that never writes: it only tells whether the framework can read the file.
    juce::PropertiesFile::Options probeOptions;
    probeOptions.doNotSave = true;
    probeOptions.storageFormat = juce::PropertiesFile::storeAsXML;
    const juce::PropertiesFile probe (settingsFile, probeOptions);

    if (probe.isValidFile())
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
