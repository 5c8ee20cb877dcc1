#pragma once

#include "common/zerra/DeferredLog.h"
#include "common/zerra/FixedRing.h"
#include "common/zerra/FramePacking.h"
#include "common/zerra/FrameReceiver.h"

#include <cstddef>
#include <cstdint>

namespace Zerra
{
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
    FixedRing<std::byte, TxCapacity> tx_ring;
    DeferredLog& log;
    FrameReceiver rx;
};
} // namespace Zerra
