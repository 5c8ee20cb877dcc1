#pragma once

#include "common/zerra/ActionSlot.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace Zerra
{
/** Data bytes that follow a status byte: 1 for Cn, Dn, F1 and F3; 2 for the other channel statuses
    and F2; none for the other system statuses. */
constexpr std::size_t midiDataBytes (std::uint8_t status) noexcept
{
    if (status < 0xf0)
    {
        const auto kind = status & 0xf0;
        return kind == 0xc0 || kind == 0xd0 ? 1 : 2;
    }

    return status == 0xf2 ? 2 : (status == 0xf1 || status == 0xf3) ? 1 : 0;
}

/** Bytes of a short message on the wire: its status and the data bytes the status uses. Data bytes
    a status does not use carry no meaning: decoding sets them to 0, encoding never sends them. */
constexpr std::size_t midiLength (const MidiMessage& message) noexcept { return 1 + midiDataBytes (message.status); }

/** The body of one system-exclusive message (the bytes between F0 and F7): its manufacturer id and
    at most 64 data bytes. */
struct MidiSysExMessage
{
    static constexpr std::size_t capacity = 64;

    enum class IdKind : std::uint8_t
    {
        none,
        oneByte,
        twoBytes // written 00, high, low
    };

    std::array<std::uint8_t, capacity> data {};
    std::size_t size = 0;
    float time = 0.0f;
    IdKind idKind = IdKind::none;
    std::uint16_t id = 0;

    std::size_t idLength() const noexcept { return idKind == IdKind::none ? 0 : idKind == IdKind::oneByte ? 1 : 3; }

    /** Splits a body into id and data. A first byte other than 00 is a one-byte id; 00 followed by
        at least two bytes is a two-byte id; a shorter body starting with 00, or an empty one, has no
        id and is kept whole as data. False when the data do not fit. */
    bool setBody (const std::uint8_t* body, std::size_t length) noexcept
    {
        std::size_t skip = 0;
        idKind = IdKind::none;
        id = 0;

        if (length >= 1 && body[0] != 0)
        {
            idKind = IdKind::oneByte;
            id = body[0];
            skip = 1;
        }
        else if (length >= 3)
        {
            idKind = IdKind::twoBytes;
            id = (std::uint16_t) ((body[1] << 8) | body[2]);
            skip = 3;
        }

        if (length - skip > capacity)
            return false;

        size = length - skip;
        for (std::size_t i = 0; i < size; ++i)
            data[i] = body[skip + i];
        return true;
    }

    /** Writes the id bytes (none, one, or 00 high low) into out; returns how many. */
    std::size_t writeId (std::uint8_t* out) const noexcept
    {
        switch (idKind)
        {
            case IdKind::none:
                return 0;
            case IdKind::oneByte:
                out[0] = (std::uint8_t) id;
                return 1;
            case IdKind::twoBytes:
                out[0] = 0;
                out[1] = (std::uint8_t) (id >> 8);
                out[2] = (std::uint8_t) (id & 0xff);
                return 3;
        }
        return 0;
    }
};
} // namespace Zerra
