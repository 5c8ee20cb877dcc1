#pragma once

#include "common/zerra/ActionSlot.h"

#include <array>
#include <cstddef>
#include <cstdint>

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
} // namespace Zerra
