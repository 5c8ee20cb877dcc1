#pragma once

#include "common/zerra/ButtonEventSet.h"

#include <juce_core/juce_core.h>

#include <gsl/span>

#include <cstdint>
#include <optional>

namespace Zerra
{
/** The ring's own settings (payload of message 0x71 and of the answer to 0x72): a 17-byte name field,
    the orientation byte, two f32 values, then seven button-event sets (for button commands 1..7),
    each a count byte and that many 8-byte events. At most 512 bytes. */
struct RingSettings
{
    static constexpr std::size_t nameFieldSize = 17;
    static constexpr std::size_t fixedSize = 26; // the bytes before the button sets
    static constexpr std::uint8_t right = 1;     // orientation; any other value is left

    juce::String name;
    std::uint8_t orientation = 0;
    float brightness = 0.4f;
    float second = 0.05f; // written as 0.05, not read
    ButtonConfig buttons {};
};

/** Writes the record; returns the bytes written. The name is cut to 16 bytes of UTF-8 at a character
    boundary, an empty name written as "Zerra". Button sets that do not fit are left out from the
    first that does not (logged); 0 when out cannot hold the fixed part. */
std::size_t writeRingSettings (const RingSettings& settings, gsl::span<std::byte> out);

/** Reads a settings record. Nothing for fewer than 26 bytes (logged). The sets are read in order
    while bytes remain; a set whose events are cut short is dropped with the rest of the record, events
    beyond a set's 12 places and bytes after the seventh set are left out (each logged). */
std::optional<RingSettings> readRingSettings (gsl::span<const std::byte> payload);
} // namespace Zerra

