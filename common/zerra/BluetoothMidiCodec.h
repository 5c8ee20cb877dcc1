#pragma once

#include "common/zerra/DeferredLog.h"
#include "common/zerra/MidiSysExMessage.h"

#include <gsl/span>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace Zerra
{
/** Receives what a BLE-MIDI decoder takes out of notified packets. */
class ISysExHandler
{
public:
    virtual ~ISysExHandler() = default;
    virtual void incomingSysEx (const MidiSysExMessage& message) = 0;
};

class MidiReceiver : public ISysExHandler
{
public:
    virtual void incomingMessage (const MidiMessage& message) = 0;
};

/** BLE-MIDI packet coding both ways, as two table-driven machines stepped by a tick.

    Encoder: messages queued with queueMessage/queueSysEx become packets of at most maxPacket bytes:
    a header byte, then each message with its timestamp byte (running status within a packet), and a
    system-exclusive message spread over as many packets as it needs, with real-time messages placed
    between its data bytes. Decoder: notified packets become messages, with running status,
    timestamps (13 bits of milliseconds, carried over when the low part wraps) and system-exclusive
    messages that span packets.

    Fixed capacities: 32 queued messages each way, packets of 256 bytes, system-exclusive bodies of 64
    bytes. Not thread-safe: one thread at a time (the message thread).
*/
class BluetoothMidiCodec
{
public:
    static constexpr std::size_t packetCapacity = 256;
    static constexpr std::size_t queueCapacity = 32;
    /** The smallest packet any BLE connection allows; smaller maxima are raised to it. */
    static constexpr std::size_t minimumPacket = 20;

    BluetoothMidiCodec (std::uint64_t maxPacket, DeferredLog& log);
    ~BluetoothMidiCodec();

    //==============================================================================
    /** Queues a message other than system exclusive; false when 32 are already waiting. */
    bool queueMessage (const MidiMessage& message);

    /** Queues a system-exclusive message. One waits at a time and a newer one replaces it, unless
        its sending has started: then the newer one waits until it has been sent whole. */
    void queueSysEx (const MidiSysExMessage& message);

    /** The packet to write: builds one from the queues when none is waiting; empty when there is
        nothing to send. The bytes stay valid until packetSent(). */
    gsl::span<const std::byte> nextPacket();

    /** The waiting packet has been written (or is given up): the next call builds a new one. */
    void packetSent();

    /** A packet is given up for good: when it carried part of a system-exclusive message, the rest of
        that message is dropped too and the next packet starts afresh. */
    void abandonPacket();

    bool hasPendingOutput() const;

    //==============================================================================
    /** Decodes one notified packet; messages reach the receiver in packet order. A notification
        longer than 256 bytes is dropped whole; a malformed packet loses its remaining bytes. */
    void decode (gsl::span<const std::byte> notification, MidiReceiver& receiver);

    /** Milliseconds of a timestamp in seconds, as the codec counts them. */
    static std::uint32_t toMilliseconds (float seconds) noexcept;

    struct Impl;

private:
    std::unique_ptr<Impl> impl;
};
} // namespace Zerra
