#pragma once

#include <array>
#include <atomic>
#include <cstddef>

namespace Zerra
{
/** A lock-free queue of fixed capacity between exactly one producer thread and one consumer thread.
    The producer publishes an element with a release store of the write index, the consumer takes it
    after an acquire load of that index (and the other way round for the read index), so neither side
    ever waits or allocates. */
template <class T, std::size_t Capacity>
class SpscQueue
{
public:
    /** Producer side. False when the queue is full (the element is not stored). */
    bool push (const T& value) noexcept
    {
        const auto write = writeIndex.load (std::memory_order_relaxed);
        const auto next = (write + 1) % slots.size();

        if (next == readIndex.load (std::memory_order_acquire))
            return false;

        slots[write] = value;
        writeIndex.store (next, std::memory_order_release);
        return true;
    }

    /** Consumer side. False when the queue is empty. */
    bool pop (T& out) noexcept
    {
        const auto read = readIndex.load (std::memory_order_relaxed);

        if (read == writeIndex.load (std::memory_order_acquire))
            return false;

        out = slots[read];
        readIndex.store ((read + 1) % slots.size(), std::memory_order_release);
        return true;
    }

private:
    std::array<T, Capacity + 1> slots {};
    std::atomic<std::size_t> writeIndex { 0 }, readIndex { 0 };
};
} // namespace Zerra
