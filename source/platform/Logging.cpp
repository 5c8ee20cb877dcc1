#include "platform/Logging.h"

#include "platform/XdgFolders.h"

#include <algorithm>
#include <array>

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
void logMalformedText (const char* what, const juce::String& text, const juce::String& readAs)
{
    // The last few texts logged to the current log file, per thread: the message thread is the only
    // reader in practice, and a thread-local needs no lock.
    thread_local std::array<juce::String, 8> recent;
    thread_local size_t next = 0;
    thread_local juce::String logFile;

    const auto* logger = dynamic_cast<juce::FileLogger*> (juce::Logger::getCurrentLogger());

    if (logger == nullptr)
        return; // nothing would be written

    if (logger->getLogFile().getFullPathName() != logFile)
    {
        logFile = logger->getLogFile().getFullPathName();
        recent.fill ({});
    }

    const auto key = juce::String (what) + ":" + text;

    if (std::find (recent.begin(), recent.end(), key) != recent.end())
        return;

    recent[next] = key;
    next = (next + 1) % recent.size();
    logMessage ("Malformed {} text \"{}\", read as {}", juce::String (what), text, readAs);
}

} // namespace Logging
