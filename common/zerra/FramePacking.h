#pragma once

#include <gsl/span>

#include <cstddef>

/** The ring's frame format: F0, the manufacturer bytes 00 21 40, the message packed into 7-bit
    groups (a big-endian bit stream cut every 7 bits, the last group padded with zero bits), F7. */
namespace Zerra::Frame
{
constexpr std::byte start { 0xf0 };
constexpr std::byte end { 0xf7 };
constexpr std::byte manufacturer[] { std::byte { 0x00 }, std::byte { 0x21 }, std::byte { 0x40 } };

/** Bytes a frame adds around its groups: F0, three manufacturer bytes, F7. */
constexpr std::size_t overhead = 5;

/** Number of groups sent for a message of the given length: the single-precision product of the
    length and 8/7, rounded up. For a few multiples of 7 (21, 42, 49, ...) the product lands just
    above the integer, and one all-zero group more is sent; receivers decode it to nothing. */
std::size_t groupCount (std::size_t messageLength) noexcept;

/** Number of message bytes that G groups carry: floor(7G/8). */
constexpr std::size_t unpackedLength (std::size_t groups) noexcept { return groups * 7 / 8; }

/** Packs the message into groupCount(message.size()) groups at out. */
void pack (gsl::span<const std::byte> message, std::byte* out) noexcept;

/** Unpacks the groups (each below 80) into unpackedLength(groups.size()) bytes at out. */
void unpack (gsl::span<const std::byte> groups, std::byte* out) noexcept;
} // namespace Zerra::Frame
