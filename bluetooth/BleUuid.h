#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>

/** Conversions between uuid texts of the adapter tree and juce::Uuid. */
namespace BleUuid
{
/** The uuid of a text: its hexadecimal digits in order, two to a byte, every other character skipped;
    bytes without digits are zero. A text of exactly four hexadecimal digits is a 16-bit Bluetooth uuid
    and is expanded with the Bluetooth base uuid. */
juce::Uuid parse (juce::StringRef text);

/** The 16 bytes of a uuid text: its hexadecimal digits in order, two to a byte; every other
    character (dashes, braces) is skipped, letter case does not matter and missing digits are zero. */
std::array<std::uint8_t, 16> bytesOf (juce::StringRef text) noexcept;

/** The 16-bit Bluetooth uuid expanded with the base uuid (0000xxxx-0000-1000-8000-00805f9b34fb). */
juce::Uuid fromShort (std::uint16_t shortUuid);

/** The tree's text of a uuid: 36 lower-case characters with dashes. */
inline juce::String toText (const juce::Uuid& uuid) { return uuid.toDashedString(); }
} // namespace BleUuid
