#pragma once

#include <juce_core/juce_core.h>

/** Names of the Bluetooth adapter tree: its node types, properties and command nodes.

    This header depends on nothing but the framework, so that the Bluetooth LE module can use it
    without any other header of the application. Each constant's text is its own name; the framework
    pools identifier texts, so a name read from a file matches the constant of the same text.
*/
namespace ID
{
// Node types
inline const juce::Identifier BLUETOOTH_ADAPTER { "BLUETOOTH_ADAPTER" };
inline const juce::Identifier BLUETOOTH_DEVICE { "BLUETOOTH_DEVICE" };
inline const juce::Identifier SERVICE { "SERVICE" };
inline const juce::Identifier CHARACTERISTIC { "CHARACTERISTIC" };

// Properties (`name` also names banks, presets, plug-ins and rings)
inline const juce::Identifier status { "status" };
inline const juce::Identifier name { "name" };
inline const juce::Identifier address { "address" };
inline const juce::Identifier is_connected { "is_connected" };
inline const juce::Identifier rssi { "rssi" };
inline const juce::Identifier last_seen { "last_seen" };
inline const juce::Identifier max_pdu_size { "max_pdu_size" };
inline const juce::Identifier max_value_length { "max_value_length" }; // declared, not used
inline const juce::Identifier uuid { "uuid" };
inline const juce::Identifier can_write_with_response { "can_write_with_response" };
inline const juce::Identifier can_write_without_response { "can_write_without_response" };

// Property of the SCAN command node
inline const juce::Identifier should_start { "should_start" };

// Command nodes
inline const juce::Identifier SCAN { "SCAN" };
inline const juce::Identifier CONNECT { "CONNECT" };
inline const juce::Identifier DISCOVER_SERVICES { "DISCOVER_SERVICES" };
inline const juce::Identifier SERVICES_DISCOVERED { "SERVICES_DISCOVERED" };
inline const juce::Identifier DISCOVER_CHARACTERISTICS { "DISCOVER_CHARACTERISTICS" };
inline const juce::Identifier ENABLE_NOTIFICATIONS { "ENABLE_NOTIFICATIONS" };
inline const juce::Identifier ENABLE_INDICATIONS { "ENABLE_INDICATIONS" };
inline const juce::Identifier NOTIFICATIONS_ARE_ENABLED { "NOTIFICATIONS_ARE_ENABLED" };
} // namespace ID
