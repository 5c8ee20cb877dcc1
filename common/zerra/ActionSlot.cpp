#include "common/zerra/ActionSlot.h"

#include "common/zerra/ByteCursor.h"
#include "platform/Logging.h"

namespace Zerra::action
{
namespace
{
    void writePoints (ByteWriter& w, const Curve::Points& points)
    {
        for (int i = 0; i < Curve::Points::numValues; ++i)
            w.f32 (points[i]);
    }

    void readPoints (ByteReader& r, Curve::Points& points)
    {
        for (int i = 0; i < Curve::Points::numValues; ++i)
            r.f32 (points[i]);
    }

    void writeMidi (ByteWriter& w, const MidiMessage& m)
    {
        w.u8 (m.status);
        w.u8 (m.data1);
        w.u8 (m.data2);
        w.u8 (m.padding);
        w.f32 (m.time);
    }

    void readMidi (ByteReader& r, MidiMessage& m)
    {
        r.u8 (m.status);
        r.u8 (m.data1);
        r.u8 (m.data2);
        r.u8 (m.padding);
        r.f32 (m.time);
    }

    void writeButtonEvent (ByteWriter& w, const ButtonEvent& e)
    {
        w.u8 (e.button);
        w.u8 (e.kind);
        w.raw (e.padding, sizeof (e.padding));
        w.u32 (e.reserved);
    }

    void readButtonEvent (ByteReader& r, ButtonEvent& e)
    {
        r.u8 (e.button);
        r.u8 (e.kind);
        r.raw (e.padding, sizeof (e.padding));
        r.u32 (e.reserved);
    }

    // One body writer and reader per alternative; the field order is the record's byte order.
    void writeBody (ByteWriter&, const none&) {}

    void writeBody (ByteWriter& w, const std::pair<movement, float>& slot)
    {
        const auto& m = slot.first;
        w.u8 (m.id);
        w.u8 (m.axis);
        w.raw (m.padding, sizeof (m.padding));
        w.f32 (m.center_value);
        writePoints (w, m.points);
        w.u8 (m.curve_type);
        w.raw (m.padding2, sizeof (m.padding2));
        writeMidi (w, m.aux_midi);
        w.f32 (slot.second);
    }

    void writeBody (ByteWriter& w, const vibrato& v)
    {
        w.u8 (v.id);
        w.raw (v.padding, sizeof (v.padding));
        w.f32 (v.threshold);
        writePoints (w, v.points);
        writeMidi (w, v.aux_midi);
    }

    void writeBody (ByteWriter& w, const tap& t)
    {
        w.u8 (t.id);
        w.u8 (t.tap_velocity_output_id);
        w.u8 (t.has_tap_velocity_output_id);
        w.u8 (t.padding);
        writeMidi (w, t.aux_midi);
    }

    void writeBody (ByteWriter& w, const click& c)
    {
        w.u8 (c.id);
        w.u8 (c.click_type);
        w.raw (c.padding, sizeof (c.padding));
        writeButtonEvent (w, c.button_event);
        writeMidi (w, c.aux_midi);
    }

    Slot readBody (ByteReader& r, std::uint8_t type)
    {
        switch (type)
        {
            case 1:
            {
                std::pair<movement, float> slot;
                auto& m = slot.first;
                r.u8 (m.id);
                r.u8 (m.axis);
                r.raw (m.padding, sizeof (m.padding));
                r.f32 (m.center_value);
                readPoints (r, m.points);
                r.u8 (m.curve_type);
                r.raw (m.padding2, sizeof (m.padding2));
                readMidi (r, m.aux_midi);
                r.f32 (slot.second);
                return slot;
            }
            case 2:
            {
                vibrato v;
                r.u8 (v.id);
                r.raw (v.padding, sizeof (v.padding));
                r.f32 (v.threshold);
                readPoints (r, v.points);
                readMidi (r, v.aux_midi);
                return v;
            }
            case 3:
            {
                tap t;
                r.u8 (t.id);
                r.u8 (t.tap_velocity_output_id);
                r.u8 (t.has_tap_velocity_output_id);
                r.u8 (t.padding);
                readMidi (r, t.aux_midi);
                return t;
            }
            case 4:
            {
                click c;
                r.u8 (c.id);
                r.u8 (c.click_type);
                r.raw (c.padding, sizeof (c.padding));
                readButtonEvent (r, c.button_event);
                readMidi (r, c.aux_midi);
                return c;
            }
            default:
                return none {};
        }
    }
} // namespace

std::uint8_t slotId (const Slot& slot) noexcept
{
    return std::visit (
        [] (const auto& alternative) -> std::uint8_t
        {
            using T = std::decay_t<decltype (alternative)>;

            if constexpr (std::is_same_v<T, none>)
                return 0;
            else if constexpr (std::is_same_v<T, std::pair<movement, float>>)
                return alternative.first.id;
            else
                return alternative.id;
        },
        slot);
}

std::size_t packedSize (const Slot& slot) noexcept { return slot.index() == 0 ? 0 : 1 + packedBodySize[slot.index()]; }

gsl::span<std::byte> pack_slots (gsl::span<const Slot> slots, gsl::span<std::byte> out)
{
    ByteWriter writer (out);

    for (std::size_t i = 0; i < slots.size(); ++i)
    {
        const auto& slot = slots[i];
        const auto size = packedSize (slot);

        if (size == 0)
            continue;

        if (size > writer.remaining())
        {
            Logging::logMessage ("Action slots cut at slot {}: {} bytes needed, {} left", i, size, writer.remaining());
            break;
        }

        writer.u8 (static_cast<std::uint8_t> (slot.index()));
        std::visit ([&writer] (const auto& alternative) { writeBody (writer, alternative); }, slot);
    }

    return writer.rest();
}

Unpacked unpack_slots_checked (gsl::span<const std::byte> bytes)
{
    Unpacked result;
    ByteReader reader (bytes);

    while (reader.remaining() > 0)
    {
        const auto offset = reader.offset();
        std::uint8_t type = 0;
        reader.u8 (type);

        if (type < 1 || type > 4)
        {
            Logging::logMessage ("Action slots: unknown slot type {} at byte {}; {} slots kept", type, offset,
                                 result.count);
            result.complete = false;
            break;
        }

        if (reader.remaining() < packedBodySize[type])
        {
            Logging::logMessage ("Action slots: slot of type {} at byte {} cut short ({} of {} bytes); {} slots kept",
                                 type, offset, reader.remaining(), packedBodySize[type], result.count);
            result.complete = false;
            break;
        }

        if (result.count == numSlots)
        {
            Logging::logMessage ("Action slots: more than {} slots (byte {} on); {} slots kept", numSlots, offset,
                                 result.count);
            result.complete = false;
            break;
        }

        result.slots[result.count++] = readBody (reader, type);
        result.consumed = reader.offset();
    }

    return result;
}

Slots unpack_slots (gsl::span<const std::byte> bytes) { return unpack_slots_checked (bytes).slots; }
} // namespace Zerra::action
