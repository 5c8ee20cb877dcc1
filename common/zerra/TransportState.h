#pragma once

#include "common/zerra/DeferredLog.h"
#include "common/zerra/FixedRing.h"
#include "common/zerra/FramePacking.h"
#include "common/zerra/FrameReceiver.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace Zerra
{
/** What became of one framed message on the link, as far as the write completions tell. */
enum class FrameOutcome : std::uint8_t
{
    delivered, // every chunk of it was written and acknowledged
    refused,   // a chunk of it was answered with an error, or never written: it did not arrive whole
    unknown    // a chunk of it was not answered in time: it may have arrived whole or not
};

/** What the framed transport keeps for one ring: the transmit ring of framed messages, the window
    of chunks written and not yet acknowledged, and the receiver of notified frames. */
template <class Transport, std::size_t TxCapacity, std::size_t RxCapacity, std::size_t Window>
struct TransportState
{
    static_assert (RxCapacity >= FrameReceiver::maxGroups + Frame::overhead,
                   "the receive buffer must hold a whole frame");
    static_assert (Window <= 255);

    TransportState (Transport& transportToUse, std::uint64_t maxChunk, DeferredLog& logToUse,
                    FrameReceiver::Handler onFrame)
        : transport (transportToUse)
        , max_chunk (maxChunk)
        , log (logToUse)
        , rx (logToUse, std::move (onFrame))
    {
    }

    /** Bytes of tx_ring covered by chunks in flight. */
    std::size_t sent() const noexcept
    {
        std::size_t total = 0;
        for (std::size_t i = 0; i < in_flight.size(); ++i)
            total += in_flight[i];
        return total;
    }

    std::size_t unsent() const noexcept { return tx_ring.size() - sent(); }

    /** What became of a chunk written. */
    enum class Heard : std::uint8_t
    {
        waiting,
        done,
        refused, // answered with an error
        timedOut // not answered in time
    };

    /** One chunk in flight: the id of its write (by which its completion comes), when it was written,
        and what became of it. Kept beside in_flight, in the same order. */
    struct Write
    {
        std::uint32_t id = 0;
        std::uint32_t at = 0;
        Heard heard = Heard::waiting;
    };

    /** One framed message in tx_ring: its ticket, how many of its bytes are still there, and the worst
        that became of a chunk of it so far. */
    struct FrameEntry
    {
        std::uint32_t ticket = 0;
        std::uint16_t remaining = 0;
        FrameOutcome worst = FrameOutcome::delivered;
    };

    /** A frame whose bytes have all left tx_ring, with what became of it. */
    struct Decided
    {
        std::uint32_t ticket = 0;
        FrameOutcome outcome = FrameOutcome::unknown;
    };

    static constexpr std::size_t maxFrames = TxCapacity / Frame::overhead + 1;

    /** Records a frame just appended to tx_ring; returns its ticket (never 0). */
    std::uint32_t frameAppended (std::size_t length) noexcept
    {
        if (++lastTicket == 0)
            lastTicket = 1;

        frames.push_back ({ lastTicket, (std::uint16_t) length, FrameOutcome::delivered });
        return lastTicket;
    }

    static FrameOutcome worse (FrameOutcome a, FrameOutcome b) noexcept { return (std::uint8_t) a > (std::uint8_t) b ? a : b; }

    /** The oldest `bytes` of tx_ring leave it, with what became of the chunk that carried them. */
    void framesReleased (std::size_t bytes, FrameOutcome chunk) noexcept
    {
        while (bytes > 0 && ! frames.empty())
        {
            auto& frame = frames.front();
            const auto taken = std::min<std::size_t> (bytes, frame.remaining);
            frame.remaining = (std::uint16_t) (frame.remaining - taken);
            frame.worst = worse (frame.worst, chunk);
            bytes -= taken;

            if (frame.remaining == 0)
            {
                decide (frame.ticket, frame.worst);
                frames.pop_front();
            }
        }
    }

    /** What became of the oldest chunk in flight, as a frame's outcome. */
    FrameOutcome oldestChunkOutcome() const noexcept
    {
        if (writes.empty())
            return FrameOutcome::unknown;

        switch (writes.front().heard)
        {
            case Heard::done:
                return FrameOutcome::delivered;
            case Heard::refused:
                return FrameOutcome::refused;
            case Heard::waiting:
            case Heard::timedOut:
                break;
        }

        return FrameOutcome::unknown;
    }

    /** Unsent bytes at offset..offset+bytes of tx_ring, all of one frame, are dropped: that frame fails. */
    void frameBytesDropped (std::size_t offset, std::size_t bytes) noexcept
    {
        if (bytes == 0)
            return;

        std::size_t start = 0;

        for (std::size_t i = 0; i < frames.size(); ++i)
        {
            auto& frame = frames[i];

            if (offset < start + frame.remaining)
            {
                // Bytes of it were never written: it cannot arrive whole.
                frame.remaining = (std::uint16_t) (frame.remaining - std::min<std::size_t> (bytes, frame.remaining));
                frame.worst = FrameOutcome::refused;

                if (frame.remaining == 0)
                {
                    // Nothing of it was written: it is gone whole. Frames after it keep their order.
                    decide (frame.ticket, FrameOutcome::refused);
                    frames.erase (i, 1);
                }
                return;
            }

            start += frame.remaining;
        }
    }

    /** Every frame still in tx_ring is gone without a word from the link. */
    void framesCleared() noexcept
    {
        while (! frames.empty())
        {
            decide (frames.front().ticket, FrameOutcome::unknown);
            frames.pop_front();
        }
    }

    void decide (std::uint32_t ticket, FrameOutcome outcome) noexcept
    {
        // The bridge tells them after each event, long before this fills; a full ring would drop the
        // oldest untold.
        if (decided.full())
            decided.pop_front();

        decided.push_back ({ ticket, outcome });
    }

    /** Unsent bytes that belong to the frame in which the oldest chunk ends: they are dropped with
        that chunk when its write fails, since the frame can no longer arrive whole. */
    std::size_t unsentRestOfOldestFrame() const noexcept
    {
        if (in_flight.empty())
            return 0;

        const std::size_t chunkEnd = in_flight.front();

        if (chunkEnd == 0 || tx_ring[chunkEnd - 1] == Frame::end)
            return 0;

        const auto firstUnsent = sent();
        std::size_t i = chunkEnd;

        while (i < tx_ring.size() && tx_ring[i] != Frame::end)
            ++i;

        // The frame's F7 at i (every frame in the ring is complete); its unsent part is [firstUnsent, i].
        if (i >= tx_ring.size() || i < firstUnsent)
            return 0;

        return i + 1 - firstUnsent;
    }

    Transport& transport;
    std::uint64_t max_chunk;
    FixedRing<std::uint8_t, Window> in_flight;
    FixedRing<Write, Window> writes;         // beside in_flight: the write of each chunk
    std::uint32_t now = 0;                   // the owner's clock, as the event being handled came
    FixedRing<std::byte, TxCapacity> tx_ring;
    FixedRing<FrameEntry, maxFrames> frames; // the frames in tx_ring, oldest first
    FixedRing<Decided, maxFrames> decided;   // frames gone from tx_ring, not yet told
    std::uint32_t lastTicket = 0;
    std::uint32_t notDeliveredInRow = 0;     // chunks in a row not delivered (only the first is logged)
    DeferredLog& log;
    FrameReceiver rx;
};
} // namespace Zerra
