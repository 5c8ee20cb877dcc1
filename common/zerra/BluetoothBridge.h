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

/** Carries ring messages over the ring's data characteristic: frames them into a transmit ring,
    writes the ring's bytes in acknowledged chunks (up to eight unanswered) and takes frames out of
    the notified bytes.

    BleTransport is anything with write (const juce::Uuid&, gsl::span<const std::byte>, bool withResponse);
    the connection's transport in the application, a fake device in tests.

    Threads: everything runs on the message thread (the callers of encodeAndTransmit, the device
    callbacks, the time-out timer), and that is what keeps the transmit machine and the rings
    consistent. The bridge lock is held while a frame is appended and while a write completion or a
    time-out is processed; the first transfer after framing runs after the lock is released, and the
    receive path takes no lock, so neither may be called from another thread. Nothing on these paths
    allocates, and log lines are deferred (DeferredLog).

    A write that is not answered within writeTimeoutMs counts as failed: its window place is
    released and the unsent rest of its frame dropped, so that a stalled write cannot block the link.
    Completions are counted in order, so a late answer to such a write releases the next chunk early
    (or, with nothing in flight, is ignored); the window then is one chunk wider until it drains.

    What became of each message is told through onFrameOutcome, by the ticket transmit gave it:
    delivered, refused (it did not arrive whole), or unknown. Completions carry no name of their
    write, so they can be put to the right chunks only while none goes missing: the outcomes wait
    until the window has drained (every chunk written is then answered or given up), and a busy
    spell in which a write was given up, or that began less than lateCompletionMs after one was (its
    answer may still come and be taken for another's), tells each of its frames as unknown. A window
    that never drains tells its oldest outcomes early, as unknown, before they pile up. The outcomes
    are told on the message thread after the bridge lock is released, so a handler may transmit.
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
    /** How long after a write given up its answer may still come (the platform's own time-out for a
        write is longer than ours). */
    static constexpr juce::uint32 lateCompletionMs = 30000;

    /** Names a transmitted message in the outcome told of it; 0 names none. */
    using Ticket = std::uint32_t;
    using OutcomeHandler = std::function<void (Ticket, Zerra::FrameOutcome)>;
    using Clock = std::function<juce::uint32()>;

    struct Transport
    {
        juce::Uuid characteristic;
        BleTransport* ble;
        std::function<void (gsl::span<const std::byte>)> onReceive;

        void write (gsl::span<const std::byte> chunk) { ble->write (characteristic, chunk, true); }
    };

    using Codec = Zerra::SysExCodec<Transport, chunkSize, ringCapacity, ringCapacity, window>;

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

    /** As encodeAndTransmit; returns the ticket by which onFrameOutcome will tell what became of the
        message, or 0 when the transmit ring had no room. */
    Ticket transmit (gsl::span<const std::byte> message)
    {
        Ticket ticket = 0;
        {
            const std::lock_guard<Zerra::PriorityInheritanceMutex> scoped (lock);

            if (codec.state.in_flight.empty())
                lastActivity = now();

            if (codec.encodeAndTransmit (message))
                ticket = codec.state.lastTicket;
        }

        codec.startTransfer();
        tellOutcomes();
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

    /** The completion of a write to the data characteristic. */
    void writeCompleted (bool success)
    {
        TESSEL_ASSERT_MESSAGE_THREAD;
        {
            const std::lock_guard<Zerra::PriorityInheritanceMutex> scoped (lock);
            lastActivity = now();

            // With nothing in flight this answers a write given up: completions were out of step.
            if (codec.state.in_flight.empty())
                noteWriteGivenUp (lastActivity);

            codec.writeCompleted (success);
        }

        tellOutcomes();
    }

    /** Bytes notified on the data characteristic. */
    void receive (gsl::span<const std::byte> bytes)
    {
        TESSEL_ASSERT_MESSAGE_THREAD;
        codec.receivePacket (bytes);
    }

    /** Gives up the oldest unanswered write when nothing has moved for writeTimeoutMs (at exactly that,
        too), on the millisecond counter, whose difference taken without sign goes on across its wrap. */
    void checkWriteTimeout (juce::uint32 nowMs)
    {
        {
            const std::lock_guard<Zerra::PriorityInheritanceMutex> scoped (lock);

            if (codec.state.in_flight.empty() || nowMs - lastActivity < writeTimeoutMs)
                return;

            log.add ("Ring link: write not answered within {} ms", writeTimeoutMs);
            lastActivity = nowMs;
            noteWriteGivenUp (nowMs);
            codec.writeCompleted (false);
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

    void noteWriteGivenUp (juce::uint32 nowMs) noexcept
    {
        givenUpInSpell = true;
        lastGiveUp = nowMs;
        anyGivenUp = true;
    }

    /** Tells the outcomes decided so far: all of them once nothing is in flight, else only the oldest
        beyond what the held list keeps, as unknown. Called without the lock. */
    void tellOutcomes()
    {
        using Decided = typename Codec::State::Decided;
        static constexpr std::size_t keep = Codec::State::maxFrames - 16; // one event decides far fewer
        std::array<Decided, Codec::State::maxFrames> told;
        std::size_t count = 0;
        {
            const std::lock_guard<Zerra::PriorityInheritanceMutex> scoped (lock);
            auto& decided = codec.state.decided;

            if (codec.state.in_flight.empty())
            {
                const auto uncertain = givenUpInSpell || (anyGivenUp && now() - lastGiveUp < lateCompletionMs);
                givenUpInSpell = false;

                for (; ! decided.empty(); decided.pop_front())
                    told[count++] = { decided.front().ticket,
                                      uncertain ? Zerra::FrameOutcome::unknown : decided.front().outcome };
            }
            else
            {
                for (; decided.size() > keep; decided.pop_front())
                    told[count++] = { decided.front().ticket, Zerra::FrameOutcome::unknown };
            }
        }

        if (onFrameOutcome)
            for (std::size_t i = 0; i < count; ++i)
                onFrameOutcome (told[i].ticket, told[i].outcome);
    }

    Transport transport;
    Zerra::PriorityInheritanceMutex lock;
    Zerra::DeferredLog log;
    Codec codec;
    juce::uint32 lastActivity = 0;
    juce::uint32 lastGiveUp = 0;
    bool givenUpInSpell = false; // a write was given up since the window last drained
    bool anyGivenUp = false;
    Clock clock;
    OutcomeHandler onFrameOutcome;
};
