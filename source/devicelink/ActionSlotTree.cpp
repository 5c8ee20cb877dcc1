#include "devicelink/ActionSlotTree.h"

#include "vocabulary/Identifiers.h"
#include "platform/Logging.h"
#include "vocabulary/StoredText.h"

#include <cmath>

namespace Util
{
namespace
{
    constexpr float pi = 3.14159265358979f;
    constexpr float minusHalfPi = -1.57079632679490f;

    // A stored number narrowed to float; absent or non-finite reads as 0.
    float readFloat (const juce::ValueTree& node, const juce::Identifier& property)
    {
        const auto value = static_cast<float> (static_cast<double> (node[property]));
        return std::isfinite (value) ? value : 0.0f;
    }

    std::uint8_t readByte (const juce::ValueTree& node, const juce::Identifier& property)
    {
        return static_cast<std::uint8_t> (static_cast<int> (node[property]) & 0xff);
    }

    Zerra::MidiMessage readAuxMidi (const juce::ValueTree& mapping)
    {
        if (! mapping.hasProperty (ID::aux_midi))
            return {};

        return Zerra::MidiMessage::fromPacked (decodeAuxMidi (mapping));
    }

    // A number from the ring, written into the tree: non-finite values become 0 so that no "nan" or
    // "inf" reaches a saved bank.
    double finite (float value, const char* what)
    {
        if (std::isfinite (value))
            return static_cast<double> (value);

        Logging::logMessage ("Action slot with a non-finite {} read as 0", what);
        return 0.0;
    }

    Curve::Points finitePoints (Curve::Points points)
    {
        auto clean = true;

        for (int i = 0; i < Curve::Points::numValues; ++i)
        {
            if (! std::isfinite (points[i]))
            {
                points[i] = 0.0f;
                clean = false;
            }
        }

        if (! clean)
            Logging::logMessage ("Action slot with non-finite curve points; those read as 0");

        return points;
    }

    juce::String auxMidiText (const Zerra::MidiMessage& m) { return encodeAuxMidi (m.status, m.data1, m.data2); }

    int gestureOfAxis (std::uint8_t axis)
    {
        switch (axis)
        {
            case Zerra::action::Axis::roll:
                return 18;
            case Zerra::action::Axis::tilt:
                return 16;
            case Zerra::action::Axis::pan:
                return 17;
            default:
                return -1;
        }
    }

    template <typename SlotId>
    Zerra::action::Slots slotsOfMappings (const juce::ValueTree& node, SlotId slotId)
    {
        Zerra::action::Slots slots {};
        std::size_t count = 0;
        auto skipped = 0;

        for (const auto& child : node)
        {
            if (! child.hasType (ID::MAPPING))
                continue;

            if (count == Zerra::action::numSlots)
            {
                ++skipped;
                continue;
            }

            slots[count] = convert_mapping (child, slotId (child, count));
            ++count;
        }

        if (skipped > 0)
            Logging::logMessage ("{} holds {} functions; only the first {} become action slots", node.getType(),
                                 count + static_cast<std::size_t> (skipped), Zerra::action::numSlots);

        return slots;
    }
} // namespace

float vibratoThresholdFromSensitivity (float sensitivity) noexcept
{
    if (sensitivity <= 0.0f)
        return 5.0f;

    if (sensitivity >= 1.0f)
        return 0.5f;

    return 5.0f - 4.5f * sensitivity;
}

float vibratoSensitivityFromThreshold (float threshold) noexcept
{
    if (threshold <= 0.5f)
        return 1.0f;

    if (threshold >= 5.0f)
        return 0.0f;

    return 1.0f + (threshold - 0.5f) / -4.5f;
}

Zerra::action::Slot convert_mapping (const juce::ValueTree& mapping, int id)
{
    using namespace Zerra::action;
    const auto slotId = static_cast<std::uint8_t> (id & 0xff);
    const auto type = static_cast<int> (mapping[ID::type]);

    switch (type)
    {
        case 16:
        case 17:
        case 18:
        {
            std::pair<movement, float> slot;
            auto& m = slot.first;
            m.id = slotId;
            m.axis = type == 16 ? Axis::tilt : (type == 17 ? Axis::pan : Axis::roll);
            m.center_value = readFloat (mapping, ID::center_value);
            m.points = Curve::Points (mapping[ID::points].toString());
            m.curve_type = readByte (mapping, ID::curve_type);
            m.aux_midi = readAuxMidi (mapping);
            slot.second = readFloat (mapping, ID::display_norm_t) * pi + minusHalfPi;
            return slot;
        }
        case 19:
        {
            vibrato v;
            v.id = slotId;
            v.threshold = vibratoThresholdFromSensitivity (readFloat (mapping, ID::sensitivity));
            v.points = Curve::Points (mapping[ID::points].toString());
            v.aux_midi = readAuxMidi (mapping);
            return v;
        }
        case 20:
        {
            tap t;
            t.id = slotId;

            if (mapping.hasProperty (ID::tap_velocity_output_id))
            {
                t.tap_velocity_output_id = readByte (mapping, ID::tap_velocity_output_id);
                t.has_tap_velocity_output_id = 1;
            }

            t.aux_midi = readAuxMidi (mapping);
            return t;
        }
        case 21:
        {
            click c;
            c.id = slotId;
            c.click_type = readByte (mapping, ID::click_type);
            c.button_event = decodeButtonEvent (mapping[ID::button_event].toString());
            c.aux_midi = readAuxMidi (mapping);
            return c;
        }
        default:
            return none {};
    }
}

Zerra::action::Slots slotsFromValueTree (const juce::ValueTree& node)
{
    return slotsOfMappings (node, [] (const juce::ValueTree& mapping, std::size_t)
                            { return static_cast<int> (mapping[ID::quintor_output_id]); });
}

Zerra::action::Slots slotsForSlotPush (const juce::ValueTree& preset)
{
    return slotsOfMappings (preset,
                            [] (const juce::ValueTree&, std::size_t index) { return 16 + static_cast<int> (index); });
}

juce::ValueTree convert_action (const Zerra::action::Slot& slot)
{
    using namespace Zerra::action;

    if (std::holds_alternative<none> (slot))
        return {};

    juce::ValueTree mapping (ID::MAPPING);

    if (const auto* movementSlot = std::get_if<std::pair<movement, float>> (&slot))
    {
        const auto& m = movementSlot->first;
        mapping.setProperty (ID::type, gestureOfAxis (m.axis), nullptr);
        mapping.setProperty (ID::center_value, finite (m.center_value, "centre value"), nullptr);
        mapping.setProperty (ID::points, finitePoints (m.points).toString(), nullptr);
        mapping.setProperty (ID::curve_type, static_cast<int> (m.curve_type), nullptr);
        mapping.setProperty (ID::aux_midi, auxMidiText (m.aux_midi), nullptr);
    }
    else if (const auto* v = std::get_if<vibrato> (&slot))
    {
        const auto threshold = static_cast<float> (finite (v->threshold, "vibrato threshold"));
        mapping.setProperty (ID::type, 19, nullptr);
        mapping.setProperty (ID::sensitivity, static_cast<double> (vibratoSensitivityFromThreshold (threshold)),
                             nullptr);
        mapping.setProperty (ID::points, finitePoints (v->points).toString(), nullptr);
        mapping.setProperty (ID::aux_midi, auxMidiText (v->aux_midi), nullptr);
    }
    else if (const auto* t = std::get_if<tap> (&slot))
    {
        mapping.setProperty (ID::type, 20, nullptr);
        mapping.setProperty (ID::aux_midi, auxMidiText (t->aux_midi), nullptr);

        if (t->has_tap_velocity_output_id != 0)
            mapping.setProperty (ID::tap_velocity_output_id, static_cast<int> (t->tap_velocity_output_id), nullptr);
    }
    else if (const auto* c = std::get_if<click> (&slot))
    {
        mapping.setProperty (ID::type, 21, nullptr);
        mapping.setProperty (ID::button_event, encodeButtonEvent (c->button_event), nullptr);
        mapping.setProperty (ID::click_type, static_cast<int> (c->click_type), nullptr);
        mapping.setProperty (ID::aux_midi, auxMidiText (c->aux_midi), nullptr);
    }

    mapping.setProperty (ID::id, juce::Uuid().toString(), nullptr);
    return mapping;
}
} // namespace Util
