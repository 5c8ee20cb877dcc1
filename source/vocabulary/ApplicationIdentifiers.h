#pragma once

#include "vocabulary/AdapterIdentifiers.h"

/** Names of the application's state tree and settings file: node types, properties, values,
    settings keys and command nodes. Each constant's text is its own name. */
namespace ID
{
// Node types: application model
inline const juce::Identifier TESSEL { "TESSEL" };
inline const juce::Identifier PRESET_BANK { "PRESET_BANK" };
inline const juce::Identifier PRESET { "PRESET" };
inline const juce::Identifier PLUGIN { "PLUGIN" };
inline const juce::Identifier MAPPING { "MAPPING" };

// Node types: rings and devices. QUINTOR is also a value of `editing`.
inline const juce::Identifier ZERRA { "ZERRA" };
inline const juce::Identifier QUINTOR { "QUINTOR" };
inline const juce::Identifier BLUETOOTH_DEVICES { "BLUETOOTH_DEVICES" };
inline const juce::Identifier DEVICES { "DEVICES" };
inline const juce::Identifier AVAILABLE_DEVICES { "AVAILABLE_DEVICES" };
inline const juce::Identifier EMPTY_SLOT { "EMPTY_SLOT" };
inline const juce::Identifier BUTTON { "BUTTON" };

// Value of `editing` only; never a node type
inline const juce::Identifier STANDALONE { "STANDALONE" };

// Properties: application model
inline const juce::Identifier user_id { "user_id" };
inline const juce::Identifier sidebar_visible { "sidebar_visible" }; // also an analytics event name
inline const juce::Identifier analytics_enabled { "analytics_enabled" };
inline const juce::Identifier selected_id { "selected_id" };
inline const juce::Identifier custom_preset_name { "custom_preset_name" };
inline const juce::Identifier mappings_visible_in_sidebar { "mappings_visible_in_sidebar" };
inline const juce::Identifier midi_channel { "midi_channel" };
inline const juce::Identifier midi_bank_msb { "midi_bank_msb" };
inline const juce::Identifier midi_bank_lsb { "midi_bank_lsb" };
inline const juce::Identifier midi_program { "midi_program" };
inline const juce::Identifier open_by_default { "open_by_default" };
inline const juce::Identifier active_by_default { "active_by_default" };
inline const juce::Identifier accumulative_movements { "accumulative_movements" };
inline const juce::Identifier id { "id" };
inline const juce::Identifier version { "version" };
inline const juce::Identifier state { "state" };
inline const juce::Identifier node_id { "node_id" };
inline const juce::Identifier zerra_id { "zerra_id" };
inline const juce::Identifier type { "type" };
inline const juce::Identifier parameter_id { "parameter_id" };
inline const juce::Identifier parameter_name { "parameter_name" };
inline const juce::Identifier custom_mapping_name { "custom_mapping_name" };
inline const juce::Identifier points { "points" };
inline const juce::Identifier curve_type { "curve_type" };
inline const juce::Identifier sensitivity { "sensitivity" };
inline const juce::Identifier use_velocity { "use_velocity" };
inline const juce::Identifier display_norm_t { "display_norm_t" };
inline const juce::Identifier speed_mapping { "speed_mapping" };
inline const juce::Identifier center_value { "center_value" };
inline const juce::Identifier aux_midi { "aux_midi" };
inline const juce::Identifier mapping { "mapping" };
inline const juce::Identifier mute { "mute" };
inline const juce::Identifier solo { "solo" };
inline const juce::Identifier button_event { "button_event" };
inline const juce::Identifier key_command { "key_command" };
inline const juce::Identifier curve_view_visible { "curve_view_visible" };
inline const juce::Identifier click_type { "click_type" };
inline const juce::Identifier quintor_output_id { "quintor_output_id" };
inline const juce::Identifier tap_velocity_output_id { "tap_velocity_output_id" };
inline const juce::Identifier midi_learn { "midi_learn" };
inline const juce::Identifier key_learn { "key_learn" };
inline const juce::Identifier bluetooth_overlay_visible { "bluetooth_overlay_visible" };
inline const juce::Identifier virtual_midi_driver_version { "virtual_midi_driver_version" };
inline const juce::Identifier bluetooth_status { "bluetooth_status" };
// On the root while a quit waits for the rings to take their last edits and close
inline const juce::Identifier is_quitting { "is_quitting" };

// Properties: rings and devices
inline const juce::Identifier serial_number { "serial_number" };
inline const juce::Identifier firmware_version { "firmware_version" };
inline const juce::Identifier selected { "selected" };
inline const juce::Identifier active { "active" };
inline const juce::Identifier battery_level { "battery_level" };
inline const juce::Identifier orientation { "orientation" };
inline const juce::Identifier tap_sensitivity { "tap_sensitivity" };
inline const juce::Identifier settings_visible { "settings_visible" };
inline const juce::Identifier mac_address { "mac_address" };
inline const juce::Identifier is_sending_slots { "is_sending_slots" };
// On a ring while a quit waits for it to take the edits still queued for it
inline const juce::Identifier is_sending_edits { "is_sending_edits" };
inline const juce::Identifier autoconnect { "autoconnect" };
inline const juce::Identifier editing { "editing" };
inline const juce::Identifier click { "click" };
inline const juce::Identifier hold { "hold" };
inline const juce::Identifier is_momentary { "is_momentary" };
inline const juce::Identifier is_available { "is_available" };
inline const juce::Identifier needs_firmware_update { "needs_firmware_update" };
// On a ring's PRESET_BANK, written by its bank loader: the ring's stored presets the bank does not
// show (still to be read, or left unread), whether the reading still goes on, and whether the ring
// has not said yet how many presets it holds
inline const juce::Identifier unread_presets { "unread_presets" };
inline const juce::Identifier is_being_read { "is_being_read" };
inline const juce::Identifier preset_count_unknown { "preset_count_unknown" };
// On a ring's PRESET_BANK, written by its bank loader: the ring has not said how many presets it holds
// after every round of asking, and is not asked again until it is connected again
inline const juce::Identifier preset_count_given_up { "preset_count_given_up" };
// On a ring's PRESET_BANK, written by the model when an add found the places taken by presets not
// shown: the ring's bank loader asks the ring for them at once, and clears it
inline const juce::Identifier read_requested { "read_requested" };
// On a PRESET of a ring's bank: the ring holds a preset at this place whose record could not be read
// (too short); the node keeps its place and is never written back to the ring
inline const juce::Identifier unreadable { "unreadable" };

// Declared, not used
inline const juce::Identifier is_charging { "is_charging" };
inline const juce::Identifier button_config { "button_config" };
inline const juce::Identifier config { "config" };

// Settings keys
inline const juce::Identifier windowX { "windowX" };
inline const juce::Identifier windowY { "windowY" };
inline const juce::Identifier windowW { "windowW" };
inline const juce::Identifier windowH { "windowH" };
inline const juce::Identifier alwaysOnTop { "alwaysOnTop" };
inline const juce::Identifier filterState { "filterState" };
inline const juce::Identifier audioSetup { "audioSetup" };
inline const juce::Identifier shouldMuteInput { "shouldMuteInput" };

// Command nodes on the state tree
inline const juce::Identifier UPDATE_FIRMWARE { "UPDATE_FIRMWARE" };
inline const juce::Identifier INCREMENT_PRESET { "INCREMENT_PRESET" };
inline const juce::Identifier DECREMENT_PRESET { "DECREMENT_PRESET" };
inline const juce::Identifier NEW_DEVICE { "NEW_DEVICE" };
inline const juce::Identifier LOAD_STANDALONE_BANK { "LOAD_STANDALONE_BANK" };
} // namespace ID
