#pragma once

#include "common/zerra/Query.h"

#include <gsl/span>

#include <array>
#include <cstddef>
#include <cstdint>

namespace fsm
{
namespace events
{
    /** A message received from a ring, as the state machines see it: the 4 header bytes (byte 1 is the
        message id) and a view of the payload. The view is valid only while the event is processed; a
        guard or action that needs the bytes later copies them. */
    struct response
    {
        std::array<std::byte, Zerra::headerSize> header {};
        gsl::span<const std::byte> payload;

        std::uint8_t id() const noexcept { return static_cast<std::uint8_t> (header[1]); }
    };
} // namespace events

/** Guard: a response with the given message id. The header's first byte and length are not examined. */
struct is_response_guard
{
    std::uint8_t id = 0;

    bool operator() (const events::response& event) const noexcept { return event.id() == id; }
};

inline is_response_guard is_response (Zerra::Query::Id id) noexcept { return { static_cast<std::uint8_t> (id) }; }
inline is_response_guard is_response (Zerra::Api::Query::Id id) noexcept { return { static_cast<std::uint8_t> (id) }; }

/** Guard: a response whose first payload byte is the mode; an empty payload does not match. */
struct is_device_mode_guard
{
    Zerra::DeviceMode mode {};

    bool operator() (const events::response& event) const noexcept
    {
        return ! event.payload.empty()
               && static_cast<std::uint8_t> (event.payload[0]) == static_cast<std::uint8_t> (mode);
    }
};

inline is_device_mode_guard is_device_mode (Zerra::DeviceMode mode) noexcept { return { mode }; }
} // namespace fsm
