#include "vocabulary/Logging.h"

#include "platform/XdgFolders.h"

namespace Logging
{
namespace
{
    constexpr auto applicationName = "Tessel";
    constexpr auto welcomeText = "Tessel logfile";
} // namespace

juce::String formatTimeStamp (juce::Time time)
{
    return time.formatted ("%Y-%m-%d %H:%M:%S.") + juce::String (time.getMilliseconds()) + " - ";
}

void logMessage (const juce::String& text) { logMessageAt (juce::Time::getCurrentTime(), text); }

void logMessageAt (juce::Time time, const juce::String& text)
{
    // The current-logger pointer is set and cleared on the message thread while no audio callback
    // runs (the processor owns the logger); FileLogger::logMessage serialises writers under its own lock.
    if (auto* fileLogger = dynamic_cast<juce::FileLogger*> (juce::Logger::getCurrentLogger()))
        fileLogger->logMessage (formatTimeStamp (time) + text);
}

juce::String treeToLogText (const juce::ValueTree& tree)
{
    if (! tree.isValid())
        return {};

    const auto xml = tree.createXml();

    if (xml == nullptr)
        return {};

    juce::XmlElement::TextFormat format;
    format.addDefaultHeader = false;
    format.dtd = {};
    format.lineWrapLength = 60;
    format.newLineChars = "\r\n";
    return xml->toString (format);
}

juce::File getLogFolder() { return XdgFolders::getStateHome().getChildFile (XdgFolders::vendorFolderName); }

std::unique_ptr<juce::FileLogger> createLogFile (const juce::File& folder, juce::Time startTime)
{
    if (! folder.createDirectory())
        return nullptr;

    const auto root = juce::String (applicationName) + startTime.formatted ("%Y-%m-%d_%H-%M-%S");
    const auto file = folder.getNonexistentChildFile (root, ".log", true);
    return std::make_unique<juce::FileLogger> (file, welcomeText, 0);
}
} // namespace Logging
