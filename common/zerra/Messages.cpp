#include "common/zerra/Messages.h"

#include "common/zerra/ByteCursor.h"
#include "platform/Logging.h"

#include <cmath>
#include <cstring>

namespace Zerra
{
void writeHeader (gsl::span<std::byte> out, std::uint8_t version, std::uint8_t id, std::uint16_t length) noexcept
{
    ByteWriter w (out);
    w.u8 (version);
    w.u8 (id);
    w.u16 (length);
}

namespace Util
{
    namespace
    {
        std::vector<std::byte>& packHeader (std::vector<std::byte>& message, std::uint8_t version, std::uint8_t id,
                                            std::uint16_t length)
        {
            message.assign (headerSize, std::byte {});
            writeHeader (message, version, id, length);
            return message;
        }
    } // namespace

    std::vector<std::byte>& pack (std::vector<std::byte>& message, const Api::Query& header)
    {
        return packHeader (message, header.version, header.id, header.length);
    }

    std::vector<std::byte>& pack (std::vector<std::byte>& message, const Query& header)
    {
        return packHeader (message, header.version, header.id, header.length);
    }

    void pack (gsl::span<std::byte> destination, gsl::span<const std::byte> source)
    {
        auto count = source.size();

        if (destination.size() < count)
        {
            Logging::logMessage ("Message bytes cut to {} of {}", destination.size(), count);
            count = destination.size();
        }

        if (count > 0)
            std::memcpy (destination.data(), source.data(), count);
    }
} // namespace Util

juce::String DeviceInfo::firmwareText() const
{
    return juce::String (fmt::format ("v{}.{}.{}", firmware.major, firmware.minor, firmware.patch));
}

juce::String DeviceInfo::macText() const
{
    return juce::String (
        fmt::format ("{:02X}:{:02X}:{:02X}:{:02X}:{:02X}:{:02X}", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]));
}

namespace Messages
{
    namespace
    {
        bool longEnough (gsl::span<const std::byte> payload, std::size_t needed, const char* what)
        {
            if (payload.size() >= needed)
                return true;

            Logging::logMessage ("{} of {} bytes dropped: it takes {}", juce::String (what), payload.size(), needed);
            return false;
        }

        void writeOptional (ByteWriter& w, const OptionalByte& b)
        {
            w.u8 (b.value);
            w.u8 (b.present);
        }
    } // namespace

    OutgoingMessage request (Query::Id id)
    {
        return OutgoingMessage::build (id, [] (gsl::span<std::byte>) { return std::size_t { 0 }; });
    }

    OutgoingMessage request (Api::Query::Id id)
    {
        return OutgoingMessage::build (id, [] (gsl::span<std::byte>) { return std::size_t { 0 }; });
    }

    OutgoingMessage deviceMode (DeviceMode mode)
    {
        return OutgoingMessage::build (Api::Query::device_mode,
                                       [mode] (gsl::span<std::byte> out)
                                       {
                                           out[0] = static_cast<std::byte> (mode);
                                           return std::size_t { 1 };
                                       });
    }

    OutgoingMessage withPayload (std::uint8_t id, gsl::span<const std::byte> payload)
    {
        if (payload.size() > maxPayload)
        {
            Logging::logMessage ("Message {:#04x} not sent: {} payload bytes, at most {} fit", id, payload.size(),
                                 maxPayload);
            return {};
        }

        return OutgoingMessage::build (id,
                                       [payload] (gsl::span<std::byte> out)
                                       {
                                           Zerra::Util::pack (out, payload);
                                           return payload.size();
                                       });
    }

    OutgoingMessage slotPush (const SlotPushHeader& header, const action::Slots& slots)
    {
        return OutgoingMessage::build (Query::slots,
                                       [&] (gsl::span<std::byte> out)
                                       {
                                           ByteWriter w (out);
                                           w.u8 (header.preset_number);
                                           w.flag (header.active);
                                           w.flag (header.accumulative_movements);
                                           w.u8 (header.midi_channel);
                                           writeOptional (w, header.midi_bank_msb);
                                           writeOptional (w, header.midi_bank_lsb);
                                           writeOptional (w, header.midi_program);

                                           for (auto value : header.tap_settings)
                                               w.f32 (value);

                                           const auto rest = action::pack_slots (slots, w.rest());
                                           return out.size() - rest.size();
                                       });
    }

    OutgoingMessage settings (const RingSettings& record)
    {
        return OutgoingMessage::build (Query::write_settings,
                                       [&] (gsl::span<std::byte> out) { return writeRingSettings (record, out); });
    }

    OutgoingMessage quintor (const Zerra::quintor& record)
    {
        return OutgoingMessage::build (Query::write_quintor,
                                       [&] (gsl::span<std::byte> out) { return writeQuintor (record, out); });
    }

    OutgoingMessage presetUpdate (const PresetUpdate& update, const action::Standalone* record)
    {
        return OutgoingMessage::build (Query::preset_update,
                                       [&] (gsl::span<std::byte> out)
                                       {
                                           ByteWriter w (out);
                                           w.u8 (update.type);
                                           w.u8 (update.index);
                                           w.u8 (update.to);

                                           if (record == nullptr)
                                               return w.written();

                                           return w.written() + action::writeStandalone (*record, w.rest());
                                       });
    }

    std::optional<DeviceInfo> readDeviceInfo (gsl::span<const std::byte> payload)
    {
        if (! longEnough (payload, DeviceInfo::size, "Device information"))
            return std::nullopt;

        DeviceInfo info;
        ByteReader r (payload);
        r.u8 (info.firmware.major);
        r.u8 (info.firmware.minor);
        r.u8 (info.firmware.patch);
        r.skip (9);
        r.raw (info.mac.data(), info.mac.size());

        // The serial number: 17 bytes of text ended by a zero byte, each byte one 8-bit character. A
        // second byte of FF marks the field invalid; a field without a zero byte ends with the field.
        constexpr std::size_t serialField = 17;
        std::array<std::uint8_t, serialField> serial {};
        r.raw (serial.data(), serial.size());
        info.serialValid = serial[1] != 0xff;

        if (! info.serialValid)
        {
            info.serialNumber = "(invalid)";
            return info;
        }

        std::size_t length = 0;
        while (length < serialField && serial[length] != 0)
            ++length;

        if (length == serialField)
            Logging::logMessage ("Serial number without an end in its {} bytes, read to the end of the field",
                                 serialField);

        for (std::size_t i = 0; i < length; ++i)
            info.serialNumber += juce::String::charToString (static_cast<juce::juce_wchar> (serial[i]));

        return info;
    }

    std::optional<float> readBatteryLevel (gsl::span<const std::byte> payload)
    {
        if (! longEnough (payload, 9, "Battery answer"))
            return std::nullopt;

        ByteReader r (payload);
        float level = 0.0f;
        r.skip (4);
        r.f32 (level);

        if (! std::isfinite (level))
        {
            Logging::logMessage ("Battery answer with a level that is not a number dropped");
            return std::nullopt;
        }

        return level;
    }

    std::optional<std::array<float, 6>> readGyroBias (gsl::span<const std::byte> payload)
    {
        if (! longEnough (payload, 24, "Gyro bias answer"))
            return std::nullopt;

        std::array<float, 6> bias {};
        ByteReader r (payload);

        for (auto& value : bias)
            r.f32 (value);

        return bias;
    }

    std::optional<std::uint8_t> readDeviceMode (gsl::span<const std::byte> payload)
    {
        if (! longEnough (payload, 1, "Device mode answer"))
            return std::nullopt;

        return static_cast<std::uint8_t> (payload[0]);
    }

    std::optional<std::uint8_t> readPresetCount (gsl::span<const std::byte> payload)
    {
        if (! longEnough (payload, 1, "Stored preset count"))
            return std::nullopt;

        return static_cast<std::uint8_t> (payload[0]);
    }

    std::optional<PresetUpdate> readPresetUpdate (gsl::span<const std::byte> payload)
    {
        if (! longEnough (payload, PresetUpdate::wireSize, "Stored preset answer"))
            return std::nullopt;

        return PresetUpdate { static_cast<std::uint8_t> (payload[0]), static_cast<std::uint8_t> (payload[1]),
                              static_cast<std::uint8_t> (payload[2]) };
    }

    std::optional<std::pair<PresetUpdate, action::Standalone>> readFetchedPreset (gsl::span<const std::byte> payload)
    {
        if (! longEnough (payload, PresetUpdate::wireSize + action::standaloneHeaderSize, "Fetched stored preset"))
            return std::nullopt;

        const auto update = readPresetUpdate (payload);
        auto preset = action::readStandalone (payload.subspan (PresetUpdate::wireSize));

        if (! update || ! preset)
            return std::nullopt;

        return std::make_pair (*update, *preset);
    }

    Motion readMotion (gsl::span<const std::byte> payload) noexcept
    {
        constexpr std::size_t pairSize = 8, pairCount = 8;
        Motion motion;
        const auto whole = std::min (payload.size() / pairSize, pairCount);
        motion.extraBytes = payload.size() > pairSize * pairCount ? payload.size() - pairSize * pairCount : 0;
        motion.partialBytes = whole < pairCount ? payload.size() % pairSize : 0;

        ByteReader r (payload);

        for (std::size_t i = 0; i < pairCount; ++i)
        {
            SimplePair pair;

            if (i < whole)
            {
                std::uint8_t id = 0;
                r.u8 (id);
                r.skip (3);
                r.f32 (pair.value);
                pair.id = id;

                if (! std::isfinite (pair.value))
                {
                    ++motion.nonFinite;
                    pair = {};
                }
            }

            motion.pairs.push_back (pair);
        }

        return motion;
    }
} // namespace Messages
} // namespace Zerra
