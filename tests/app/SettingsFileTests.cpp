#include "app/SettingsFile.h"
#include "platform/PropertiesFileXml.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using tessel::test::TemporaryFolder;

juce::File settingsFileIn (const juce::File& configHome)
{
    return SettingsFile::makeOptions (configHome).getDefaultFile();
}

void writeProperties (const juce::File& file, const juce::String& key, const juce::String& value)
{
    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    juce::PropertiesFile properties (file, options);
    properties.setValue (key, value);
    ASSERT_TRUE (properties.save());
}
} // namespace

TEST (SettingsFile, LivesInTheVendorFolderOfTheConfigurationFolder)
{
    TemporaryFolder config;
    const auto options = SettingsFile::makeOptions (config.get());

    EXPECT_EQ (options.getDefaultFile(), config.get().getChildFile ("Corvel Instruments/Tessel.settings"));
    EXPECT_EQ (options.millisecondsBeforeSaving, 3000);
    EXPECT_EQ (options.storageFormat, juce::PropertiesFile::storeAsXML);
    EXPECT_FALSE (options.ignoreCaseOfKeyNames);
}

TEST (SettingsFile, OlderFileIsCopiedOnceAndOnlyFromTheConfigurationFolder)
{
    struct Case
    {
        const char* description;
        const char* olderPath; // relative to the configuration folder; empty for none
        bool olderIsFolder;
        bool newFileExists;
        bool expectCopy;
    };

    const Case cases[] = {
        { "first start after an update", "Tessel_0-10.settings", false, false, true },
        { "name matched without regard to case", "tessel_0-10.SETTINGS", false, false, true },
        { "new file already there", "Tessel_0-10.settings", false, true, false },
        { "a folder of that name", "Tessel_0-10.settings", true, false, false },
        { "older file inside the vendor folder is not looked for", "Corvel Instruments/Tessel_0-10.settings", false,
          false, false },
        { "no older file", "", false, false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        TemporaryFolder config;
        const auto settingsFile = settingsFileIn (config.get());

        if (juce::String (c.olderPath).isNotEmpty())
        {
            const auto older = config.getChildFile (c.olderPath);
            older.getParentDirectory().createDirectory();

            if (c.olderIsFolder)
                older.createDirectory();
            else
                writeProperties (older, "windowX", "12");
        }

        if (c.newFileExists)
        {
            settingsFile.getParentDirectory().createDirectory();
            writeProperties (settingsFile, "windowX", "99");
        }

        const auto copiedFrom = SettingsFile::migrateOlderFile (settingsFile);
        EXPECT_EQ (copiedFrom != juce::File(), c.expectCopy);

        if (c.expectCopy)
        {
            juce::PropertiesFile migrated (settingsFile, {});
            EXPECT_EQ (migrated.getIntValue ("windowX"), 12);
            EXPECT_TRUE (copiedFrom.existsAsFile()) << "the older file stays where it is";
            EXPECT_TRUE (SettingsFile::migrateOlderFile (settingsFile) == juce::File()) << "copied only once";
        }
        else if (c.newFileExists)
        {
            EXPECT_EQ (juce::PropertiesFile (settingsFile, {}).getIntValue ("windowX"), 99);
        }
        else
        {
            EXPECT_FALSE (settingsFile.existsAsFile());
        }
    }
}

TEST (SettingsFile, UnreadableFileIsSetAsideWithItsBytesKept)
{
    struct Case
    {
        const char* description;
        std::string content;
    };

    const Case cases[] = {
        { "cut off mid-write", "<?xml version=\"1.0\"?>\n<PROPERTIES>\n  <VALUE name=\"windowX\" val=\"3" },
        { "not XML at all", "\x01\x02garbage\xff" },
        { "XML of another kind", "<DEVICESETUP deviceType=\"ALSA\"/>" },
        { "bytes that are no UTF-8 inside a value",
          "<?xml version=\"1.0\"?>\n<PROPERTIES>\n  <VALUE name=\"audioSetu\xff\xff\xff\xff\xff\xff\xff\xff\xffname\xff" },
        { "a zero byte", std::string ("<PROPERTIES/>\n\0tail", 19) },
        { "processing instruction after text in an element (the parser would loop for ever)",
          "<PROPERTIES>\n  <VALUE =\"1\"/>x<?xm8\"?>\nF-8\"?>\n</PROPERTIES>" },
        { "nested deeper than any saved value",
          "<PROPERTIES>" + juce::String::repeatedString ("<a>", 40).toStdString() },
        { "document type declaration", "<!DOCTYPE p [<!ENTITY e \"x\">]><PROPERTIES/>" },
        { "character reference to no character", "<PROPERTIES><VALUE name=\"a\" val=\"&#xD800;\"/></PROPERTIES>" },
        { "comment never closed", "<PROPERTIES><!-- windowX" },
        { "text before an element with children (the framework's writer fails on it)",
          "<PROPERTIES><VALUE name=\"audioSetup\"><DEVICESETUP>x<MIDIINPUT><a/></MIDIINPUT></DEVICESETUP></VALUE></PROPERTIES>" },
        { "element without a name", "<PROPERTIES><VALUE name=\"a\">< /></VALUE></PROPERTIES>" },
        { "the bytes that froze the framework's parser", "<9>1>1\"<?.1?>1" },
        { "a value that looks like XML but is not (the framework parses every value when it saves)",
          "<PROPERTIES><VALUE name=\"audioSetup\" val=\" &lt;9&gt;1&gt;1&quot;&lt;?.1?&gt;1\"/></PROPERTIES>" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        TemporaryFolder config;
        const auto settingsFile = settingsFileIn (config.get());
        settingsFile.getParentDirectory().createDirectory();
        const juce::MemoryBlock bytes (c.content.data(), c.content.size());
        ASSERT_TRUE (settingsFile.replaceWithData (bytes.getData(), bytes.getSize()));

        const auto when = juce::Time (2026, 11, 12, 7, 8, 9);
        const auto kept = SettingsFile::setAsideIfUnreadable (settingsFile, when);

        EXPECT_EQ (kept.getFileName(), "Tessel.settings.corrupt-20261212-070809");
        juce::MemoryBlock keptBytes;
        ASSERT_TRUE (kept.loadFileAsData (keptBytes));
        EXPECT_EQ (keptBytes, bytes);
        EXPECT_FALSE (settingsFile.exists());

        // A second bad file in the same second gets a name of its own instead of replacing the first.
        ASSERT_TRUE (settingsFile.replaceWithText ("also bad"));
        const auto second = SettingsFile::setAsideIfUnreadable (settingsFile, when);
        EXPECT_NE (second, kept);
        EXPECT_TRUE (kept.existsAsFile());
        EXPECT_EQ (second.loadFileAsString(), "also bad");
    }
}

TEST (SettingsFile, ReadableOrAbsentFileIsLeftAlone)
{
    TemporaryFolder config;
    const auto settingsFile = settingsFileIn (config.get());

    EXPECT_EQ (SettingsFile::setAsideIfUnreadable (settingsFile), juce::File());

    settingsFile.getParentDirectory().createDirectory();
    writeProperties (settingsFile, "windowW", "900");
    {
        juce::PropertiesFile properties (settingsFile, {});
        juce::XmlElement setup ("DEVICESETUP");
        setup.setAttribute ("deviceType", "ALSA <\"default\"> &#1;");
        setup.createNewChildElement ("MIDIINPUT")->setAttribute ("identifier", "24-0");
        properties.setValue ("audioSetup", &setup);
        properties.setValue ("filterState", "12.Zm9vYmFyYmF6cXV4");
        ASSERT_TRUE (properties.save());
    }
    EXPECT_EQ (SettingsFile::setAsideIfUnreadable (settingsFile), juce::File());
    EXPECT_EQ (juce::PropertiesFile (settingsFile, {}).getIntValue ("windowW"), 900);
    EXPECT_EQ (config.getChildFile ("Corvel Instruments").getNumberOfChildFiles (juce::File::findFiles), 1);
}

TEST (SettingsFile, ReadableFileIsBroughtIntoTheFormTheFrameworkWrites)
{
    TemporaryFolder config;
    const auto settingsFile = settingsFileIn (config.get());
    settingsFile.getParentDirectory().createDirectory();

    // Written by hand: a comment, other spacing, and a device setup held as text in an attribute.
    ASSERT_TRUE (settingsFile.replaceWithText (
        "<?xml version=\"1.0\"?>\n<!-- mine -->\n<PROPERTIES>\n\t<VALUE name=\"windowW\" val=\"900\"/>\n"
        "\t<VALUE name=\"audioSetup\" val=\"&lt;DEVICESETUP deviceType=&quot;ALSA&quot;&gt;&lt;MIDIINPUT identifier=&quot;24-0&quot;/&gt;&lt;/DEVICESETUP&gt;\"/>\n"
        "</PROPERTIES>"));

    EXPECT_EQ (SettingsFile::setAsideIfUnreadable (settingsFile), juce::File());

    // The same values, in the form the framework's own save gives them.
    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    const auto written = settingsFile.loadFileAsString();
    {
        juce::PropertiesFile properties (settingsFile, options);
        EXPECT_EQ (properties.getIntValue ("windowW"), 900);
        const auto setup = PropertiesFileXml::getXmlValue (properties, "audioSetup");
        ASSERT_NE (setup, nullptr);
        EXPECT_EQ (setup->getChildByName ("MIDIINPUT")->getStringAttribute ("identifier"), "24-0");
        properties.setNeedsToBeSaved (true);
        ASSERT_TRUE (properties.save());
    }
    EXPECT_EQ (settingsFile.loadFileAsString(), written);
    EXPECT_FALSE (written.contains ("mine"));

    // A file in that form is left as it is.
    const auto modified = settingsFile.getLastModificationTime();
    EXPECT_EQ (SettingsFile::setAsideIfUnreadable (settingsFile), juce::File());
    EXPECT_EQ (settingsFile.getLastModificationTime(), modified);
}
