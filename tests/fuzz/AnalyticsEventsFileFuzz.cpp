// The saved analytics events file: any bytes must either give a list of events or be refused with
// a reason, and never crash.

#include "analytics/AnalyticsEventsFile.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    std::deque<AnalyticsEventsFile::Event> queue;
    juce::String error;

    if (AnalyticsEventsFile::parse (data, size, queue, error))
    {
        // What was read can be written again and reads back to as many events.
        const auto document = AnalyticsEventsFile::createDocument (queue);
        std::deque<AnalyticsEventsFile::Event> again;

        if (! AnalyticsEventsFile::parse (document->toString(), again, error) || again.size() != queue.size())
            __builtin_trap();
    }
    else if (error.isEmpty() || ! queue.empty())
    {
        __builtin_trap();
    }

    return 0;
}
