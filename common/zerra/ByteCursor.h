#pragma once

#include <gsl/span>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace Zerra
{
/** Reads little-endian fields from a byte span front to back. Every read checks the remaining length
    first: a read that does not fit reads nothing, answers false and leaves the cursor failed, so a
    reader can chain reads and test once. Nothing is ever read past the span. */
class ByteReader
{
public:
    explicit ByteReader (gsl::span<const std::byte> bytesToRead) noexcept
        : bytes (bytesToRead)
    {
    }

    std::size_t remaining() const noexcept { return bytes.size() - position; }
    std::size_t offset() const noexcept { return position; }
    bool ok() const noexcept { return ! failed; }

    bool has (std::size_t count) const noexcept { return ! failed && remaining() >= count; }

    bool u8 (std::uint8_t& value) noexcept
    {
        if (! claim (1))
            return false;

        value = static_cast<std::uint8_t> (bytes[position - 1]);
        return true;
    }

    bool u16 (std::uint16_t& value) noexcept
    {
        if (! claim (2))
            return false;

        value = static_cast<std::uint16_t> (at (position - 2) | (at (position - 1) << 8));
        return true;
    }

    bool u32 (std::uint32_t& value) noexcept
    {
        if (! claim (4))
            return false;

        value = static_cast<std::uint32_t> (at (position - 4)) | (static_cast<std::uint32_t> (at (position - 3)) << 8)
                | (static_cast<std::uint32_t> (at (position - 2)) << 16)
                | (static_cast<std::uint32_t> (at (position - 1)) << 24);
        return true;
    }

    bool f32 (float& value) noexcept
    {
        std::uint32_t raw = 0;

        if (! u32 (raw))
            return false;

        std::memcpy (&value, &raw, sizeof (value));
        return true;
    }

    /** A byte read as a bool through its lowest bit. */
    bool flag (bool& value) noexcept
    {
        std::uint8_t raw = 0;

        if (! u8 (raw))
            return false;

        value = (raw & 1) != 0;
        return true;
    }

    bool raw (void* destination, std::size_t count) noexcept
    {
        if (! claim (count))
            return false;

        if (count > 0)
            std::memcpy (destination, bytes.data() + position - count, count);

        return true;
    }

    bool skip (std::size_t count) noexcept { return claim (count); }

    /** The bytes not read yet. */
    gsl::span<const std::byte> rest() const noexcept { return bytes.subspan (position); }

private:
    bool claim (std::size_t count) noexcept
    {
        if (failed || remaining() < count)
        {
            failed = true;
            return false;
        }

        position += count;
        return true;
    }

    unsigned at (std::size_t index) const noexcept { return static_cast<unsigned> (bytes[index]); }

    gsl::span<const std::byte> bytes;
    std::size_t position = 0;
    bool failed = false;
};

/** Writes little-endian fields into a byte span front to back. A write that does not fit writes
    nothing and leaves the writer failed; nothing is ever written past the span. */
class ByteWriter
{
public:
    explicit ByteWriter (gsl::span<std::byte> destination) noexcept
        : bytes (destination)
    {
    }

    std::size_t written() const noexcept { return position; }
    std::size_t remaining() const noexcept { return bytes.size() - position; }
    bool ok() const noexcept { return ! failed; }

    bool u8 (std::uint8_t value) noexcept
    {
        if (! claim (1))
            return false;

        bytes[position - 1] = static_cast<std::byte> (value);
        return true;
    }

    bool u16 (std::uint16_t value) noexcept
    {
        if (! claim (2))
            return false;

        bytes[position - 2] = static_cast<std::byte> (value & 0xff);
        bytes[position - 1] = static_cast<std::byte> (value >> 8);
        return true;
    }

    bool u32 (std::uint32_t value) noexcept
    {
        if (! claim (4))
            return false;

        for (std::size_t i = 0; i < 4; ++i)
            bytes[position - 4 + i] = static_cast<std::byte> ((value >> (8 * i)) & 0xff);

        return true;
    }

    bool f32 (float value) noexcept
    {
        std::uint32_t raw = 0;
        std::memcpy (&raw, &value, sizeof (raw));
        return u32 (raw);
    }

    bool flag (bool value) noexcept { return u8 (value ? 1 : 0); }

    bool raw (const void* source, std::size_t count) noexcept
    {
        if (! claim (count))
            return false;

        if (count > 0)
            std::memcpy (bytes.data() + position - count, source, count);

        return true;
    }

    /** The part of the destination not written yet. */
    gsl::span<std::byte> rest() const noexcept { return bytes.subspan (position); }

private:
    bool claim (std::size_t count) noexcept
    {
        if (failed || remaining() < count)
        {
            failed = true;
            return false;
        }

        position += count;
        return true;
    }

    gsl::span<std::byte> bytes;
    std::size_t position = 0;
    bool failed = false;
};
} // namespace Zerra
