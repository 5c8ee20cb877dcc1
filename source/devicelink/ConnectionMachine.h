#pragma once

#include "common/fsm/FsmUtils.h"
#include "common/zerra/QueryEvents.h"
#include "devicelink/AdapterTreeGuards.h"
#include "devicelink/RingLink.h"
#include "vocabulary/Identifiers.h"

#include <juce_data_structures/juce_data_structures.h>

#include <optional>

namespace fsm
{
namespace events
{
    /** The connection stayed in its waiting state for one more time-out period (its owner counts the
        periods in RingSetup::attempts before it raises this). */
    struct setup_timeout
    {
    };
} // namespace events

/** A firmware version text as the ring node holds it ("v1.7.2"): leading "v"s removed, split at ".";
    three parts give major, minor and patch (each part's leading decimal integer, low 8 bits), any
    other number of parts 0.0.0. */
Zerra::Version parse_firmware_version (const juce::String& text);

/** The oldest ring firmware the connection works with; older firmware raises UPDATE_FIRMWARE. */
inline constexpr Zerra::Version lowest_supported_firmware { 1, 7, 2 };

/** True when the version text parses to at least lowest_supported_firmware. */
bool is_firmware_supported (const juce::String& text);

//==============================================================================
// Guards of the connection machine (the shared ones are in QueryEvents.h and AdapterTreeGuards.h).

struct property_is_guard
{
    juce::Identifier property;
    bool operator() (const events::property_changed& event) const { return event.property == property; }
};

inline property_is_guard property_is (const juce::Identifier& property) { return { property }; }

struct property_true_guard
{
    bool operator() (const events::property_changed& event) const { return (bool) event.tree[event.property]; }
};

inline property_true_guard property_true() { return {}; }

struct services_discovered_guard
{
    bool operator() (const events::child_added& event) const;
};

inline services_discovered_guard services_discovered() { return {}; }

/** A NOTIFICATIONS_ARE_ENABLED node added to the CHARACTERISTIC of that uuid (compared as 16 bytes). */
struct notifications_enabled_guard
{
    std::array<std::uint8_t, 16> uuid;
    bool operator() (const events::child_added& event) const;
};

notifications_enabled_guard notifications_enabled (juce::StringRef uuidText);

/** The device node has a SERVICE child whose `uuid` is the lower-case dashed text of the uuid. */
struct has_service_guard
{
    juce::String uuid;
    bool operator() (const RingLink& link) const;
};

inline has_service_guard has_service (juce::StringRef uuidText) { return { juce::String (uuidText).toLowerCase() }; }

struct firmware_supported_guard
{
    bool operator() (const events::property_changed& event) const;
};

inline firmware_supported_guard firmware_supported() { return {}; }

//==============================================================================
/** The set-up of one ring connection: from the adapter's report that the ring is connected, through
    discovery, notifications, the device information and its firmware gate, the device mode, the
    ring settings and the output-module configuration, to LOAD_STANDALONE_BANK; then it terminates.

    Every waiting state has a time-out: the owner raises events::setup_timeout once per period spent
    in the state, counting the periods in RingSetup::attempts (reset on every change of state). A ring
    request still unanswered is sent again at each time-out; after maxAttempts periods the machine
    gives up (logged) and sits in gave_up, which the owner reports. */
struct potential_zerra
{
    static constexpr auto ringDataService = "65e9296c-8dfb-11ea-bc55-0242ac130003";
    static constexpr auto ringDataCharacteristic = "65e92bb0-8dfb-11ea-bc55-0242ac130003";
    static constexpr auto midiService = "03b80e5a-ede8-4b33-a751-6ce34ec4c700";
    static constexpr auto midiCharacteristic = "7772E5DB-3868-4112-A1A9-F2669D106BF3";
    static constexpr std::uint8_t requestedDeviceMode = 0x65;

    /** Time-out periods a waiting state may last; the owner's period is timeoutPeriodMs. */
    static constexpr int maxAttempts = 3;
    static constexpr int timeoutPeriodMs = 1000;

    struct ValueTreeNodes
    {
        juce::ValueTree root; // TESSEL: receives NEW_DEVICE and UPDATE_FIRMWARE
        juce::ValueTree ring; // ZERRA: the ring node the connection built
    };

    /** What the set-up learnt beyond the tree, and its time-out count. */
    struct RingSetup
    {
        std::optional<float> brightness, second; // from the ring's settings answer
        bool firmwareRefused = false;            // the version gate raised UPDATE_FIRMWARE
        int attempts = 0;                        // time-out periods spent in the current state
    };

    // States, in table order.
    struct idle {};
    struct discovering_services {};
    struct discovering_service_details {};
    struct discovering_midi_service_details {};
    struct enabling_notifications {};
    struct enabling_midi_notifications {};
    struct requesting_info {};
    struct bluetooth_midi_only {};
    struct requesting_switch_tessel {};
    struct reading_settings {};
    struct reading_quintor_slots {};
    struct gave_up {};

    using initial_state = idle;
    using dependencies = fsm::dependencies<RingLink, ValueTreeNodes, RingSetup>;

    // Actions (defined in ConnectionMachine.cpp).
    struct discover_services { void operator() (RingLink&) const; };
    struct discover_characteristics { juce::String service; void operator() (RingLink&) const; };
    struct enable_notifications { juce::String characteristic; void operator() (RingLink&) const; };
    struct request_info { void operator() (RingLink&) const; };
    struct request_info_over_midi { void operator() (RingLink&) const; };
    struct store_device_info { void operator() (const events::response&, ValueTreeNodes&) const; };
    struct raise_update_firmware { void operator() (ValueTreeNodes&, RingSetup&) const; };
    struct request_device_mode { void operator() (RingLink&) const; };
    struct read_settings { void operator() (RingLink&) const; };
    struct store_settings { void operator() (const events::response&, ValueTreeNodes&, RingSetup&) const; };
    struct raise_new_device { void operator() (ValueTreeNodes&) const; };
    struct read_quintor_slots { void operator() (RingLink&) const; };
    struct store_quintor { void operator() (const events::response&, ValueTreeNodes&) const; };
    struct request_battery { void operator() (RingLink&) const; };
    struct load_standalone_bank { void operator() (ValueTreeNodes&) const; };
    struct log_gave_up { juce::String state; void operator() (ValueTreeNodes&) const; };

    // Guards over the answers: an answer the connection cannot read is dropped, and asked for again.
    struct info_readable { bool operator() (const events::response&) const; };
    struct settings_readable { bool operator() (const events::response&) const; };
    struct quintor_readable { bool operator() (const events::response&) const; };
    struct attempts_left { bool operator() (const RingSetup& setup) const { return setup.attempts < maxAttempts; } };

    auto operator()() const
    {
        using property_changed = events::property_changed;
        using child_added = events::child_added;
        using response = events::response;
        using timeout = events::setup_timeout;

        const auto infoAnswer = is_response (Zerra::Api::Query::info);

        return make_table (
            // 1
            row<idle, property_changed, discovering_services> (both (property_is (ID::is_connected), property_true()),
                                                               discover_services {}),
            // 2, 3
            row<discovering_services, child_added, discovering_service_details> (
                both (services_discovered(), has_service (ringDataService)), discover_characteristics { ringDataService }),
            row<discovering_services, child_added, discovering_midi_service_details> (
                both (services_discovered(), has_service (midiService)), discover_characteristics { midiService }),
            // 4, 5
            row<discovering_service_details, child_added, enabling_notifications> (
                characteristic_added (ringDataCharacteristic), enable_notifications { ringDataCharacteristic }),
            row<discovering_midi_service_details, child_added, enabling_midi_notifications> (
                characteristic_added (midiCharacteristic), enable_notifications { midiCharacteristic }),
            // 6, 7
            row<enabling_notifications, child_added, discovering_midi_service_details> (
                both (notifications_enabled (ringDataCharacteristic), has_service (midiService)),
                discover_characteristics { midiService }),
            row<enabling_notifications, child_added, requesting_info> (notifications_enabled (ringDataCharacteristic),
                                                                       request_info {}),
            // 8, 9
            row<enabling_midi_notifications, child_added, requesting_info> (
                both (notifications_enabled (midiCharacteristic), has_service (ringDataService)), request_info {}),
            row<enabling_midi_notifications, child_added, requesting_info> (notifications_enabled (midiCharacteristic),
                                                                            request_info_over_midi {}),
            // A device without the ring data service that answers anyway stays a BLE-MIDI device: its
            // device mode could only go to a characteristic it does not have.
            row<requesting_info, response, bluetooth_midi_only> (both (infoAnswer, negate (has_service (ringDataService)))),
            // 10: stores the information; the firmware_version write runs row 11 or 12, nested.
            row<requesting_info, response, internal> (both (infoAnswer, info_readable {}), store_device_info {}),
            // 11, 12
            row<requesting_info, property_changed, terminate> (
                both (property_is (ID::firmware_version), negate (firmware_supported())), raise_update_firmware {}),
            row<requesting_info, property_changed, requesting_switch_tessel> (property_is (ID::firmware_version),
                                                                              request_device_mode {}),
            // 13
            row<requesting_switch_tessel, response, reading_settings> (
                both (is_response (Zerra::Api::Query::device_mode), is_device_mode (Zerra::DeviceMode::application)),
                read_settings {}),
            // 14
            row<reading_settings, response, reading_quintor_slots> (
                both (is_response (Zerra::Query::read_settings), settings_readable {}), store_settings {},
                raise_new_device {}, read_quintor_slots {}),
            // 15
            row<reading_quintor_slots, response, terminate> (
                both (is_response (Zerra::Query::read_quintor), quintor_readable {}), store_quintor {},
                request_battery {}, load_standalone_bank {}),

            // Time-outs. The adapter's steps are waited for; the ring's requests are sent again.
            row<idle, timeout, internal> (attempts_left {}),
            row<idle, timeout, gave_up> (always {}, log_gave_up { "idle (not connected)" }),
            row<discovering_services, timeout, internal> (attempts_left {}),
            row<discovering_services, timeout, gave_up> (always {}, log_gave_up { "discovering_services" }),
            row<discovering_service_details, timeout, internal> (attempts_left {}),
            row<discovering_service_details, timeout, gave_up> (always {}, log_gave_up { "discovering_service_details" }),
            row<discovering_midi_service_details, timeout, internal> (attempts_left {}),
            row<discovering_midi_service_details, timeout, gave_up> (always {},
                                                                     log_gave_up { "discovering_midi_service_details" }),
            row<enabling_notifications, timeout, internal> (attempts_left {}),
            row<enabling_notifications, timeout, gave_up> (always {}, log_gave_up { "enabling_notifications" }),
            row<enabling_midi_notifications, timeout, internal> (attempts_left {}),
            row<enabling_midi_notifications, timeout, gave_up> (always {}, log_gave_up { "enabling_midi_notifications" }),
            row<requesting_info, timeout, internal> (both (attempts_left {}, has_service (ringDataService)), request_info {}),
            row<requesting_info, timeout, internal> (attempts_left {}, request_info_over_midi {}),
            row<requesting_info, timeout, gave_up> (has_service (ringDataService), log_gave_up { "requesting_info" }),
            // A device without the ring data service that never answers is a plain BLE-MIDI device.
            row<requesting_info, timeout, bluetooth_midi_only> (),
            row<requesting_switch_tessel, timeout, internal> (attempts_left {}, request_device_mode {}),
            row<requesting_switch_tessel, timeout, gave_up> (always {}, log_gave_up { "requesting_switch_tessel" }),
            row<reading_settings, timeout, internal> (attempts_left {}, read_settings {}),
            row<reading_settings, timeout, gave_up> (always {}, log_gave_up { "reading_settings" }),
            row<reading_quintor_slots, timeout, internal> (attempts_left {}, read_quintor_slots {}),
            row<reading_quintor_slots, timeout, gave_up> (always {}, log_gave_up { "reading_quintor_slots" }));
    }
};
} // namespace fsm
