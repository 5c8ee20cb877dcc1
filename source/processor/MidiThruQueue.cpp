#include "processor/MidiThruQueue.h"

#include <algorithm>

bool MidiThruQueue::push (const juce::MidiMessage& message) noexcept
{
    const auto size = message.getRawDataSize();

    // AbstractFifo keeps one element free, so a record may take at most capacity - 1 bytes.
    if (size <= 0 || fifo.getFreeSpace() < headerBytes + size)
    {
        dropped.fetch_add (1, std::memory_order_relaxed);
        return false;
    }

    const std::uint8_t header[] = { (std::uint8_t) (size & 0xff), (std::uint8_t) (size >> 8) };
    const auto* data = message.getRawData();

    const auto scope = fifo.write (headerBytes + size);
    auto copyTo = [&] (int start, int count, int offset)
    {
        for (int i = 0; i < count; ++i)
        {
            const auto n = offset + i;
            ring[(size_t) (start + i)] = n < headerBytes ? header[n] : data[n - headerBytes];
        }
    };

    copyTo (scope.startIndex1, scope.blockSize1, 0);
    copyTo (scope.startIndex2, scope.blockSize2, scope.blockSize1);
    return true;
}

void MidiThruQueue::read (std::uint8_t* destination, int count) noexcept
{
    const auto scope = fifo.read (count);
    std::copy_n (ring.data() + scope.startIndex1, scope.blockSize1, destination);
    std::copy_n (ring.data() + scope.startIndex2, scope.blockSize2, destination + scope.blockSize1);
}
