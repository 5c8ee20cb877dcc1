#pragma once

#include "common/zerra/ActionSlot.h"

#include <gsl/span>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace Zerra
{
/** An optional byte of a ring record: the value, then 1 when present or 0 when absent (value 0). */
struct OptionalByte
{
    std::uint8_t value = 0;
    std::uint8_t present = 0;
};

namespace action
{
    /** A preset stored in the ring: a 40-byte header and eight action slots (520 bytes in memory; on the
    wire the slots follow the header in their packed form). */
    struct Standalone
    {
        char name[17] {};           // at most 16 bytes of UTF-8 text, ended by a NUL byte; the rest 0
        bool reserved_flag = false; // written as 0, never read
        std::uint8_t reserved = 0;  // written as 0, never read
        bool accumulative_movements = false;
        bool active_by_default = false;
        std::uint8_t midi_channel = 0;
        OptionalByte midi_bank_msb;
        OptionalByte midi_bank_lsb;
        OptionalByte midi_program;
        std::array<float, 3> tap_settings {}; // element 1 is the tap threshold; 0 and 2 are written as 0.08 and 0.05
        Slots slots {};
    };

    static_assert (offsetof (Standalone, tap_settings) == 28);
    static_assert (offsetof (Standalone, slots) == 40);
    static_assert (sizeof (Standalone) == 520);
} // namespace action

/** The configuration of the output module a ring drives: a 16-byte header and eight action slots.
    On the wire the padding byte at offset 3 is left out (15 header bytes). */
struct quintor
{
    std::uint8_t reserved = 0; // written as 0, never read
    bool accumulative_movements = false;
    bool active_by_default = false;
    std::uint8_t padding = 0;
    std::array<float, 3> tap_settings {};
    action::Slots slots {};
};

static_assert (offsetof (quintor, tap_settings) == 4);
static_assert (offsetof (quintor, slots) == 16);

/** One edit or read of the ring's bank of stored presets (3 bytes on the wire). */
struct PresetUpdate
{
    enum Type : std::uint8_t
    {
        add = 0,
        update = 1,
        remove = 2,
        clear = 3,
        move = 4,
        fetch = 5
    };

    std::uint8_t type = 0;
    std::uint8_t index = 0; // position in the ring's bank; for a move the old position
    std::uint8_t to = 0;    // for a move the new position, else 0

    static constexpr std::size_t wireSize = 3;

    friend constexpr bool operator== (const PresetUpdate& a, const PresetUpdate& b) noexcept
    {
        return a.type == b.type && a.index == b.index && a.to == b.to;
    }

    friend constexpr bool operator!= (const PresetUpdate& a, const PresetUpdate& b) noexcept { return ! (a == b); }
};

/** The tap threshold of a ring record (element 1 of tap_settings) for a sensitivity 0..1 of the tree,
    and back: 0 gives 0.7, 1 gives 0.05, linear in between. */
float tapThresholdFromSensitivity (float sensitivity) noexcept;
float tapSensitivityFromThreshold (float threshold) noexcept;

namespace action
{
    /** Bytes of a stored preset's header on the wire; the packed slots follow. */
    inline constexpr std::size_t standaloneHeaderSize = 40;

    /** The most bytes a stored preset takes on the wire. */
    inline constexpr std::size_t maxStandaloneWireSize = standaloneHeaderSize + maxPackedSlots;

    /** Writes the 40 header bytes as they are held, then the packed slots. Returns the bytes written;
        0 (nothing written) when out is shorter than the header; slots that do not fit are left out
        (logged). */
    std::size_t writeStandalone (const Standalone& preset, gsl::span<std::byte> out);

    /** Reads a stored preset: the 40 header bytes (bool bytes through their lowest bit), then packed
        slots until the bytes end (cut short as unpack_slots cuts). Nothing when fewer than 40 bytes
        are given (logged). */
    std::optional<Standalone> readStandalone (gsl::span<const std::byte> bytes);
} // namespace action

/** Bytes of the output-module header on the wire (the padding byte is not sent). */
inline constexpr std::size_t quintorHeaderSize = 15;
inline constexpr std::size_t maxQuintorWireSize = quintorHeaderSize + action::maxPackedSlots;

/** Writes the 15 header bytes and the packed slots; returns the bytes written, 0 when out cannot hold
    the header. */
std::size_t writeQuintor (const quintor& record, gsl::span<std::byte> out);

/** Reads an output-module record; nothing for fewer than 15 bytes (logged). */
std::optional<quintor> readQuintor (gsl::span<const std::byte> bytes);
} // namespace Zerra
