#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <fmt/format.h>

#include <memory>

/** The one log sink of the application.

    Every diagnostic line goes through Logging::logMessage, which stamps it with the local date and
    time to the millisecond and hands it to the current logger, when that logger is a juce::FileLogger.
    Texts are built beforehand with fmt and "{}" placeholders; juce::String and juce::ValueTree have
    formatters below, so a string or a whole tree can stand in a placeholder.
*/
namespace Logging
{
/** Writes "<date> <time>.<ms> - <text>" to the current logger, if it is a file logger; otherwise drops the text. */
void logMessage (const juce::String& text);

/** Writes a line stamped with the given time instead of the current one (lines queued earlier, such as
    those of the audio thread, keep the time at which they were queued). */
void logMessageAt (juce::Time time, const juce::String& text);

/** Formats the text with fmt and logs it. */
template <typename... Args>
void logMessage (fmt::format_string<Args...> format, Args&&... args)
{
    logMessage (juce::String::fromUTF8 (fmt::format (format, std::forward<Args> (args)...).c_str()));
}

/** The stamp that opens a log line for the given time: "%Y-%m-%d %H:%M:%S." then the milliseconds
    without leading zeros, then " - ". */
juce::String formatTimeStamp (juce::Time time);

/** A tree as it is printed in a log line: XML without declaration, wrapped at 60 columns, CR LF line
    ends (also after the last line). An invalid tree gives the empty text. */
juce::String treeToLogText (const juce::ValueTree& tree);

/** Logs a stored text that did not read cleanly ("Malformed <what> text "<text>", read as <readAs>"), unless
    the same text was among the last few logged to the current log file on this thread, so that a
    malformed property read on every motion sample does not flood the log. */
void logMalformedText (const char* what, const juce::String& text, const juce::String& readAs);

/** The folder of the log files: the XDG state folder's "Corvel Instruments" subfolder. */
juce::File getLogFolder();

/** Creates this run's log file, "Tessel<start time>.log" in the given folder (the next free
    "(2)", "(3)"... name when it exists), emptied, opened with the header block and "Tessel logfile". */
std::unique_ptr<juce::FileLogger> createLogFile (const juce::File& folder = getLogFolder(),
                                                 juce::Time startTime = juce::Time::getCurrentTime());
} // namespace Logging

template <>
struct fmt::formatter<juce::String> : fmt::formatter<fmt::string_view>
{
    template <typename FormatContext>
    auto format (const juce::String& text, FormatContext& context) const
    {
        const auto utf8 = text.toUTF8();
        return fmt::formatter<fmt::string_view>::format (fmt::string_view (utf8.getAddress(), utf8.sizeInBytes() - 1),
                                                         context);
    }
};

template <>
struct fmt::formatter<juce::ValueTree>
{
    // Any format options in the placeholder are accepted and ignored: a tree always prints the same way.
    constexpr auto parse (fmt::format_parse_context& context)
    {
        auto it = context.begin();
        while (it != context.end() && *it != '}')
            ++it;
        return it;
    }

    template <typename FormatContext>
    auto format (const juce::ValueTree& tree, FormatContext& context) const
    {
        const auto text = Logging::treeToLogText (tree);
        const auto utf8 = text.toUTF8();
        return fmt::format_to (context.out(), "{}", fmt::string_view (utf8.getAddress(), utf8.sizeInBytes() - 1));
    }
};

template <>
struct fmt::formatter<juce::Identifier> : fmt::formatter<juce::String>
{
    template <typename FormatContext>
    auto format (const juce::Identifier& id, FormatContext& context) const
    {
        return fmt::formatter<juce::String>::format (id.toString(), context);
    }
};
