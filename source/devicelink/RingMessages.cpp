#include "devicelink/RingMessages.h"

#include "devicelink/ActionSlotTree.h"
#include "devicelink/RingPresetTree.h"
#include "vocabulary/Identifiers.h"

#include <cmath>

namespace Util
{
Zerra::SlotPushHeader slotPushHeader (const juce::ValueTree& preset, const juce::ValueTree& ring, int presetNumber)
{
    auto optionalByte = [&preset] (const juce::Identifier& property) -> Zerra::OptionalByte
    {
        if (! preset.hasProperty (property))
            return {};

        return { static_cast<std::uint8_t> (static_cast<int> (preset[property]) & 0xff), 1 };
    };

    auto sensitivity = static_cast<float> (static_cast<double> (preset[ID::tap_sensitivity]));

    if (! std::isfinite (sensitivity))
        sensitivity = 0.0f;

    Zerra::SlotPushHeader header;
    header.preset_number = static_cast<std::uint8_t> (presetNumber & 0xff);
    header.active = static_cast<bool> (ring[ID::active]);
    header.accumulative_movements = static_cast<bool> (preset[ID::accumulative_movements]);
    // The ring puts the channel into the status byte of every MIDI message it sends: a channel outside
    // 0..15 (a bank file can hold any number) is kept at the nearest one.
    header.midi_channel = static_cast<std::uint8_t> (juce::jlimit (0, 15, static_cast<int> (preset[ID::midi_channel])));
    header.midi_bank_msb = optionalByte (ID::midi_bank_msb);
    header.midi_bank_lsb = optionalByte (ID::midi_bank_lsb);
    header.midi_program = optionalByte (ID::midi_program);
    header.tap_settings = { 0.08f, Zerra::tapThresholdFromSensitivity (sensitivity), 0.05f };
    return header;
}

Zerra::OutgoingMessage buildSlotPush (const juce::ValueTree& preset, const juce::ValueTree& ring, int presetNumber)
{
    return Zerra::Messages::slotPush (slotPushHeader (preset, ring, presetNumber), slotsForSlotPush (preset));
}
Zerra::OutgoingMessage buildPresetUpdate (const Zerra::PresetUpdate& update, const juce::ValueTree& bank)
{
    if (update.type != Zerra::PresetUpdate::add && update.type != Zerra::PresetUpdate::update)
        return Zerra::Messages::presetUpdate (update);

    auto preset = bank.getChild (update.index);

    if (! preset.isValid())
        preset = juce::ValueTree (ID::PRESET);

    const auto record = standaloneFromValueTree (preset);
    return Zerra::Messages::presetUpdate (update, &record);
}
} // namespace Util

namespace Util
{
Zerra::RingSettings ringSettingsFromValueTree (const juce::ValueTree& ring)
{
    Zerra::RingSettings settings;
    settings.name = ring[ID::name].toString();
    settings.orientation = static_cast<std::uint8_t> (static_cast<int> (ring[ID::orientation]) & 0xff);
    settings.brightness = 0.4f;
    settings.second = 0.05f;
    settings.buttons = buttonConfigFromRing (ring);
    return settings;
}
} // namespace Util
