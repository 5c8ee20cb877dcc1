#include "platform/AudioThreadLog.h"
#include "platform/Logging.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
// Installs a file logger as the current logger for one test and removes it again.
struct ScopedFileLogger
{
    explicit ScopedFileLogger (const juce::File& folder, juce::Time start = juce::Time::getCurrentTime())
        : logger (Logging::createLogFile (folder, start))
    {
        juce::Logger::setCurrentLogger (logger.get());
    }

    ~ScopedFileLogger() { juce::Logger::setCurrentLogger (nullptr); }

    juce::String contents() const { return logger->getLogFile().loadFileAsString(); }

    std::unique_ptr<juce::FileLogger> logger;
};
} // namespace

TEST (Logging, TimeStampCarriesMillisecondsWithoutLeadingZeros)
{
    const auto base = juce::Time (2026, 0, 5, 9, 3, 4, 0, false);

    for (const auto& [ms, expected] :
         { std::pair { 0, "2026-01-05 09:03:04.0 - " }, std::pair { 7, "2026-01-05 09:03:04.7 - " },
           std::pair { 45, "2026-01-05 09:03:04.45 - " }, std::pair { 999, "2026-01-05 09:03:04.999 - " } })
    {
        EXPECT_EQ (Logging::formatTimeStamp (base + juce::RelativeTime::milliseconds (ms)), expected);
    }
}

TEST (Logging, LogFileOpensWithHeaderAndTakesFormattedLines)
{
    tessel::test::TemporaryFolder folder;
    ScopedFileLogger scoped (folder.get());
    ASSERT_NE (scoped.logger, nullptr);

    Logging::logMessage ("Tessel v{}", juce::String ("0.12.3"));
    const auto text = scoped.contents();

    EXPECT_TRUE (
        text.startsWith ("\r\n" + juce::String::repeatedString ("*", 58) + "\r\nTessel logfile\r\nLog started: "));
    EXPECT_TRUE (text.contains (" - Tessel v0.12.3\r\n"));
    EXPECT_TRUE (scoped.logger->getLogFile().getFileName().startsWith ("Tessel"));
    EXPECT_TRUE (scoped.logger->getLogFile().hasFileExtension ("log"));
}

TEST (Logging, SecondRunInTheSameSecondGetsNumberedFile)
{
    tessel::test::TemporaryFolder folder;
    const auto start = juce::Time (2026, 11, 12, 6, 0, 0, 0, false);
    auto first = Logging::createLogFile (folder.get(), start);
    auto second = Logging::createLogFile (folder.get(), start);

    EXPECT_EQ (first->getLogFile().getFileName(), "Tessel2026-12-12_06-00-00.log");
    EXPECT_EQ (second->getLogFile().getFileName(), "Tessel2026-12-12_06-00-00(2).log");
}

TEST (Logging, TreeInALineIsWrappedXmlWithCrLf)
{
    juce::ValueTree tree ("PRESET");
    for (int i = 0; i < 6; ++i)
        tree.setProperty (juce::Identifier ("property_" + juce::String (i)), "value number " + juce::String (i),
                          nullptr);
    tree.appendChild (juce::ValueTree ("MAPPING"), nullptr);

    const auto text = juce::String (fmt::format ("{}", tree));

    EXPECT_TRUE (text.startsWith ("<PRESET "));
    EXPECT_FALSE (text.contains ("<?xml"));
    EXPECT_TRUE (text.endsWith ("</PRESET>\r\n"));

    for (const auto& line : juce::StringArray::fromTokens (text, "\n", {}))
        EXPECT_LE (line.trimEnd().length(), 60 + 40) << "a wrapped line stays near the 60-column limit";

    EXPECT_EQ (fmt::format ("{}", juce::ValueTree()), "");
}

TEST (Logging, NothingIsWrittenWithoutAFileLogger)
{
    tessel::test::TemporaryFolder folder;
    const auto previousState = juce::SystemStats::getEnvironmentVariable ("XDG_STATE_HOME", {});
    const auto previousDirectory = juce::File::getCurrentWorkingDirectory();
    setenv ("XDG_STATE_HOME", folder.get().getFullPathName().toRawUTF8(), 1);
    folder.get().setAsCurrentWorkingDirectory();

    juce::Logger::setCurrentLogger (nullptr);
    Logging::logMessage ("dropped");
    Logging::logMalformedText ("points", "1|2", "the default curve");

    EXPECT_EQ (folder.get().getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles), 0)
        << "no log folder and no log file appear";

    previousDirectory.setAsCurrentWorkingDirectory();
    if (previousState.isEmpty())
        unsetenv ("XDG_STATE_HOME");
    else
        setenv ("XDG_STATE_HOME", previousState.toRawUTF8(), 1);
}

TEST (AudioThreadLog, LinesPostedFromAnotherThreadKeepTheirTimeAndOrder)
{
    tessel::test::TemporaryFolder folder;
    ScopedFileLogger scoped (folder.get());
    AudioThreadLog log;

    std::thread audio (
        [&log]
        {
            log.post ("Patched preset {}", 3);
            log.post ("second line");
        });
    audio.join();

    EXPECT_FALSE (scoped.contents().contains ("Patched preset")) << "nothing reaches the file from the posting thread";
    log.flush();

    const auto text = scoped.contents();
    EXPECT_TRUE (text.contains (" - Patched preset 3\r\n"));
    EXPECT_LT (text.indexOf ("Patched preset 3"), text.indexOf ("second line"));
}

TEST (AudioThreadLog, PostingAndWritingRunAtTheSameTime)
{
    // The audio thread posts while the message thread writes: every line arrives once, in order, or
    // is counted as dropped.
    tessel::test::TemporaryFolder folder;
    ScopedFileLogger scoped (folder.get());
    AudioThreadLog log;
    constexpr int posted = 3000;
    std::atomic<bool> done { false };

    std::thread audio (
        [&]
        {
            for (int i = 0; i < posted; ++i)
                log.post ("line {}", i);
            done = true;
        });

    while (! done)
        log.flush();
    audio.join();
    log.flush();

    int written = 0, dropped = 0, previous = -1;
    for (const auto& line : juce::StringArray::fromLines (scoped.contents()))
    {
        const auto text = line.fromFirstOccurrenceOf (" - ", false, false);
        if (text.startsWith ("line "))
        {
            const auto index = text.substring (5).getIntValue();
            EXPECT_GT (index, previous) << line;
            previous = index;
            ++written;
        }
        else if (text.contains ("log lines of the audio thread were dropped"))
        {
            dropped += text.getIntValue();
        }
    }
    EXPECT_GT (written, 0);
    EXPECT_EQ (written + dropped, posted);
}

TEST (AudioThreadLog, AFullQueueDropsAndCountsAndLongLinesAreCut)
{
    tessel::test::TemporaryFolder folder;
    ScopedFileLogger scoped (folder.get());
    AudioThreadLog log;

    int accepted = 0;
    for (int i = 0; i < AudioThreadLog::capacity + 5; ++i)
        accepted += log.post ("line {}", i) ? 1 : 0;

    EXPECT_EQ (accepted, AudioThreadLog::capacity);
    log.flush();
    EXPECT_TRUE (scoped.contents().contains ("5 log lines of the audio thread were dropped"));

    // A line of two-byte characters longer than a slot is cut before a whole character.
    const auto longText = juce::String::repeatedString (juce::String::fromUTF8 ("\xc3\xa9"), 200);
    EXPECT_TRUE (log.post (longText.toRawUTF8()));
    log.flush();

    const auto lines = juce::StringArray::fromLines (scoped.contents());
    const auto last = lines[lines.size() - 2];
    EXPECT_TRUE (last.endsWith (juce::String::fromUTF8 ("\xc3\xa9")));
    EXPECT_EQ (last.fromFirstOccurrenceOf (" - ", false, false).getNumBytesAsUTF8(), 238u);
}
