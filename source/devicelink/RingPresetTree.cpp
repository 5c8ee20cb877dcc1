#include "devicelink/RingPresetTree.h"

#include "devicelink/ActionSlotTree.h"
#include "common/zerra/RecordText.h"
#include "vocabulary/Constants.h"
#include "vocabulary/Identifiers.h"
#include "platform/Logging.h"
#include "vocabulary/TreeHelpers.h"

#include <cmath>

namespace Util
{
namespace
{
    constexpr float tapSetting0 = 0.08f;
    constexpr float tapSetting2 = 0.05f;

    // The tree's tap sensitivity of a record's threshold; a non-finite threshold reads as the default.
    double tapSensitivity (float threshold)
    {
        if (! std::isfinite (threshold))
        {
            Logging::logMessage ("Ring record with a non-finite tap threshold; read as the default");
            threshold = Zerra::action::DefaultTapSettings[1];
        }

        return static_cast<double> (Zerra::tapSensitivityFromThreshold (threshold));
    }

    std::array<float, 3> tapSettingsOf (const juce::ValueTree& node)
    {
        auto sensitivity = static_cast<float> (static_cast<double> (node[ID::tap_sensitivity]));

        if (! std::isfinite (sensitivity))
            sensitivity = 0.0f;

        return { tapSetting0, Zerra::tapThresholdFromSensitivity (sensitivity), tapSetting2 };
    }

    Zerra::OptionalByte optionalByte (const juce::ValueTree& node, const juce::Identifier& property)
    {
        if (! node.hasProperty (property))
            return {};

        return { static_cast<std::uint8_t> (static_cast<int> (node[property]) & 0xff), 1 };
    }

    void setOptional (juce::ValueTree& node, const juce::Identifier& property, const Zerra::OptionalByte& value)
    {
        if (value.present != 0)
            node.setProperty (property, static_cast<int> (value.value), nullptr);
    }

    void insert (Zerra::ButtonConfig& config, int command, Zerra::ButtonEvent event)
    {
        if (command < 1 || command > Zerra::numButtonCommands)
            return;

        config[static_cast<std::size_t> (command - 1)].insert (event);
    }
} // namespace

juce::ValueTree valueTreeFromStandalone (const Zerra::action::Standalone& preset)
{
    juce::ValueTree node (ID::PRESET);
    node.setProperty (ID::id, juce::Uuid().toString(), nullptr);
    node.setProperty (ID::custom_preset_name,
                      Zerra::RecordText::read (preset.name, sizeof (preset.name), "Stored preset name"), nullptr);
    node.setProperty (ID::midi_channel, static_cast<int> (preset.midi_channel), nullptr);
    node.setProperty (ID::active_by_default, preset.active_by_default, nullptr);
    node.setProperty (ID::tap_sensitivity, tapSensitivity (preset.tap_settings[1]), nullptr);
    node.setProperty (ID::accumulative_movements, preset.accumulative_movements, nullptr);
    setOptional (node, ID::midi_bank_msb, preset.midi_bank_msb);
    setOptional (node, ID::midi_bank_lsb, preset.midi_bank_lsb);
    setOptional (node, ID::midi_program, preset.midi_program);

    for (const auto& slot : preset.slots)
        if (auto mapping = convert_action (slot); mapping.isValid())
            node.appendChild (mapping, nullptr);

    return node;
}

juce::ValueTree valueTreeFromQuintor (const Zerra::quintor& record)
{
    juce::ValueTree node (ID::QUINTOR);
    node.setProperty (ID::active_by_default, record.active_by_default, nullptr);
    node.setProperty (ID::tap_sensitivity, tapSensitivity (record.tap_settings[1]), nullptr);
    node.setProperty (ID::accumulative_movements, record.accumulative_movements, nullptr);

    for (const auto& slot : record.slots)
    {
        auto mapping = convert_action (slot);

        if (! mapping.isValid())
            continue;

        mapping.setProperty (ID::quintor_output_id, static_cast<int> (Zerra::action::slotId (slot)), nullptr);
        mapping.removeProperty (ID::aux_midi, nullptr);
        node.appendChild (mapping, nullptr);
    }

    return node;
}

Zerra::action::Standalone standaloneFromValueTree (const juce::ValueTree& preset)
{
    Zerra::action::Standalone record;
    Zerra::RecordText::write (getPresetName (preset), record.name, sizeof (record.name));
    record.reserved_flag = false;
    record.reserved = 0;
    record.accumulative_movements = static_cast<bool> (preset[ID::accumulative_movements]);
    record.active_by_default = static_cast<bool> (preset[ID::active_by_default]);
    // A channel outside 0..15 would spill into the status bytes the ring makes: keep the nearest one.
    record.midi_channel = static_cast<std::uint8_t> (juce::jlimit (0, 15, static_cast<int> (preset[ID::midi_channel])));
    record.midi_bank_msb = optionalByte (preset, ID::midi_bank_msb);
    record.midi_bank_lsb = optionalByte (preset, ID::midi_bank_lsb);
    record.midi_program = optionalByte (preset, ID::midi_program);
    record.tap_settings = tapSettingsOf (preset);
    record.slots = slotsFromValueTree (preset);
    return record;
}

Zerra::quintor quintorFromValueTree (const juce::ValueTree& quintorNode)
{
    Zerra::quintor record;
    record.reserved = 0;
    record.accumulative_movements = static_cast<bool> (quintorNode[ID::accumulative_movements]);
    record.active_by_default = static_cast<bool> (quintorNode[ID::active_by_default]);
    record.tap_settings = tapSettingsOf (quintorNode);
    record.slots = slotsFromValueTree (quintorNode);
    return record;
}

Zerra::ButtonConfig buttonConfigFromRing (const juce::ValueTree& ring)
{
    using namespace Zerra::ButtonEventKind;
    Zerra::ButtonConfig config {};

    for (const auto& button : ring)
    {
        if (! button.hasType (ID::BUTTON))
            continue;

        const auto b = static_cast<std::uint8_t> (static_cast<int> (button[ID::id]) & 0xff);
        const auto clickCommand = static_cast<int> (button[ID::click]);
        const auto holdCommand = static_cast<int> (button[ID::hold]);

        if (! static_cast<bool> (button[ID::is_momentary]))
        {
            insert (config, clickCommand, { b, click });
            insert (config, holdCommand, { b, longPress });
            continue;
        }

        insert (config, clickCommand, { b, momentoggle });

        if (clickCommand < 1 || clickCommand > Zerra::numButtonCommands)
            insert (config, holdCommand, { b, 0 });

        insert (config, holdCommand, { b, momentoggle });
        insert (config, holdCommand, { b, momentary });
        insert (config, holdCommand, { b, 5 });
    }

    return config;
}
} // namespace Util
