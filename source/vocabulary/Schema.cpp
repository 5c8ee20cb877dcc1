#include "vocabulary/Schema.h"

namespace Schema
{
namespace
{
    using K = ValueKind;
    using S = Saved;

    PropertyInfo integer (const juce::Identifier& name, Saved saved) { return { name, K::integer, saved }; }
    PropertyInfo boolean (const juce::Identifier& name, Saved saved) { return { name, K::boolean, saved }; }
    PropertyInfo floating (const juce::Identifier& name, Saved saved) { return { name, K::floating, saved }; }
    PropertyInfo text (const juce::Identifier& name, Saved saved) { return { name, K::text, saved }; }

    constexpr int unlimited = -1;

    std::vector<NodeInfo> makeNodes()
    {
        return {
            // Application model
            { ID::TESSEL,
              Tree::state,
              {},
              true,
              { { ID::PRESET_BANK, 1, 1 },
                { ID::AVAILABLE_DEVICES, 1, 1 },
                { ID::DEVICES, 1, 1 },
                { ID::BLUETOOTH_DEVICES, 0, 1 },
                { ID::FIRMWARE_UPDATE, 0, unlimited } },
              { text (ID::version, S::yes), text (ID::user_id, S::yes), boolean (ID::sidebar_visible, S::yes),
                boolean (ID::analytics_enabled, S::yes), boolean (ID::bluetooth_overlay_visible, S::no),
                integer (ID::bluetooth_status, S::no), text (ID::virtual_midi_driver_version, S::no),
                boolean (ID::is_quitting, S::no) } },

            // The application's bank, a ring's stored bank, or the root of a bank file
            { ID::PRESET_BANK,
              Tree::state,
              { ID::TESSEL, ID::ZERRA },
              true,
              { { ID::PRESET, 0, unlimited } },
              // `editing` belongs to a ring node; a stray one on a bank is never saved. A ring's bank
              // holds what its loader knows of the presets on the ring that it does not show.
              { text (ID::name, S::yes), text (ID::selected_id, S::yes), { ID::editing, K::none, S::runtime },
                integer (ID::unread_presets, S::runtime), boolean (ID::is_being_read, S::runtime),
                boolean (ID::preset_count_unknown, S::runtime), boolean (ID::preset_count_given_up, S::runtime),
                boolean (ID::read_requested, S::runtime) } },

            { ID::PRESET,
              Tree::state,
              { ID::PRESET_BANK },
              false,
              { { ID::PLUGIN, 0, 1 }, { ID::MAPPING, 0, maxMappingsPerPreset } },
              { text (ID::id, S::yes), text (ID::name, S::yes), text (ID::custom_preset_name, S::yes),
                boolean (ID::open_by_default, S::yes), boolean (ID::active_by_default, S::yes),
                boolean (ID::accumulative_movements, S::yes), integer (ID::midi_channel, S::yes),
                integer (ID::midi_bank_msb, S::yes), integer (ID::midi_bank_lsb, S::yes),
                integer (ID::midi_program, S::yes), boolean (ID::midi_learn, S::runtime),
                boolean (ID::mappings_visible_in_sidebar, S::yes), floating (ID::tap_sensitivity, S::yes),
                // `active` belongs to a ring node; a stray one on a preset is never saved
                { ID::active, K::none, S::runtime },
                // a ring's stored preset that could not be read; saved copies leave such a preset out
                boolean (ID::unreadable, S::runtime) } },

            { ID::PLUGIN,
              Tree::state,
              { ID::PRESET },
              false,
              {},
              { text (ID::id, S::yes), text (ID::name, S::yes), text (ID::version, S::yes), text (ID::state, S::yes),
                integer (ID::node_id, S::runtime) } },

            // A function; the gesture type decides which of the type-specific properties it uses:
            // points 16..19, curve_type and center_value 16..18, sensitivity 19, tap_sensitivity,
            // use_velocity and tap_velocity_output_id 20, button_event and click_type 21.
            { ID::MAPPING,
              Tree::state,
              { ID::PRESET, ID::QUINTOR },
              false,
              {},
              { text (ID::id, S::yes),
                integer (ID::type, S::yes),
                text (ID::name, S::yes),
                integer (ID::zerra_id, S::yes),
                boolean (ID::mute, S::yes),
                boolean (ID::solo, S::yes),
                integer (ID::parameter_id, S::yes),
                text (ID::parameter_name, S::yes),
                text (ID::custom_mapping_name, S::yes),
                text (ID::aux_midi, S::yes),
                boolean (ID::midi_learn, S::runtime),
                text (ID::key_command, S::yes),
                boolean (ID::key_learn, S::runtime),
                integer (ID::quintor_output_id, S::yes),
                boolean (ID::curve_view_visible, S::yes),
                floating (ID::display_norm_t, S::runtime),
                boolean (ID::speed_mapping, S::runtime),
                { ID::mapping, K::none, S::runtime },
                text (ID::points, S::yes),
                integer (ID::curve_type, S::yes),
                floating (ID::center_value, S::yes),
                floating (ID::sensitivity, S::yes),
                floating (ID::tap_sensitivity, S::yes),
                boolean (ID::use_velocity, S::yes),
                integer (ID::tap_velocity_output_id, S::yes),
                text (ID::button_event, S::yes),
                integer (ID::click_type, S::yes) } },

            // Rings and devices. DEVICES holds exactly two children, each an EMPTY_SLOT or a ZERRA.
            { ID::DEVICES,
              Tree::state,
              { ID::TESSEL },
              false,
              { { ID::EMPTY_SLOT, 0, numRingSlots }, { ID::ZERRA, 0, numRingSlots } },
              {} },

            { ID::EMPTY_SLOT, Tree::state, { ID::DEVICES }, false, {}, { boolean (ID::selected, S::no) } },

            { ID::AVAILABLE_DEVICES, Tree::state, { ID::TESSEL }, false, { { ID::ZERRA, 0, unlimited } }, {} },

            // A ring node is held by its connection first; NEW_DEVICE and UPDATE_FIRMWARE carry it for a moment.
            { ID::ZERRA,
              Tree::state,
              { ID::AVAILABLE_DEVICES, ID::DEVICES },
              true,
              { { ID::BUTTON, 3, 3 }, { ID::PRESET_BANK, 1, 1 }, { ID::QUINTOR, 0, 1 } },
              { text (ID::address, S::no), text (ID::name, S::no), text (ID::firmware_version, S::no),
                text (ID::serial_number, S::no), text (ID::mac_address, S::no), floating (ID::battery_level, S::no),
                integer (ID::orientation, S::no), boolean (ID::active, S::no), boolean (ID::selected, S::no),
                text (ID::editing, S::no), boolean (ID::settings_visible, S::no), boolean (ID::is_sending_slots, S::no),
                floating (ID::tap_sensitivity, S::no), boolean (ID::is_sending_edits, S::no) } },

            { ID::BUTTON,
              Tree::state,
              { ID::ZERRA },
              false,
              {},
              { integer (ID::id, S::no), integer (ID::click, S::no), integer (ID::hold, S::no),
                boolean (ID::is_momentary, S::no) } },

            { ID::QUINTOR,
              Tree::state,
              { ID::ZERRA },
              false,
              { { ID::MAPPING, 0, maxMappingsPerPreset } },
              { boolean (ID::accumulative_movements, S::no), boolean (ID::active_by_default, S::no),
                floating (ID::tap_sensitivity, S::no) } },

            // Saved filtered: only the entries marked autoconnect, without is_connected and rssi.
            { ID::BLUETOOTH_DEVICES,
              Tree::state,
              { ID::TESSEL },
              false,
              { { ID::BLUETOOTH_DEVICE, 0, unlimited } },
              { integer (ID::status, S::yes) } },

            { ID::BLUETOOTH_DEVICE,
              Tree::state,
              { ID::BLUETOOTH_DEVICES },
              false,
              {},
              { text (ID::address, S::yes), text (ID::name, S::yes), integer (ID::rssi, S::no),
                boolean (ID::is_connected, S::no), integer (ID::last_seen, S::yes), integer (ID::max_pdu_size, S::yes),
                boolean (ID::autoconnect, S::yes), boolean (ID::is_available, S::yes),
                boolean (ID::needs_firmware_update, S::no) } },

            { ID::FIRMWARE_UPDATE,
              Tree::state,
              { ID::TESSEL },
              false,
              {},
              { integer (ID::prn_value, S::no), integer (ID::packet_size, S::no), integer (ID::firmware_size, S::no),
                integer (ID::init_packet_size, S::no), integer (ID::offset, S::no), integer (ID::object_size, S::no),
                integer (ID::num_confirmed_objects, S::no) } },

            // The adapter tree
            { ID::BLUETOOTH_ADAPTER,
              Tree::adapter,
              {},
              true,
              { { ID::BLUETOOTH_DEVICE, 0, unlimited } },
              { integer (ID::status, S::no) } },

            { ID::BLUETOOTH_DEVICE,
              Tree::adapter,
              { ID::BLUETOOTH_ADAPTER },
              false,
              { { ID::SERVICE, 0, unlimited } },
              { text (ID::name, S::no), text (ID::address, S::no), integer (ID::rssi, S::no),
                integer (ID::last_seen, S::no), boolean (ID::is_connected, S::no),
                integer (ID::max_pdu_size, S::no) } },

            { ID::SERVICE,
              Tree::adapter,
              { ID::BLUETOOTH_DEVICE, ID::SCAN },
              false,
              { { ID::CHARACTERISTIC, 0, unlimited } },
              { text (ID::uuid, S::no) } },

            { ID::CHARACTERISTIC,
              Tree::adapter,
              { ID::SERVICE },
              false,
              {},
              { text (ID::uuid, S::no), boolean (ID::can_write_with_response, S::no),
                boolean (ID::can_write_without_response, S::no) } },

            // Answers of a device during a firmware update, passed between the update's state machines
            { ID::RESPONSE,
              Tree::response,
              {},
              true,
              {},
              { integer (ID::opcode, S::no), integer (ID::result, S::no), integer (ID::offset, S::no),
                integer (ID::checksum, S::no), integer (ID::extended_error, S::no),
                integer (ID::object_size, S::no) } },

            { ID::DFU_RESPONSE,
              Tree::response,
              {},
              true,
              {},
              { integer (ID::opcode, S::no), integer (ID::result, S::no) } },
        };
    }

    std::vector<CommandInfo> makeCommands()
    {
        return {
            { ID::SCAN,
              Tree::adapter,
              { ID::BLUETOOTH_ADAPTER },
              { boolean (ID::should_start, S::no) },
              { ID::SERVICE } },
            { ID::CONNECT, Tree::adapter, { ID::BLUETOOTH_DEVICE }, {}, {} },
            { ID::DISCOVER_SERVICES, Tree::adapter, { ID::BLUETOOTH_DEVICE }, {}, {} },
            { ID::SERVICES_DISCOVERED, Tree::adapter, { ID::BLUETOOTH_DEVICE }, {}, {} },
            { ID::DISCOVER_CHARACTERISTICS, Tree::adapter, { ID::SERVICE }, {}, {} },
            { ID::ENABLE_NOTIFICATIONS, Tree::adapter, { ID::CHARACTERISTIC }, {}, {} },
            { ID::ENABLE_INDICATIONS, Tree::adapter, { ID::CHARACTERISTIC }, {}, {} },
            { ID::NOTIFICATIONS_ARE_ENABLED, Tree::adapter, { ID::CHARACTERISTIC }, {}, {} },
            { ID::NEW_DEVICE, Tree::state, { ID::TESSEL }, {}, { ID::ZERRA } },
            { ID::UPDATE_FIRMWARE, Tree::state, { ID::TESSEL }, {}, { ID::ZERRA } },
            { ID::INCREMENT_PRESET, Tree::state, { ID::TESSEL }, {}, {} },
            { ID::DECREMENT_PRESET, Tree::state, { ID::TESSEL }, {}, {} },
            { ID::LOAD_STANDALONE_BANK, Tree::state, { ID::ZERRA }, {}, {} },
            { ID::START_UPDATE, Tree::state, { ID::FIRMWARE_UPDATE }, {}, {} },
            { ID::UPDATE_FINISHED, Tree::state, { ID::FIRMWARE_UPDATE }, {}, {} },
            { ID::UPDATE_FAILED, Tree::state, { ID::FIRMWARE_UPDATE }, {}, {} },
            { ID::UPDATE_UNCONFIRMED, Tree::state, { ID::FIRMWARE_UPDATE }, {}, {} },
        };
    }
} // namespace

const PropertyInfo* NodeInfo::findProperty (const juce::Identifier& property) const
{
    for (const auto& info : properties)
        if (info.name == property)
            return &info;

    return nullptr;
}

const std::vector<NodeInfo>& nodes()
{
    static const auto all = makeNodes();
    return all;
}

const NodeInfo* findNode (const juce::Identifier& type, Tree tree)
{
    for (const auto& node : nodes())
        if (node.type == type && node.tree == tree)
            return &node;

    return nullptr;
}

const std::vector<CommandInfo>& commands()
{
    static const auto all = makeCommands();
    return all;
}

const CommandInfo* findCommand (const juce::Identifier& type)
{
    for (const auto& command : commands())
        if (command.type == type)
            return &command;

    return nullptr;
}

bool isCommand (const juce::Identifier& type) { return findCommand (type) != nullptr; }

const std::vector<SettingsKeyInfo>& settingsKeys()
{
    static const std::vector<SettingsKeyInfo>
        all {
            { ID::audioSetup, K::text, {} }, // the audio device manager's state as XML
            { ID::shouldMuteInput, K::boolean, true },
            { ID::filterState, K::text, {} },  // the processor state as memory-block base-64 text
            { ID::windowX, K::integer, -100 }, // -100 in either position centres the window
            { ID::windowY, K::integer, -100 },
            { ID::windowW, K::integer, 830 },
            { ID::windowH, K::integer, 670 },
            { ID::alwaysOnTop, K::boolean, false },
        };
    return all;
}

const std::vector<AnalyticsEventInfo>& analyticsEvents()
{
    static const std::vector<AnalyticsEventInfo> all {
        { ID::application_started, true },
        { ID::application_shutdown, false },
        { ID::application_crash, false },
        { ID::zerra_connected, true },
        { ID::zerra_disconnected, false },
        { ID::mode_changed, false },
        { ID::video_call_window_selected, false },
        { ID::action_performed, false },
        { ID::page_view, true },
        { ID::preset_bank_loaded, true },
        { ID::new_plugin, true },
        { ID::delete_plugin, true },
        { ID::new_preset, true },
        { ID::delete_preset, true },
        { ID::firmware_update_started, true },
        { ID::firmware_update_finished, true },
        { ID::sidebar_visible, true },
    };
    return all;
}

bool isRuntimeOnly (const juce::Identifier& nodeType, const juce::Identifier& property)
{
    if (const auto* node = findNode (nodeType))
        if (const auto* info = node->findProperty (property))
            return info->saved != Saved::yes;

    return false;
}
} // namespace Schema
