#pragma once

#include "common/zerra/BluetoothBridge.h"
#include "common/zerra/Messages.h"
#include "platform/Logging.h"

#include <gsl/span>

/** Sending ring messages through a connection's ring-data bridge. Each form builds one message (in a
    fixed buffer, no allocation), hands it to the bridge and answers true when the bridge queued it,
    false when the transmit ring had no room (the message is then dropped; nothing is logged). The
    header's length field is written from the payload actually sent; a header that claimed another
    length is logged. Message thread only, like the bridge. */
namespace fsm
{
namespace detail
{
    inline void checkClaimedLength (std::uint8_t id, std::uint16_t claimed, std::size_t actual)
    {
        if (claimed != actual)
            Logging::logMessage ("Message {:#04x} sent with payload length {}, not the {} its header gave", id, actual,
                                 claimed);
    }

    template <class Transport>
    bool transmit (BluetoothBridge<Transport>& bridge, const Zerra::OutgoingMessage& message)
    {
        return ! message.empty() && bridge.encodeAndTransmit (message.bytes());
    }
} // namespace detail

/** Sends a built message. */
template <class Transport>
bool send_message (BluetoothBridge<Transport>& bridge, const Zerra::OutgoingMessage& message)
{
    return detail::transmit (bridge, message);
}

/** The header alone. */
template <class Transport>
bool send_query (BluetoothBridge<Transport>& bridge, const Zerra::Query& header)
{
    detail::checkClaimedLength (header.id, header.length, 0);
    return detail::transmit (bridge, Zerra::Messages::request (header.id));
}

template <class Transport>
bool send_query (BluetoothBridge<Transport>& bridge, const Zerra::Api::Query& header)
{
    detail::checkClaimedLength (header.id, header.length, 0);
    return detail::transmit (bridge, Zerra::Messages::request (header.id));
}

/** The header, then the mode byte. */
template <class Transport>
bool send_query (BluetoothBridge<Transport>& bridge, const Zerra::Api::Query& header, const Zerra::DeviceMode& mode)
{
    detail::checkClaimedLength (header.id, header.length, 1);
    return detail::transmit (
        bridge, Zerra::Messages::withPayload (
                    header.id, gsl::span<const std::byte> (reinterpret_cast<const std::byte*> (&mode), 1)));
}

/** The header, then the payload (at most 512 bytes; a longer payload is not sent, logged). */
template <class Transport>
bool send_query (BluetoothBridge<Transport>& bridge, const Zerra::Query& header, gsl::span<const std::byte> payload)
{
    detail::checkClaimedLength (header.id, header.length, payload.size());
    return detail::transmit (bridge, Zerra::Messages::withPayload (header.id, payload));
}
} // namespace fsm
