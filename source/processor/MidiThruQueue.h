#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstdint>

/** The MIDI pass-through queue between the MIDI input callback and the audio callback.

    A single-producer, single-consumer ring of bytes with a fixed capacity, holding each message as a
    two-byte length followed by its bytes, so that system-exclusive messages fit as well as short ones.
    The producer (the MIDI input thread; the device manager calls its input callbacks one at a time)
    copies a whole record in and publishes it through the AbstractFifo's atomic write index (release);
    the consumer (the audio thread) sees complete records only, through the same index (acquire).
    Neither side allocates, locks or waits. When the ring is full a message is dropped and counted, and
    the message thread reports the count (takeDroppedCount). */
class MidiThruQueue
{
public:
    static constexpr int capacityBytes = 16384;

    /** Producer side. False when the message was dropped because the queue is full. */
    bool push (const juce::MidiMessage& message) noexcept;

    /** Consumer side: hands every queued message, oldest first, to the function as (bytes, size). */
    template <typename Function>
    void drain (Function&& function) noexcept
    {
        while (fifo.getNumReady() >= headerBytes)
        {
            read (record.data(), headerBytes);
            const auto size = (int) (record[0] | (record[1] << 8));
            read (record.data(), size);
            function (static_cast<const std::uint8_t*> (record.data()), size);
        }
    }

    bool isEmpty() const noexcept { return fifo.getNumReady() == 0; }

    /** The number of messages dropped since the last call; any thread. */
    int takeDroppedCount() noexcept { return dropped.exchange (0, std::memory_order_relaxed); }

private:
    static constexpr int headerBytes = 2;

    void read (std::uint8_t* destination, int count) noexcept;

    juce::AbstractFifo fifo { capacityBytes };
    std::array<std::uint8_t, (size_t) capacityBytes> ring {};
    std::array<std::uint8_t, (size_t) capacityBytes> record {}; // the consumer's own copy of one record
    std::atomic<int> dropped { 0 };
};
