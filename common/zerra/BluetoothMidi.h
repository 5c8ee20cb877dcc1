#pragma once

#include "common/zerra/BluetoothMidiCodec.h"
#include "common/zerra/DeferredLog.h"
#include "common/zerra/PriorityInheritanceMutex.h"
#include "common/zerra/SpscQueue.h"
#include "platform/ThreadChecks.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>

#include <gsl/span>

#include <atomic>
#include <functional>
#include <mutex>

/** MIDI to and from a ring's BLE-MIDI characteristic.

    Sending: pushMidiMessage queues a message; the codec packs the queue into packets that are
    written to the characteristic, with or without response. A packet written with response waits
    for its completion before the next is built; a failed write is tried again, up to maxWriteAttempts
    times in all, then given up (logged).
    Receiving: receive decodes a notified packet and hands every message to on_midi, in order.

    Threads and hand-over: pushMidiMessage may be called on the system MIDI thread (the ring's
    virtual MIDI input). There it only copies the message into a lock-free single-producer queue
    (SpscQueue: release/acquire indices, no lock, no allocation) and counts drops in atomics; it posts
    nothing, since posting to the message loop takes the loop's lock and may allocate. A timer on the
    message thread collects what was handed over every handOverIntervalMs, moves it into the codec,
    and encodes and writes. Called on the message thread, pushMidiMessage queues and sends at once.
    So the codec, its queues and every write belong to the message thread; the codec lock is still
    held around each encoding run and its write, and write_pending is atomic.
*/
template <class BleTransport>
class BluetoothMidi
    : public Zerra::MidiReceiver
    , private juce::Timer
{
public:
    static constexpr auto characteristicUuid = "7772E5DB-3868-4112-A1A9-F2669D106BF3";
    static constexpr int maxWriteAttempts = 4;
    /** How often the message thread collects what the MIDI thread handed over: well below a BLE
        connection interval (7.5 ms at the least), so it adds no noticeable latency. */
    static constexpr int handOverIntervalMs = 2;

    BluetoothMidi (BleTransport& transportToUse, int maximumPacketLength)
        : characteristic (characteristicUuid)
        , transport (&transportToUse)
        , codec ((std::uint64_t) juce::jmax (0, maximumPacketLength), log)
    {
        if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
            startTimer (handOverIntervalMs);
    }

    ~BluetoothMidi() override { stopTimer(); }

    /** The write mode of the MIDI characteristic (its can_write_with_response). */
    void setWithResponse (bool shouldWriteWithResponse) noexcept { with_response = shouldWriteWithResponse; }

    /** Queues one message for the ring; see the class comment for the threads it may come from. */
    void pushMidiMessage (const juce::MidiMessage& message)
    {
        const auto onMessageThread = juce::MessageManager::existsAndIsCurrentThread();

        if (message.isSysEx())
        {
            Zerra::MidiSysExMessage sysex;

            if (! sysex.setBody (message.getSysExData(), (std::size_t) message.getSysExDataSize()))
            {
                droppedSysEx.fetch_add (1, std::memory_order_relaxed);
                if (onMessageThread)
                    reportDrops();
                return;
            }

            sysex.time = (float) message.getTimeStamp();

            if (onMessageThread)
                queueSysEx (sysex);
            else if (! pendingSysEx.push (sysex))
                droppedSysEx.fetch_add (1, std::memory_order_relaxed);
        }
        else
        {
            const auto* raw = message.getRawData();
            const auto size = message.getRawDataSize();

            // A message must start with a status byte, and a lone F7 has no meaning outside a system-exclusive message.
            if (size < 1 || raw[0] < 0x80 || raw[0] == 0xf7)
            {
                droppedInvalid.fetch_add (1, std::memory_order_relaxed);
                if (onMessageThread)
                    reportDrops();
                return;
            }

            Zerra::MidiMessage m { raw[0], size > 1 ? raw[1] : (juce::uint8) 0, size > 2 ? raw[2] : (juce::uint8) 0, 0,
                                   (float) message.getTimeStamp() };

            if (onMessageThread)
            {
                const std::lock_guard<Zerra::PriorityInheritanceMutex> scoped (lock);
                if (! codec.queueMessage (m))
                    droppedFull.fetch_add (1, std::memory_order_relaxed);
            }
            else if (! pendingMessages.push (m))
                droppedFull.fetch_add (1, std::memory_order_relaxed);
        }

        if (onMessageThread)
        {
            reportDrops();

            if (! write_pending.load())
                encodeAndTransmit (0.0f);
        }
    }

    /** Sends what is queued: packet after packet without response, or one packet with response. */
    void encodeAndTransmit (float)
    {
        const std::lock_guard<Zerra::PriorityInheritanceMutex> scoped (lock);

        for (;;)
        {
            const auto packet = codec.nextPacket();

            if (packet.empty())
                return;

            transport->write (characteristic, packet, with_response);

            if (with_response)
            {
                write_pending = true;
                return;
            }

            write_pending = false;
            codec.packetSent();
        }
    }

    /** The completion of a write to the MIDI characteristic. */
    void writeCompleted (bool success)
    {
        TESSEL_ASSERT_MESSAGE_THREAD;
        {
            const std::lock_guard<Zerra::PriorityInheritanceMutex> scoped (lock);
            write_pending = false;

            if (success)
            {
                failedAttempts = 0;
                codec.packetSent();
            }
            else if (++failedAttempts >= maxWriteAttempts)
            {
                log.add ("BLE-MIDI: packet given up after {} failed writes", failedAttempts);
                failedAttempts = 0;
                codec.abandonPacket();
            }
        }

        encodeAndTransmit (0.0f);
    }

    /** Bytes notified on the MIDI characteristic (message thread). */
    void receive (gsl::span<const std::byte> bytes)
    {
        TESSEL_ASSERT_MESSAGE_THREAD;
        codec.decode (bytes, *this);
    }

    /** Rebuilds a decoded system-exclusive message (F0, id, data, F7, timestamp 0) for on_midi. */
    void incomingSysEx (const Zerra::MidiSysExMessage& message) override
    {
        std::array<juce::uint8, Zerra::MidiSysExMessage::capacity + 5> bytes;
        std::size_t n = 0;
        bytes[n++] = 0xf0;
        n += message.writeId (bytes.data() + n);
        for (std::size_t i = 0; i < message.size; ++i)
            bytes[n++] = message.data[i];
        bytes[n++] = 0xf7;

        if (on_midi)
            on_midi (juce::MidiMessage (bytes.data(), (int) n, 0.0));
    }

    void incomingMessage (const Zerra::MidiMessage& message) override
    {
        const juce::uint8 bytes[] { message.status, message.data1, message.data2 };

        if (on_midi)
            on_midi (juce::MidiMessage (bytes, (int) Zerra::midiLength (message), (double) message.time));
    }

    const juce::Uuid& getCharacteristic() const noexcept { return characteristic; }
    bool isWritePending() const noexcept { return write_pending.load(); }
    Zerra::DeferredLog& getLog() noexcept { return log; }

    /** Receives every decoded message. */
    std::function<void (const juce::MidiMessage&)> on_midi;

    /** Moves what the MIDI thread handed over into the codec and sends it; logs the drops counted
        there. Message thread (the hand-over timer). */
    void collectHandedOver()
    {
        bool moved = false;
        Zerra::MidiMessage m;

        while (pendingMessages.pop (m))
        {
            moved = true;
            const std::lock_guard<Zerra::PriorityInheritanceMutex> scoped (lock);
            if (! codec.queueMessage (m))
                droppedFull.fetch_add (1, std::memory_order_relaxed);
        }

        Zerra::MidiSysExMessage sysex;
        while (pendingSysEx.pop (sysex))
        {
            moved = true;
            queueSysEx (sysex);
        }

        reportDrops();

        if (moved && ! write_pending.load())
            encodeAndTransmit (0.0f);
    }

private:
    void queueSysEx (const Zerra::MidiSysExMessage& sysex)
    {
        const std::lock_guard<Zerra::PriorityInheritanceMutex> scoped (lock);
        codec.queueSysEx (sysex);
    }

    void timerCallback() override { collectHandedOver(); }

    void reportDrops()
    {
        if (const auto n = droppedFull.exchange (0))
            log.add ("BLE-MIDI: output queue full, {} messages dropped", n);
        if (const auto n = droppedSysEx.exchange (0))
            log.add ("BLE-MIDI: {} system-exclusive messages dropped (longer than {} data bytes, or too many at once)",
                     n, Zerra::MidiSysExMessage::capacity);
        if (const auto n = droppedInvalid.exchange (0))
            log.add ("BLE-MIDI: {} messages without a valid status byte dropped", n);
    }

    juce::Uuid characteristic;
    BleTransport* transport;
    Zerra::DeferredLog log;
    Zerra::BluetoothMidiCodec codec;
    Zerra::SpscQueue<Zerra::MidiMessage, Zerra::BluetoothMidiCodec::queueCapacity> pendingMessages;
    Zerra::SpscQueue<Zerra::MidiSysExMessage, 4> pendingSysEx;
    std::atomic<int> droppedFull { 0 }, droppedSysEx { 0 }, droppedInvalid { 0 };
    std::atomic<bool> write_pending { false };
    Zerra::PriorityInheritanceMutex lock;
    bool with_response = false;
    int failedAttempts = 0;
};
