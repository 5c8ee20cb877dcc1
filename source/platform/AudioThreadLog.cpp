#include "platform/AudioThreadLog.h"

#include <cstring>

AudioThreadLog::AudioThreadLog()
    : lines (static_cast<size_t> (capacity + 1))
{
    startTimer (100);
}

AudioThreadLog::~AudioThreadLog()
{
    stopTimer();
    flush();
}

bool AudioThreadLog::post (const char* text) noexcept
{
    const auto scope = fifo.write (1);

    if (scope.blockSize1 + scope.blockSize2 == 0)
    {
        dropped.fetch_add (1, std::memory_order_relaxed);
        return false;
    }

    auto& line = lines[static_cast<size_t> (scope.blockSize1 > 0 ? scope.startIndex1 : scope.startIndex2)];
    line.millisecondsSinceEpoch = juce::Time::currentTimeMillis();

    // Cut at the slot's size, then back to the start of a UTF-8 character so no half character is kept.
    auto length = text != nullptr ? strnlen (text, static_cast<size_t> (maxLineBytes) + 1) : 0;

    if (length > static_cast<size_t> (maxLineBytes))
    {
        length = static_cast<size_t> (maxLineBytes);

        while (length > 0 && (static_cast<unsigned char> (text[length]) & 0xc0) == 0x80)
            --length;
    }

    if (length > 0)
        std::memcpy (line.text, text, length);

    line.text[length] = 0;
    return true;
}

void AudioThreadLog::flush()
{
    for (;;)
    {
        const auto scope = fifo.read (1);

        if (scope.blockSize1 + scope.blockSize2 == 0)
            break;

        const auto& line = lines[static_cast<size_t> (scope.blockSize1 > 0 ? scope.startIndex1 : scope.startIndex2)];
        Logging::logMessageAt (juce::Time (line.millisecondsSinceEpoch), juce::String::fromUTF8 (line.text));
    }

    if (const auto count = dropped.exchange (0, std::memory_order_relaxed); count > 0)
        Logging::logMessage ("{} log lines of the audio thread were dropped: the queue was full", count);
}
