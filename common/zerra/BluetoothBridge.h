#pragma once

#include "common/zerra/DeferredLog.h"
#include "common/zerra/PriorityInheritanceMutex.h"
#include "common/zerra/SysExCodec.h"
#include "platform/ThreadChecks.h"

#include <juce_events/juce_events.h>

#include <gsl/span>

#include <array>

#include <cstdint>
#include <functional>
#include <mutex>
#include <type_traits>

/** Carries ring messages over the ring's data characteristic: frames them into a transmit ring,
    writes the ring's bytes in acknowledged chunks (up to eight unanswered) and takes frames out of
    the notified bytes.

    BleTransport is anything with write (const juce::Uuid&, gsl::span<const std::byte>, bool withResponse)
    that returns the write's id (by which its completion comes) or nothing: the connection's transport
    in the application, a fake device in tests.

    Threads: everything runs on the message thread (the callers of encodeAndTransmit, the device
    callbacks, the time-out timer), and that is what keeps the transmit machine and the rings
    consistent. The bridge lock is held while a frame is appended and while a write completion or a
    time-out is processed; the first transfer after framing runs after the lock is released, and the
    receive path takes no lock, so neither may be called from another thread. Nothing on these paths
    allocates, and log lines are deferred (DeferredLog).

    Each completion names its write, so it is put to its own chunk whatever the order they come in;
    chunks leave the window oldest first, once answered. A write not answered within writeTimeoutMs
    of being made counts as failed: its window place is released and the unsent rest of its frame
    dropped, so that a stalled write cannot block the link; an answer to it that comes later is
    ignored. A completion without a name (writeCompleted (success)) answers the oldest write waiting.

    What became of each message is told through the outcome handler, by the ticket transmit gave it:
    delivered (every chunk answered with success), refused (a chunk of it was answered with an error,
    or never written: it did not arrive whole) or unknown (a chunk of it was not answered in time: it
    may have arrived). The outcomes are told on the message thread after the bridge lock is released,
    from a write's completion or the time-out, never from inside transmit, so a handler may transmit.
*/
template <class BleTransport>
class BluetoothBridge : private juce::Timer
{
public:
    static constexpr auto characteristicUuid = "65e92bb0-8dfb-11ea-bc55-0242ac130003";
    static constexpr std::size_t chunkSize = 61;
    static constexpr std::size_t ringCapacity = 650;
    static constexpr std::size_t window = 8;
    /** The chunk length used when the connection reports no usable maximum: BLE's smallest. */
    static constexpr std::uint64_t fallbackChunk = 20;
    static constexpr juce::uint32 writeTimeoutMs = 5000;

    /** Names a transmitted message in the outcome told of it; 0 names none. */
    using Ticket = std::uint32_t;
    using OutcomeHandler = std::function<void (Ticket, Zerra::FrameOutcome)>;
    using Clock = std::function<juce::uint32()>;

    struct Transport
    {
        juce::Uuid characteristic;
        BleTransport* ble;
        std::function<void (gsl::span<const std::byte>)> onReceive;

        /** Writes one chunk with response; returns its write's id (0 when the device gives none). */
        std::uint32_t write (gsl::span<const std::byte> chunk)
        {
            if constexpr (std::is_void_v<decltype (ble->write (characteristic, chunk, true))>)
            {
                ble->write (characteristic, chunk, true);
                return 0;
            }
            else
            {
                return (std::uint32_t) ble->write (characteristic, chunk, true);
            }
        }
    };

    using Codec = Zerra::SysExCodec<Transport, chunkSize, ringCapacity, ringCapacity, window>;
    using Heard = typename Codec::State::Heard;

    BluetoothBridge (BleTransport& ble, int maximumWriteLength,
                     std::function<void (gsl::span<const std::byte>)> onReceive)
        : transport { juce::Uuid (characteristicUuid), &ble, std::move (onReceive) }
        , codec (transport, clampChunk (maximumWriteLength), log,
                 [this] (gsl::span<const std::byte> message)
                 {
                     if (transport.onReceive)
                         transport.onReceive (message);
                 })
    {
        if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
            startTimer (500);
    }

    ~BluetoothBridge() override { stopTimer(); }

    /** Frames the message and starts sending it; false when the transmit ring had no room (the
        message is dropped, and whatever is already queued goes on). */
    bool encodeAndTransmit (gsl::span<const std::byte> message) { return transmit (message) != 0; }

    /** As encodeAndTransmit; returns the ticket by which the outcome handler will tell what became of
        the message, or 0 when the transmit ring had no room. */
    Ticket transmit (gsl::span<const std::byte> message)
    {
        Ticket ticket = 0;
        {
            const std::lock_guard<Zerra::PriorityInheritanceMutex> scoped (lock);
            codec.state.now = now();

            if (codec.encodeAndTransmit (message))
                ticket = codec.state.lastTicket;
        }

        // No outcome is told from here: a sender may be in the middle of its own bookkeeping. Frames are
        // decided by completions and time-outs, which tell them.
        codec.startTransfer();
        return ticket;
    }

    /** Where the outcome of each transmitted message is told (message thread, no lock held). */
    void setOutcomeHandler (OutcomeHandler handler) { onFrameOutcome = std::move (handler); }

    /** The clock of the write time-out (the millisecond counter unless set): the owner's clock, which
        a test may move by hand. */
    void setClock (Clock clockToUse) { clock = std::move (clockToUse); }

    /** Changes the longest chunk for the writes still to come; what is queued or in flight stays. */
    void setMaximumWriteLength (int maximumWriteLength)
    {
        const std::lock_guard<Zerra::PriorityInheritanceMutex> scoped (lock);
        codec.state.max_chunk = clampChunk (maximumWriteLength);
    }

    /** True when nothing is queued and no write waits for its completion. */
    bool isIdle() const noexcept { return codec.state.tx_ring.size() == 0 && codec.state.in_flight.empty(); }

    /** The completion of the write of that id to the data characteristic (0: the oldest write waiting). */
    void writeCompleted (bool success, std::uint32_t writeId = 0)
    {
        TESSEL_ASSERT_MESSAGE_THREAD;
        {
            const std::lock_guard<Zerra::PriorityInheritanceMutex> scoped (lock);
            codec.state.now = now();
            auto& writes = codec.state.writes;
            std::size_t i = 0;

            while (i < writes.size() && (writes[i].heard != Heard::waiting || (writeId != 0 && writes[i].id != writeId)))
                ++i;

            // None waits by that id: an answer to a write given up, or one that was never ours.
            if (i == writes.size())
                return;

            writes[i].heard = success ? Heard::done : Heard::refused;

            if (unansweredInRow > 1)
                log.add ("Ring link: a write answered again; {} more writes were not answered after the first",
                         unansweredInRow - 1);
            unansweredInRow = 0;

            releaseAnswered();
        }

        tellOutcomes();
    }

    /** Bytes notified on the data characteristic. */
    void receive (gsl::span<const std::byte> bytes)
    {
        TESSEL_ASSERT_MESSAGE_THREAD;
        codec.receivePacket (bytes);
    }

    /** Gives up every write not answered within writeTimeoutMs of being made (at exactly that, too),
        on the millisecond counter, whose difference taken without sign goes on across its wrap. */
    void checkWriteTimeout (juce::uint32 nowMs)
    {
        {
            const std::lock_guard<Zerra::PriorityInheritanceMutex> scoped (lock);
            codec.state.now = nowMs;
            auto& writes = codec.state.writes;
            bool gaveUp = false;

            // A link that answers nothing for a while would write a line a write: the first of a row
            // is logged, and how many followed once a write is answered again.
            for (std::size_t i = 0; i < writes.size(); ++i)
                if (writes[i].heard == Heard::waiting && nowMs - writes[i].at >= writeTimeoutMs)
                {
                    writes[i].heard = Heard::timedOut;
                    gaveUp = true;

                    if (unansweredInRow++ == 0)
                        log.add ("Ring link: write not answered within {} ms (further writes not answered in a "
                                 "row are counted, not logged)",
                                 writeTimeoutMs);
                }

            if (! gaveUp)
                return;

            releaseAnswered();
        }

        tellOutcomes();
    }

    /** Checks the write time-out on the bridge's clock. */
    void checkWriteTimeout() { checkWriteTimeout (now()); }

    const juce::Uuid& getCharacteristic() const noexcept { return transport.characteristic; }
    const typename Codec::State& getState() const noexcept { return codec.state; }
    const typename Codec::Machine& getMachine() const noexcept { return codec.machine; }
    Zerra::DeferredLog& getLog() noexcept { return log; }

private:
    static std::uint64_t clampChunk (int maximumWriteLength) noexcept
    {
        return maximumWriteLength > 0 ? (std::uint64_t) maximumWriteLength : fallbackChunk;
    }

    void timerCallback() override { checkWriteTimeout (now()); }

    juce::uint32 now() const { return clock ? clock() : juce::Time::getMillisecondCounter(); }

    /** Lets the answered chunks at the front of the window go, oldest first (with the lock held). */
    void releaseAnswered()
    {
        auto& writes = codec.state.writes;

        while (! writes.empty() && writes.front().heard != Heard::waiting)
            codec.writeCompleted (writes.front().heard == Heard::done);
    }

    /** Tells the outcomes decided so far. Called without the lock. */
    void tellOutcomes()
    {
        using Decided = typename Codec::State::Decided;
        std::array<Decided, Codec::State::maxFrames> told;
        std::size_t count = 0;
        {
            const std::lock_guard<Zerra::PriorityInheritanceMutex> scoped (lock);

            for (auto& decided = codec.state.decided; ! decided.empty(); decided.pop_front())
                told[count++] = decided.front();
        }

        if (onFrameOutcome)
            for (std::size_t i = 0; i < count; ++i)
                onFrameOutcome (told[i].ticket, told[i].outcome);
    }

    Transport transport;
    Zerra::PriorityInheritanceMutex lock;
    Zerra::DeferredLog log;
    std::uint32_t unansweredInRow = 0; // writes in a row given up unanswered (under the lock)
    Codec codec;
    Clock clock;
    OutcomeHandler onFrameOutcome;
};
