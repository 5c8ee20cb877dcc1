#pragma once

#include "common/fsm/StateMachine.h"
#include "common/zerra/FramePacking.h"
#include "common/zerra/TransportMachine.h"
#include "common/zerra/TransportState.h"

#include <gsl/span>

#include <cstddef>
#include <cstdint>

namespace Zerra
{
/** The frame codec and flow control of the framed transport.

    encodeAndTransmit frames a message into the transmit ring; startTransfer and the write
    completions drive the transmit machine, which cuts the ring into chunks of at most ChunkSize
    bytes with at most Window of them unacknowledged. receivePacket takes frames out of notified bytes.
    Nothing here allocates. One thread at a time: the owner serialises calls (BluetoothBridge holds
    its lock around transmit-side calls; everything runs on the message thread).
*/
template <class Transport, std::size_t ChunkSize, std::size_t TxCapacity, std::size_t RxCapacity, std::size_t Window>
class SysExCodec
{
public:
    using State = TransportState<Transport, TxCapacity, RxCapacity, Window>;
    using Machine = ::fsm::sm<::fsm::transport_tx::fsm<State, ChunkSize>>;

    SysExCodec (Transport& transport, std::uint64_t maxChunk, DeferredLog& log, FrameReceiver::Handler onMessage)
        : state (transport, maxChunk, log, onMessage)
        , machine (state)
        , receiver (std::move (onMessage))
    {
    }

    /** Frames the message and appends the frame to the transmit ring; false (ring untouched) when it
        does not fit. The frame's ticket is then state.lastTicket. */
    bool encodeAndTransmit (gsl::span<const std::byte> message)
    {
        const auto groups = Frame::groupCount (message.size());

        if (groups + Frame::overhead > state.tx_ring.freeSpace() || state.frames.full())
            return false;

        std::array<std::byte, TxCapacity> encoded;
        Frame::pack (message, encoded.data());

        state.tx_ring.push_back (Frame::start);
        for (auto b : Frame::manufacturer)
            state.tx_ring.push_back (b);
        for (std::size_t i = 0; i < groups; ++i)
            state.tx_ring.push_back (encoded[i]);
        state.tx_ring.push_back (Frame::end);
        state.frameAppended (groups + Frame::overhead);
        return true;
    }

    /** Writes what the window allows. */
    void startTransfer() { machine.process_event (::fsm::events::transmit {}); }

    /** One write completion of the data characteristic, in the order the writes were made. */
    void writeCompleted (bool success)
    {
        if (success)
            machine.process_event (::fsm::events::tx_done { 1 });
        else
            machine.process_event (::fsm::events::unknown {});
    }

    /** Appends one notification and hands every completed frame's message to the receiver. */
    void receivePacket (gsl::span<const std::byte> bytes) { state.rx.receive (bytes); }

    /** Checks one whole frame (F0 ... F7), unpacks it and hands the message to the receiver; frames
        that are short, of another manufacturer, with bytes of 80 or above inside, or too long are dropped. */
    void handleSysExMessage (gsl::span<const std::byte> frame)
    {
        if (frame.size() < Frame::overhead)
        {
            state.log.add ("Ring frame too short dropped ({} bytes)", frame.size());
            return;
        }

        if (frame[0] != Frame::start || frame[frame.size() - 1] != Frame::end)
        {
            state.log.add ("Ring frame without its F0 and F7 delimiters dropped ({} bytes)", frame.size());
            return;
        }

        if (frame[1] != Frame::manufacturer[0] || frame[2] != Frame::manufacturer[1]
            || frame[3] != Frame::manufacturer[2])
        {
            state.log.add ("Ring frame from another manufacturer dropped ({} bytes)", frame.size());
            return;
        }

        const auto groups = frame.subspan (4, frame.size() - Frame::overhead);

        for (auto g : groups)
            if ((std::uint8_t) g >= 0x80)
            {
                state.log.add ("Ring frame with byte {:02X} between its delimiters dropped ({} bytes)", (unsigned) g,
                               frame.size());
                return;
            }

        if (groups.size() > FrameReceiver::maxGroups)
        {
            state.log.add ("Ring frame too long dropped ({} bytes; messages are at most {} bytes)", frame.size(),
                           FrameReceiver::maxMessage);
            return;
        }

        Frame::unpack (groups, packet.data());

        if (receiver)
            receiver ({ packet.data(), Frame::unpackedLength (groups.size()) });
    }

    State state;
    Machine machine;

private:
    FrameReceiver::Handler receiver;
    std::array<std::byte, FrameReceiver::maxMessage> packet {};
};
} // namespace Zerra
