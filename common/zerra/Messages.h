#pragma once

#include "common/zerra/ActionSlot.h"
#include "common/zerra/Query.h"
#include "common/zerra/RingPreset.h"
#include "common/zerra/RingSettings.h"
#include "common/zerra/StaticVector.h"

#include <juce_core/juce_core.h>

#include <gsl/span>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace Zerra
{
/** One message built for sending: the header and its payload in a fixed buffer (no allocation).
    A message that could not be built is empty (size 0). */
class OutgoingMessage
{
public:
    static constexpr std::size_t capacity = headerSize + maxPayload;

    gsl::span<const std::byte> bytes() const noexcept { return { buffer.data(), length }; }
    std::size_t size() const noexcept { return length; }
    bool empty() const noexcept { return length == 0; }

    /** Builds the message: writePayload gets the payload space (512 bytes) and returns the bytes it
        wrote; the header is written with that length. */
    template <class Writer>
    static OutgoingMessage build (std::uint8_t id, Writer&& writePayload)
    {
        OutgoingMessage message;
        const auto payloadLength = writePayload (gsl::span<std::byte> (message.buffer.data() + headerSize, maxPayload));
        writeHeader (message.buffer, headerVersion, id, static_cast<std::uint16_t> (payloadLength));
        message.length = headerSize + payloadLength;
        return message;
    }

private:
    std::array<std::byte, capacity> buffer {};
    std::size_t length = 0;
};

/** The 22 header bytes of a slot push (message 0x65); the packed slots follow. */
struct SlotPushHeader
{
    static constexpr std::size_t size = 22;

    std::uint8_t preset_number = 0; // one more than the selected preset's position in the bank
    bool active = false;            // the ring node's `active`
    bool accumulative_movements = false;
    std::uint8_t midi_channel = 0;
    OptionalByte midi_bank_msb;
    OptionalByte midi_bank_lsb;
    OptionalByte midi_program;
    std::array<float, 3> tap_settings { 0.08f, 0.7f, 0.05f };
};

/** The fields of the device information answer (Api::Query 0x03, 35 bytes). */
struct DeviceInfo
{
    static constexpr std::size_t size = 35;

    Version firmware;
    std::array<std::uint8_t, 6> mac {};
    juce::String serialNumber; // "(invalid)" when the ring marks the field invalid
    bool serialValid = false;

    juce::String firmwareText() const; // "v1.7.2"
    juce::String macText() const;      // "AA:BB:CC:DD:EE:FF"
};

using MotionPairs = StaticVector<SimplePair, 8>;

/** A motion payload read into its eight pairs. */
struct Motion
{
    MotionPairs pairs;
    std::size_t partialBytes = 0; // bytes of an incomplete last pair, left out
    std::size_t extraBytes = 0;   // bytes past the eighth pair, left out
    int nonFinite = 0;            // pairs whose value was not a finite number, left out
};

namespace Messages
{
    /** A message of the header alone. */
    OutgoingMessage request (Query::Id id);
    OutgoingMessage request (Api::Query::Id id);

    /** Api::Query 0x05 with the mode byte. */
    OutgoingMessage deviceMode (DeviceMode mode);

    /** A message with the given payload; empty when the payload is longer than 512 bytes (logged). */
    OutgoingMessage withPayload (std::uint8_t id, gsl::span<const std::byte> payload);

    /** Message 0x65: the slot push header, then the eight slots packed. */
    OutgoingMessage slotPush (const SlotPushHeader& header, const action::Slots& slots);

    /** Message 0x71: the ring settings record. */
    OutgoingMessage settings (const RingSettings& record);

    /** Message 0x75: the output-module record in its wire form. */
    OutgoingMessage quintor (const Zerra::quintor& record);

    /** Message 0x7e: the three update bytes, then, when a record is given, the stored preset (40 header
        bytes and the packed slots). */
    OutgoingMessage presetUpdate (const PresetUpdate& update, const action::Standalone* record = nullptr);

    //==============================================================================
    // Readers of the answers. Each checks the length before it reads: an answer too short for what it
    // carries gives nothing (logged), and nothing is read past the payload.

    std::optional<DeviceInfo> readDeviceInfo (gsl::span<const std::byte> payload);

    /** The f32 at bytes 4..7 of a battery answer of at least 9 bytes; nothing for a shorter answer or a
        level that is not a finite number. */
    std::optional<float> readBatteryLevel (gsl::span<const std::byte> payload);

    /** The six f32 of a gyro-bias answer (24 bytes). */
    std::optional<std::array<float, 6>> readGyroBias (gsl::span<const std::byte> payload);

    /** The device mode byte of an answer to 0x05. */
    std::optional<std::uint8_t> readDeviceMode (gsl::span<const std::byte> payload);

    /** The number of ring-stored presets (byte 0 of the answer to 0x7c). */
    std::optional<std::uint8_t> readPresetCount (gsl::span<const std::byte> payload);

    /** The three update bytes that open a 0x7e answer. */
    std::optional<PresetUpdate> readPresetUpdate (gsl::span<const std::byte> payload);

    /** A fetch answer: the update bytes, then the stored preset (at least 3 + 40 bytes). */
    std::optional<std::pair<PresetUpdate, action::Standalone>> readFetchedPreset (gsl::span<const std::byte> payload);

    /** The eight pairs of a motion payload (64 bytes). Whole pairs are read; pairs the payload does not
        hold whole, and pairs whose value is not finite, stay {0, 0.0}; bytes past the eighth pair are
        left out. Logging is the caller's. */
    Motion readMotion (gsl::span<const std::byte> payload) noexcept;
} // namespace Messages
} // namespace Zerra

