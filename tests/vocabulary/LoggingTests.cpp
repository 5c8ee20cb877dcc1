#include "vocabulary/Logging.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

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

    for (const auto& [ms, expected] : { std::pair { 0, "2026-01-05 09:03:04.0 - " },
                                        std::pair { 7, "2026-01-05 09:03:04.7 - " },
                                        std::pair { 45, "2026-01-05 09:03:04.45 - " },
                                        std::pair { 999, "2026-01-05 09:03:04.999 - " } })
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

    EXPECT_TRUE (text.startsWith ("\r\n" + juce::String::repeatedString ("*", 58) + "\r\nTessel logfile\r\nLog started: "));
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
        tree.setProperty (juce::Identifier ("property_" + juce::String (i)), "value number " + juce::String (i), nullptr);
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
    juce::Logger::setCurrentLogger (nullptr);
    Logging::logMessage ("dropped"); // must neither fail nor write
    SUCCEED();
}
