#pragma once

#include <gsl/span>

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Zerra
{
/** The 4-byte header that starts every ring message, in both directions: 01, the message id, the
    payload length as u16 little-endian. Two record types share this layout and the one id byte:
    Zerra::Query (the application protocol) and Zerra::Api::Query (the ring's device interface); their
    ids do not overlap. */
inline constexpr std::size_t headerSize = 4;

/** The most payload bytes a message carries (the unpacked-message buffer of the frame receiver). */
inline constexpr std::size_t maxPayload = 512;

/** Byte 0 of every message the application sends. */
inline constexpr std::uint8_t headerVersion = 0x01;

/** Header of a message of the application protocol. */
struct Query
{
    enum Id : std::uint8_t
    {
        slots = 0x65,           // app → ring: action slots of the current preset; ring → app: slots received
        gyro_bias = 0x6a,       // request, and the answer of six f32
        recenter = 0x70,        // app → ring
        write_settings = 0x71,  // app → ring: settings record
        read_settings = 0x72,   // request, and the answer: settings record
        write_quintor = 0x75,   // app → ring: output-module record
        read_quintor = 0x76,    // request, and the answer: output-module record
        motion = 0x78,          // ring → app: eight slot/value pairs
        toggle_active = 0x79,   // ring → app
        next_preset = 0x7a,     // ring → app
        previous_preset = 0x7b, // ring → app
        num_presets = 0x7c,     // both: count of ring-stored presets
        preset_update = 0x7e    // both: ring-stored preset edit or fetch
    };

    std::uint8_t version = headerVersion;
    Id id {};
    std::uint16_t length = 0;
};

namespace Api
{
    /** Header of a message of the ring's device interface. */
    struct Query
    {
        enum Id : std::uint8_t
        {
            battery = 0x02,     // request, and the battery answer
            info = 0x03,        // request, and the 35-byte device information
            device_mode = 0x05, // one mode byte, both ways
            identify = 0x06     // app → ring
        };

        std::uint8_t version = headerVersion;
        Id id {};
        std::uint16_t length = 0;
    };
} // namespace Api

/** The working mode the application asks a ring for (payload of Api::Query 0x05). */
enum class DeviceMode : std::uint8_t
{
    standalone = 0x64, // sent when the connection closes: the ring runs its own presets
    application = 0x65 // the ring works with the application
};

/** One slot/value pair of a motion message (8 bytes: id, 3 padding bytes, f32 value). */
struct SimplePair
{
    unsigned char id = 0;
    float value = 0.0f;

    friend bool operator== (const SimplePair& a, const SimplePair& b) noexcept
    {
        return a.id == b.id && a.value == b.value;
    }
};

/** A firmware version {major, minor, patch}. */
struct Version
{
    std::uint8_t major = 0, minor = 0, patch = 0;
};

/** Writes a header into the first 4 bytes of out, which must hold them. */
void writeHeader (gsl::span<std::byte> out, std::uint8_t version, std::uint8_t id, std::uint16_t length) noexcept;

namespace Util
{
    /** Makes the vector exactly 4 bytes long (new bytes 0) and writes the header into it. */
    std::vector<std::byte>& pack (std::vector<std::byte>& message, const Api::Query& header);

    /** The same for a header of the application protocol. */
    std::vector<std::byte>& pack (std::vector<std::byte>& message, const Query& header);

    /** Copies the source bytes to the front of the destination, in order. A destination shorter than
        the source takes only what fits (logged); nothing is written past it. */
    void pack (gsl::span<std::byte> destination, gsl::span<const std::byte> source);
} // namespace Util
} // namespace Zerra
