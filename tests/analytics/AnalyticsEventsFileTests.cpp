#include "analytics/AnalyticsEventsFile.h"

#include "LogCapture.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace
{
using Event = AnalyticsEventsFile::Event;

TEST (AnalyticsEventsFile, KeepsEveryFieldThroughWriteAndRead)
{
    tessel::test::TemporaryFolder folder;
    tessel::test::LogCapture log;
    const AnalyticsEventsFile file (folder.getChildFile ("Tessel/analytics_events.xml"));

    Event event;
    event.name = "page_view";
    event.eventType = 4;
    event.timestamp = 0xfffffff0u; // above the signed range: written negative, read back the same
    event.userID = "0123456789abcdef0123456789abcdef";
    event.parameters.set ("page", "a <b> & \"c\"");
    event.parameters.set ("label", juce::String::fromUTF8 ("caf\xc3\xa9"));
    event.userProperties.set ("ring", "A");
    event.parameters.set ("not a name", "left out");

    ASSERT_TRUE (file.append ({ event, event }));

    const auto text = file.getFile().loadFileAsString();
    EXPECT_TRUE (text.contains ("timestamp=\"-16\""));
    EXPECT_TRUE (text.contains ("\r\n"));
    EXPECT_TRUE (log.contains ("key \"not a name\" cannot be saved"));

    // What was written reads back into the same file text.
    {
        std::deque<Event> again;
        juce::String error;
        ASSERT_TRUE (AnalyticsEventsFile::parse (text, again, error)) << error;
        const AnalyticsEventsFile copy (folder.getChildFile ("copy.xml"));
        ASSERT_TRUE (copy.append (again));
        EXPECT_EQ (copy.getFile().loadFileAsString(), text);
    }

    std::deque<Event> queue { Event { "already queued", 0, 0, {}, {}, {} } };
    file.restoreInto (queue);
    EXPECT_FALSE (file.getFile().exists());

    ASSERT_EQ (queue.size(), 3u);
    EXPECT_EQ (queue[0].name, "already queued");

    const auto& read = queue[1];
    EXPECT_EQ (read.name, event.name);
    EXPECT_EQ (read.eventType, 4);
    EXPECT_EQ (read.timestamp, event.timestamp);
    EXPECT_EQ (read.userID, event.userID);
    EXPECT_EQ (read.parameters.getAllKeys(), juce::StringArray ({ "page", "label" }));
    EXPECT_EQ (read.parameters["page"], "a <b> & \"c\"");
    EXPECT_EQ (read.parameters["label"], juce::String::fromUTF8 ("caf\xc3\xa9"));
    EXPECT_EQ (read.userProperties["ring"], "A");
}

TEST (AnalyticsEventsFile, ReadsHandEditedFilesLeniently)
{
    // Missing attributes read as empty or 0, child tags compare without case, a missing child gives
    // no pairs, numbers too long for 32 bits wrap instead of overflowing.
    const juce::String text = "<events>"
                              "<google_analytics_event name=\"odd\" type=\"7\"><PARAMETERS value=\"3\"/></google_analytics_event>"
                              "<google_analytics_event timestamp=\"99999999999999999999999\"/>"
                              "</events>";

    std::deque<Event> queue;
    juce::String error;
    ASSERT_TRUE (AnalyticsEventsFile::parse (text, queue, error)) << error;
    ASSERT_EQ (queue.size(), 2u);
    EXPECT_EQ (queue[0].eventType, 7);
    EXPECT_EQ (queue[0].parameters["value"], "3");
    EXPECT_EQ (queue[0].userProperties.size(), 0);
    EXPECT_EQ (queue[1].name, "");
    EXPECT_EQ (queue[1].eventType, 0);
}

TEST (AnalyticsEventsFile, RefusesWhatIsNoEventsDocument)
{
    const std::vector<juce::String> cases {
        "",
        "events",
        "<events>",
        "<Events/>",
        "<rss><channel/></rss>",
        "<!DOCTYPE events [<!ENTITY a \"b\">]><events>&a;</events>",
        juce::String::repeatedString ("<e>", 5000) + juce::String::repeatedString ("</e>", 5000),
    };

    for (const auto& text : cases)
    {
        std::deque<Event> queue;
        juce::String error;
        EXPECT_FALSE (AnalyticsEventsFile::parse (text, queue, error)) << text.substring (0, 60);
        EXPECT_TRUE (error.isNotEmpty());
        EXPECT_TRUE (queue.empty());
    }

    // Bytes that are no UTF-8 text, or that would decode to no character, never reach a string.
    const std::vector<std::pair<std::string, const char*>> byteCases {
        { std::string ("<events><google_analytics_event name=\"\xf0\"/></events>"), "not valid UTF-8" },
        { std::string ("<events>\0</events>", 18), "NUL" },
        { std::string ("<events><google_analytics_event name=\"&#x7fffffff;\"/></events>"), "invalid character number" },
        { std::string ("<events><google_analytics_event name=\"&#xD800;\"/></events>"), "invalid character number" },
        { std::string ("<events><google_analytics_event name=\"&#x"), "unclosed token" },
        { std::string ("<events>&<a>;</events>"), "not well-formed" },
        { std::string ("<events><e{ x<?pi?>\r\ntext</events>"), "not well-formed" },
        { std::string ("<events><e' x<?pi?>\r\ntext</events>"), "not well-formed" },
    };

    for (const auto& [bytes, reason] : byteCases)
    {
        std::deque<Event> queue;
        juce::String error;
        EXPECT_FALSE (AnalyticsEventsFile::parse (bytes.data(), bytes.size(), queue, error)) << reason;
        EXPECT_TRUE (error.contains (reason)) << error;
    }

    // A processing instruction after text (the framework's parser looped for ever on it) is passed over.
    {
        const std::string instruction ("<events><e x=\"1\"><?pi?>\r\ntext</e></events>");
        std::deque<Event> queue;
        juce::String error;
        EXPECT_TRUE (AnalyticsEventsFile::parse (instruction.data(), instruction.size(), queue, error)) << error;
        EXPECT_EQ (queue.size(), 1u);
    }

    // A byte-order mark and valid references are fine.
    const std::string withMark ("\xef\xbb\xbf<events><google_analytics_event name=\"&#x41;&#66;\"/></events>");
    std::deque<Event> queue;
    juce::String error;
    ASSERT_TRUE (AnalyticsEventsFile::parse (withMark.data(), withMark.size(), queue, error)) << error;
    EXPECT_EQ (queue.at (0).name, "AB");
}
} // namespace
