#pragma once

#include <juce_core/juce_core.h>

/** Names of the firmware update (its node, its response trees and its command nodes) and the
    names of the usage events. Each constant's text is its own name. */
namespace ID
{
// Node type in the state tree
inline const juce::Identifier FIRMWARE_UPDATE { "FIRMWARE_UPDATE" };

// Node types of parentless response trees that never enter the state tree
inline const juce::Identifier RESPONSE { "RESPONSE" };
inline const juce::Identifier DFU_RESPONSE { "DFU_RESPONSE" };

// Properties of FIRMWARE_UPDATE
inline const juce::Identifier prn_value { "prn_value" };
inline const juce::Identifier firmware_size { "firmware_size" };
inline const juce::Identifier init_packet_size { "init_packet_size" };
inline const juce::Identifier packet_size { "packet_size" };
inline const juce::Identifier object_size { "object_size" };
inline const juce::Identifier num_confirmed_objects { "num_confirmed_objects" };
inline const juce::Identifier offset { "offset" };
inline const juce::Identifier progress { "progress" }; // declared, not used

// Properties of the response trees
inline const juce::Identifier opcode { "opcode" };
inline const juce::Identifier result { "result" };
inline const juce::Identifier checksum { "checksum" };
inline const juce::Identifier extended_error { "extended_error" };

// Command nodes on a FIRMWARE_UPDATE node
inline const juce::Identifier UPDATE_FINISHED { "UPDATE_FINISHED" };
inline const juce::Identifier UPDATE_FAILED { "UPDATE_FAILED" };
// The device did not tell whether it took the image: neither finished nor failed.
inline const juce::Identifier UPDATE_UNCONFIRMED { "UPDATE_UNCONFIRMED" };
inline const juce::Identifier START_UPDATE { "START_UPDATE" };

// Analytics event names (six of them are never logged)
inline const juce::Identifier application_started { "application_started" };
inline const juce::Identifier application_shutdown { "application_shutdown" };
inline const juce::Identifier application_crash { "application_crash" };
inline const juce::Identifier zerra_connected { "zerra_connected" };
inline const juce::Identifier zerra_disconnected { "zerra_disconnected" };
inline const juce::Identifier mode_changed { "mode_changed" };
inline const juce::Identifier video_call_window_selected { "video_call_window_selected" };
inline const juce::Identifier action_performed { "action_performed" };
inline const juce::Identifier page_view { "page_view" };
inline const juce::Identifier preset_bank_loaded { "preset_bank_loaded" };
inline const juce::Identifier new_plugin { "new_plugin" };
inline const juce::Identifier delete_plugin { "delete_plugin" };
inline const juce::Identifier new_preset { "new_preset" };
inline const juce::Identifier delete_preset { "delete_preset" };
inline const juce::Identifier firmware_update_started { "firmware_update_started" };
inline const juce::Identifier firmware_update_finished { "firmware_update_finished" };
} // namespace ID
