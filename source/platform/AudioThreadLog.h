#pragma once

#include "platform/Logging.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <vector>

/** Log lines from the audio thread, which must not lock for long, allocate or write to disk.

    post() copies the line, with the time it was posted, into a fixed slot of a lock-free queue made
    when this object is built; the message thread writes the queued lines through Logging every
    100 ms and when this object goes. A line longer than a slot is cut; a line posted while the queue
    is full is dropped and counted, and the count is logged with the next lines written.

    Hand-over: a single-producer, single-consumer juce::AbstractFifo. Only one thread may post (the
    audio callback); flush() runs on the message thread (its timer, or the destructor). */
class AudioThreadLog : private juce::Timer
{
public:
    static constexpr int capacity = 128;     // lines
    static constexpr int maxLineBytes = 239; // UTF-8 bytes of one line's text

    AudioThreadLog();
    ~AudioThreadLog() override;

    /** Queues a line; real-time safe. Returns false when the queue was full and the line was dropped. */
    bool post (const char* text) noexcept;

    /** Formats into the line's slot with fmt (no allocation for numbers and juce::String arguments)
        and queues it; real-time safe. */
    template <typename... Args>
    bool post (fmt::format_string<Args...> format, Args&&... args) noexcept
    {
        char buffer[maxLineBytes + 1];
        try
        {
            const auto result = fmt::format_to_n (buffer, maxLineBytes, format, std::forward<Args> (args)...);
            buffer[juce::jmin (result.size, static_cast<size_t> (maxLineBytes))] = 0;
        }
        catch (...)
        {
            return false;
        }
        return post (static_cast<const char*> (buffer));
    }

    /** Writes every queued line through Logging::logMessageAt. Message thread only. */
    void flush();

private:
    struct Line
    {
        juce::int64 millisecondsSinceEpoch = 0;
        char text[maxLineBytes + 1] {};
    };

    void timerCallback() override { flush(); }

    juce::AbstractFifo fifo { capacity + 1 }; // the fifo keeps one place free
    std::vector<Line> lines;
    std::atomic<int> dropped { 0 };

    JUCE_DECLARE_NON_COPYABLE (AudioThreadLog)
};
