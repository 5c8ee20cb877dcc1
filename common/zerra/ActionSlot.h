#pragma once

#include "common/zerra/ButtonEvent.h"
#include "common/zerra/CurvePoints.h"

#include <gsl/span>

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <variant>

namespace Zerra
{
/** Curve shape of a movement (a MAPPING's `curve_type`). */
enum class CurveType : std::uint8_t
{
    line = 1,
    cubic = 2,
    quadratic = 3
};

/** The extra MIDI message of an action slot, 8 bytes: status, two data bytes, a padding byte and a
    time, which is 0 in a slot. The zero message means "no extra message". */
struct MidiMessage
{
    std::uint8_t status = 0;
    std::uint8_t data1 = 0;
    std::uint8_t data2 = 0;
    std::uint8_t padding = 0;
    float time = 0.0f;

    /** The message of a packed extra-MIDI value (b0 | b1 << 8 | b2 << 16, as Util::decodeAuxMidi gives
        it), with time 0. */
    static constexpr MidiMessage fromPacked (std::uint32_t packed) noexcept
    {
        MidiMessage message;
        message.status = static_cast<std::uint8_t> (packed & 0xff);
        message.data1 = static_cast<std::uint8_t> ((packed >> 8) & 0xff);
        message.data2 = static_cast<std::uint8_t> ((packed >> 16) & 0xff);
        return message;
    }

    friend constexpr bool operator== (const MidiMessage& a, const MidiMessage& b) noexcept
    {
        return a.status == b.status && a.data1 == b.data1 && a.data2 == b.data2 && a.time == b.time;
    }
};

namespace action
{
    /** Movement axis codes of a movement slot. */
    namespace Axis
    {
        inline constexpr std::uint8_t roll = 0;
        inline constexpr std::uint8_t tilt = 1;
        inline constexpr std::uint8_t pan = 2;
    } // namespace Axis

    /** An empty slot: packs to nothing. */
    struct none
    {
        friend constexpr bool operator== (const none&, const none&) noexcept { return true; }
    };

    /** A tilt, pan or roll movement, 52 bytes; in a slot it is paired with the current angle. */
    struct movement
    {
        std::uint8_t id = 0;
        std::uint8_t axis = 0;
        std::uint8_t padding[2] {};
        float center_value = 0.0f;
        Curve::Points points;
        std::uint8_t curve_type = 0;
        std::uint8_t padding2[3] {};
        MidiMessage aux_midi;

        friend constexpr bool operator== (const movement& a, const movement& b) noexcept
        {
            return a.id == b.id && a.axis == b.axis && a.center_value == b.center_value && a.points == b.points
                   && a.curve_type == b.curve_type && a.aux_midi == b.aux_midi;
        }
    };

    /** A vibrato, 48 bytes. */
    struct vibrato
    {
        std::uint8_t id = 0;
        std::uint8_t padding[3] {};
        float threshold = 0.0f;
        Curve::Points points;
        MidiMessage aux_midi;

        friend constexpr bool operator== (const vibrato& a, const vibrato& b) noexcept
        {
            return a.id == b.id && a.threshold == b.threshold && a.points == b.points && a.aux_midi == b.aux_midi;
        }
    };

    /** A tap, 12 bytes. */
    struct tap
    {
        std::uint8_t id = 0;
        std::uint8_t tap_velocity_output_id = 0;
        std::uint8_t has_tap_velocity_output_id = 0;
        std::uint8_t padding = 0;
        MidiMessage aux_midi;

        friend constexpr bool operator== (const tap& a, const tap& b) noexcept
        {
            return a.id == b.id && a.tap_velocity_output_id == b.tap_velocity_output_id
                   && a.has_tap_velocity_output_id == b.has_tap_velocity_output_id && a.aux_midi == b.aux_midi;
        }
    };

    /** A click, 20 bytes. */
    struct click
    {
        std::uint8_t id = 0;
        std::uint8_t click_type = 0;
        std::uint8_t padding[2] {};
        ButtonEvent button_event;
        MidiMessage aux_midi;

        friend constexpr bool operator== (const click& a, const click& b) noexcept
        {
            return a.id == b.id && a.click_type == b.click_type && a.button_event == b.button_event
                   && a.aux_midi == b.aux_midi;
        }
    };

    static_assert (sizeof (MidiMessage) == 8);
    static_assert (sizeof (movement) == 52 && sizeof (std::pair<movement, float>) == 56);
    static_assert (sizeof (vibrato) == 48);
    static_assert (sizeof (tap) == 12);
    static_assert (sizeof (click) == 20);

    /** One action slot: a tagged union whose alternative index is also the type byte of the packed form
    (0 none, 1 movement with its current angle, 2 vibrato, 3 tap, 4 click). Byte 0 of every
    alternative is the slot id. A default-constructed slot is none. */
    using Slot = std::variant<none, std::pair<movement, float>, vibrato, tap, click>;

    static_assert (sizeof (Slot) == 60, "56 bytes of action and the kind index");

    /** A ring preset always has eight slots. */
    inline constexpr std::size_t numSlots = 8;
    using Slots = std::array<Slot, numSlots>;

    /** Bytes a packed slot of each type takes after its type byte (index = type byte). */
    inline constexpr std::array<std::size_t, 5> packedBodySize { 0, 56, 48, 12, 20 };

    /** The most bytes eight packed slots take: eight movements. */
    inline constexpr std::size_t maxPackedSlots = numSlots * (1 + 56);

    /** The slot's id (byte 0 of its action); 0 for none. */
    std::uint8_t slotId (const Slot& slot) noexcept;

    /** Bytes the slot takes packed: 0 for none, else its type byte and its body. */
    std::size_t packedSize (const Slot& slot) noexcept;

    /** Packs the slots in order into the front of out: for each slot its type byte and its fields,
        little-endian with the padding bytes as held; none slots write nothing. Returns the part of out
        not written. A slot that does not fit into what is left is not written, nor is any slot after
        it (logged): nothing is written past out. */
    gsl::span<std::byte> pack_slots (gsl::span<const Slot> slots, gsl::span<std::byte> out);

    /** What unpacking found. */
    struct Unpacked
    {
        Slots slots {};
        std::size_t count = 0;    // slots filled from the front
        std::size_t consumed = 0; // bytes read
        bool complete = true;     // false when the bytes held something that is not a whole slot
    };

    /** Reads packed slots until the bytes are used up, filling the slots from index 0. Reading stops,
        with a log line and the slots read so far kept, at a type byte outside 1..4, at a slot whose
        body is cut short, and at a ninth slot. */
    Unpacked unpack_slots_checked (gsl::span<const std::byte> bytes);

    /** The slots of unpack_slots_checked; slots not filled stay none. */
    Slots unpack_slots (gsl::span<const std::byte> bytes);
} // namespace action
} // namespace Zerra
