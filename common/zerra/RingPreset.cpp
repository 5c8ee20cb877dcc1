#include "common/zerra/RingPreset.h"

#include "common/zerra/ByteCursor.h"
#include "platform/Logging.h"

namespace Zerra
{
namespace
{
    void writeOptional (ByteWriter& w, const OptionalByte& b)
    {
        w.u8 (b.value);
        w.u8 (b.present);
    }

    void readOptional (ByteReader& r, OptionalByte& b)
    {
        r.u8 (b.value);
        r.u8 (b.present);
    }

    void writeTapSettings (ByteWriter& w, const std::array<float, 3>& settings)
    {
        for (auto value : settings)
            w.f32 (value);
    }

    void readTapSettings (ByteReader& r, std::array<float, 3>& settings)
    {
        for (auto& value : settings)
            r.f32 (value);
    }

    void readSlots (gsl::span<const std::byte> bytes, action::Slots& slots, const char* what)
    {
        const auto unpacked = action::unpack_slots_checked (bytes);

        if (! unpacked.complete)
            Logging::logMessage ("{} read with {} action slots; the rest of its {} slot bytes dropped",
                                 juce::String (what), unpacked.count, bytes.size());

        slots = unpacked.slots;
    }
} // namespace

float tapThresholdFromSensitivity (float sensitivity) noexcept
{
    if (sensitivity <= 0.0f)
        return 0.7f;

    if (sensitivity >= 1.0f)
        return 0.05f;

    return 0.7f - 0.65f * sensitivity;
}

float tapSensitivityFromThreshold (float threshold) noexcept
{
    if (threshold <= 0.05f)
        return 1.0f;

    if (threshold >= 0.7f)
        return 0.0f;

    return 1.0f - (threshold - 0.05f) / 0.65f;
}

namespace action
{
    std::size_t writeStandalone (const Standalone& preset, gsl::span<std::byte> out)
    {
        if (out.size() < standaloneHeaderSize)
        {
            Logging::logMessage ("No room for a stored preset ({} bytes)", out.size());
            return 0;
        }

        ByteWriter w (out);
        w.raw (preset.name, sizeof (preset.name));
        w.flag (preset.reserved_flag);
        w.u8 (preset.reserved);
        w.flag (preset.accumulative_movements);
        w.flag (preset.active_by_default);
        w.u8 (preset.midi_channel);
        writeOptional (w, preset.midi_bank_msb);
        writeOptional (w, preset.midi_bank_lsb);
        writeOptional (w, preset.midi_program);
        writeTapSettings (w, preset.tap_settings);

        const auto rest = pack_slots (preset.slots, w.rest());
        return out.size() - rest.size();
    }

    std::optional<Standalone> readStandalone (gsl::span<const std::byte> bytes)
    {
        if (bytes.size() < standaloneHeaderSize)
        {
            Logging::logMessage ("Stored preset of {} bytes dropped: its header alone takes {}", bytes.size(),
                                 standaloneHeaderSize);
            return std::nullopt;
        }

        Standalone preset;
        ByteReader r (bytes);
        r.raw (preset.name, sizeof (preset.name));
        r.flag (preset.reserved_flag);
        r.u8 (preset.reserved);
        r.flag (preset.accumulative_movements);
        r.flag (preset.active_by_default);
        r.u8 (preset.midi_channel);
        readOptional (r, preset.midi_bank_msb);
        readOptional (r, preset.midi_bank_lsb);
        readOptional (r, preset.midi_program);
        readTapSettings (r, preset.tap_settings);
        readSlots (r.rest(), preset.slots, "Stored preset");
        return preset;
    }
} // namespace action

std::size_t writeQuintor (const quintor& record, gsl::span<std::byte> out)
{
    if (out.size() < quintorHeaderSize)
    {
        Logging::logMessage ("No room for an output-module record ({} bytes)", out.size());
        return 0;
    }

    ByteWriter w (out);
    w.u8 (record.reserved);
    w.flag (record.accumulative_movements);
    w.flag (record.active_by_default);
    writeTapSettings (w, record.tap_settings);

    const auto rest = action::pack_slots (record.slots, w.rest());
    return out.size() - rest.size();
}

std::optional<quintor> readQuintor (gsl::span<const std::byte> bytes)
{
    if (bytes.size() < quintorHeaderSize)
    {
        Logging::logMessage ("Output-module record of {} bytes dropped: its header alone takes {}", bytes.size(),
                             quintorHeaderSize);
        return std::nullopt;
    }

    quintor record;
    ByteReader r (bytes);
    r.u8 (record.reserved);
    r.flag (record.accumulative_movements);
    r.flag (record.active_by_default);
    readTapSettings (r, record.tap_settings);
    readSlots (r.rest(), record.slots, "Output-module record");
    return record;
}
} // namespace Zerra
