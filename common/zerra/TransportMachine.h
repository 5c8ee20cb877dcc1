#pragma once

#include "common/fsm/StateMachine.h"
#include "common/zerra/TransportState.h"

#include <gsl/span>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

namespace fsm::events
{
struct transmit
{
};
struct tx_failed
{
};
struct tx_done
{
    std::size_t count = 1;
};
struct reset
{
};
/** A write that failed or was not answered in time. */
struct unknown
{
};
} // namespace fsm::events

namespace fsm::transport_tx
{
using Zerra::FrameOutcome;

struct idle
{
};
struct tx
{
};
struct tx_waiting
{
};

using queue =
    fsm::fixed_queue<16, events::transmit, events::tx_failed, events::tx_done, events::reset, events::unknown>;

template <class State>
struct has_unsent
{
    bool operator() (const State& s) const noexcept { return s.unsent() > 0; }
};

template <class State>
struct completes_all
{
    bool operator() (const events::tx_done& e, const State& s) const noexcept
    {
        if (s.in_flight.empty())
            return false;

        std::size_t total = 0;
        for (std::size_t i = 0; i < std::min (e.count, s.in_flight.size()); ++i)
            total += s.in_flight[i];
        return total == s.tx_ring.size();
    }
};

template <class State>
struct in_flight_not_empty
{
    bool operator() (const State& s) const noexcept { return ! s.in_flight.empty(); }
};

/** After giving up the oldest chunk (and the unsent rest of its frame) nothing would be left. */
template <class State>
struct failure_empties_ring
{
    bool operator() (const State& s) const noexcept
    {
        return ! s.in_flight.empty() && s.in_flight.front() + s.unsentRestOfOldestFrame() == s.tx_ring.size();
    }
};

/** Writes the next chunk of unsent bytes, at most ChunkSize and max_chunk long; never an empty one. */
template <class State, std::size_t ChunkSize>
struct send_chunk
{
    std::array<std::byte, ChunkSize> packet_buf {};

    void operator() (State& s, queue& q)
    {
        const auto start = s.sent();
        const auto length =
            (std::size_t) std::min<std::uint64_t> ({ s.max_chunk, ChunkSize, s.tx_ring.size() - start });

        if (length == 0)
            return;

        s.tx_ring.copyOut (start, length, packet_buf.data());

        if (s.in_flight.full())
        {
            q.push (events::tx_failed {});
            return;
        }

        const auto id = s.transport.write (gsl::span<const std::byte> (packet_buf.data(), length));
        s.in_flight.push_back ((std::uint8_t) length);
        s.writes.push_back ({ id, s.now, State::Heard::waiting });
        q.push (events::transmit {});
    }
};

template <class State>
struct release_chunks
{
    void operator() (const events::tx_done& e, State& s) const
    {
        // A row of chunks not delivered ends: how many followed the first (which was logged) is told once.
        if (e.count > 0 && s.notDeliveredInRow > 0)
        {
            if (s.notDeliveredInRow > 1)
                s.log.add ("Ring link: a chunk delivered again; {} more chunks were not delivered after the first",
                           s.notDeliveredInRow - 1);
            s.notDeliveredInRow = 0;
        }

        for (std::size_t i = 0; i < e.count && ! s.in_flight.empty(); ++i)
        {
            s.tx_ring.pop_front (s.in_flight.front());
            s.framesReleased (s.in_flight.front(), FrameOutcome::delivered);
            s.in_flight.pop_front();
            s.writes.pop_front();
        }
    }
};

/** The oldest chunk's write failed or timed out: its window place is released, its bytes are gone,
    and the unsent rest of its frame is dropped so that the next frame starts clean. */
template <class State>
struct drop_failed_chunk
{
    void operator() (State& s) const
    {
        if (s.in_flight.empty())
            return;

        const std::size_t chunk = s.in_flight.front();
        const auto rest = s.unsentRestOfOldestFrame();
        const auto restStart = s.sent();

        s.tx_ring.erase (restStart, rest);
        s.frameBytesDropped (restStart, rest);
        s.tx_ring.pop_front (chunk);
        s.framesReleased (chunk, s.oldestChunkOutcome());
        s.in_flight.pop_front();
        s.writes.pop_front();
        // A link that refuses every write for a while would write a line a chunk: the first of a row
        // is logged, and the count of the rest once a chunk is delivered again.
        if (s.notDeliveredInRow++ == 0)
            s.log.add ("Ring link: chunk of {} bytes not delivered; {} unsent bytes of its frame dropped (further "
                       "chunks not delivered in a row are counted, not logged)",
                       chunk, rest);
    }
};

template <class State>
struct clear_all
{
    void operator() (State& s) const
    {
        s.in_flight.clear();
        s.writes.clear();
        s.tx_ring.clear();
        s.framesCleared();
        s.rx.clear();
    }
};

/** Flow control of the framed transport: writes chunks back to back while the window has room,
    waits when it is full, and releases chunks as their writes complete. */
template <class State, std::size_t ChunkSize>
struct fsm
{
    using initial_state = idle;
    using dependencies = ::fsm::dependencies<State>;
    using event_queue = queue;

    auto operator()() const
    {
        using namespace ::fsm;
        using namespace ::fsm::events;

        return make_table (
            row<idle, transmit, tx> (has_unsent<State> {}, send_chunk<State, ChunkSize> {}),
            row<tx, transmit, tx> (has_unsent<State> {}, send_chunk<State, ChunkSize> {}),
            row<tx, tx_failed, tx_waiting>(),
            row<tx, tx_done, idle> (completes_all<State> {}, release_chunks<State> {}),
            row<tx, tx_done, tx> (in_flight_not_empty<State> {}, release_chunks<State> {}),
            row<tx, unknown, idle> (failure_empties_ring<State> {}, drop_failed_chunk<State> {}),
            row<tx, unknown, tx> (in_flight_not_empty<State> {}, drop_failed_chunk<State> {}),
            row<tx, reset, idle> (always {}, clear_all<State> {}),
            row<tx_waiting, tx_done, tx> (always {}, release_chunks<State> {}, send_chunk<State, ChunkSize> {}),
            row<tx_waiting, unknown, idle> (failure_empties_ring<State> {}, drop_failed_chunk<State> {}),
            row<tx_waiting, unknown, tx> (always {}, drop_failed_chunk<State> {}, send_chunk<State, ChunkSize> {}),
            row<tx_waiting, reset, idle> (always {}, clear_all<State> {}));
    }
};
} // namespace fsm::transport_tx
