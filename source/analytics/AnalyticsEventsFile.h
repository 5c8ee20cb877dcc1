#pragma once

#include <juce_analytics/juce_analytics.h>

#include <deque>

/** The file that keeps analytics events which could not be delivered before the program quit.

    Format: an XML document with the standard header, wrapped at 60 columns with CR LF line ends. The
    root "events" holds one "google_analytics_event" per event, in queue order, with the attributes
    "name", "type", "timestamp" (the millisecond counter as a signed 32-bit number) and "user_id", and
    two children: "parameters" and "user_properties", each with one attribute per key and value pair.
*/
class AnalyticsEventsFile
{
public:
    using Event = juce::AnalyticsDestination::AnalyticsEvent;

    explicit AnalyticsEventsFile (juce::File file);

    const juce::File& getFile() const noexcept { return file; }

    /** Appends the events to those already in the file (a missing, unreadable or foreign file is
        replaced) and writes it through a temporary file. Returns false when the write failed. */
    bool append (const std::deque<Event>& events) const;

    /** Reads the saved events to the back of the queue, then deletes the file. A missing file adds
        nothing; a malformed or foreign one adds nothing, is logged and stays until the next append
        replaces it. */
    void restoreInto (std::deque<Event>& queue) const;

    /** Reads events from the bytes of such a file. Returns false, with the reason, when they are
        not an events document; then nothing is added to the queue. */
    static bool parse (const void* data, size_t numBytes, std::deque<Event>& queue, juce::String& error);

    /** The same for a text already in memory. */
    static bool parse (const juce::String& text, std::deque<Event>& queue, juce::String& error)
    {
        return parse (text.toRawUTF8(), text.getNumBytesAsUTF8(), queue, error);
    }

    /** The document for the given events (the root and its children, without header). */
    static std::unique_ptr<juce::XmlElement> createDocument (const std::deque<Event>& events);

    /** Larger files are refused unread: even a long stretch without network stays far below this. */
    static constexpr int maximumFileLength = 8 * 1024 * 1024;

private:
    static void addEventElements (juce::XmlElement& root, const std::deque<Event>& events);

    juce::File file;
};
