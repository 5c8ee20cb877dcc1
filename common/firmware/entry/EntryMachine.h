#pragma once

#include "common/firmware/FirmwareRecords.h"
#include "common/fsm/FsmUtils.h"
#include "devicelink/AdapterTreeGuards.h"
#include "platform/Logging.h"
#include "vocabulary/AdapterIdentifiers.h"
#include "vocabulary/FirmwareAnalyticsIdentifiers.h"
#include "vocabulary/TreeHelpers.h"

/** Brings a device into its DFU bootloader and connects it with the control point's notifications on.

    Application mode: connect, find the DFU service and its buttonless characteristic, subscribe to its
    indications, write the enter-bootloader request, then find the device again under a bootloader name,
    connect it and subscribe to the control point. A device already in its bootloader is recognised by
    its name when it connects and goes straight to the second half.

    The machine acts only through command nodes on the adapter tree and the one buttonless write; it
    learns about the device only from the tree events and parsed answers the updater hands it. It ends in
    `ready_to_update`, or in `failed` after posting UPDATE_FAILED with a log line: when a waiting state
    times out, the device refuses to enter its bootloader, a device lacks the DFU service, a write is
    refused, or the device disappears outside the restart into its bootloader. */
namespace fsm
{
/** What the entry machine knows of the update: the adapter tree it commands, the address of the device
    it works on (the updater rewrites it on every CONNECT), the kind of device, and the FIRMWARE_UPDATE
    node on which a failure is posted. */
struct EntryContext
{
    juce::ValueTree adapterTree;
    juce::String address;
    Dfu::DeviceKind kind = Dfu::DeviceKind::ring;
    juce::ValueTree firmwareNode;

    juce::ValueTree findDevice() const { return adapterTree.getChildWithProperty (ID::address, address); }

    bool isOurs (const juce::ValueTree& node) const
    {
        return node.hasType (ID::BLUETOOTH_DEVICE) && node[ID::address].toString() == address;
    }

    /** A bootloader name of the kind of device being updated: an output module's bootloader never
        takes a ring's image, nor the other way round. */
    bool hasOurBootloaderName (const juce::ValueTree& node) const
    {
        return Dfu::kindOfBootloaderName (node[ID::name].toString()) == kind;
    }

    void fail (const juce::String& why) const
    {
        Logging::logMessage ("Firmware update failed: {}", why);
        message (firmwareNode, ID::UPDATE_FAILED);
    }
};

namespace boot
{
    /** Holds for a SERVICE node added with the uuid (compared as 16 bytes, like characteristic_added). */
    struct service_added
    {
        std::array<std::uint8_t, 16> uuid;

        bool operator() (const events::child_added& e) const
        {
            return e.child.hasType (ID::SERVICE) && BleUuid::bytesOf (e.child[ID::uuid].toString()) == uuid;
        }
    };

    struct idle {};
    struct starting {};
    struct connecting {};
    struct discovering_services {};
    struct discovering_bl_details {};
    struct enabling_bl_notifications {};
    struct requesting_switch_bl {};
    struct waiting_to_reconnect_dfu {};
    struct connecting_dfu {};
    struct bl_discovering_services {};
    struct bl_discovering_details {};
    struct enabling_dfu_notifications {};
    struct ready_to_update {};
    struct failed {};
} // namespace boot

template <class Transport>
struct firmware_update
{
    using initial_state = boot::idle;
    using dependencies = fsm::dependencies<EntryContext, Transport>;
    using logger = FSMDebugLogger;

    auto operator()() const
    {
        using namespace boot;
        using events::child_added;
        using events::child_removed;
        using events::dfu_response;
        using events::property_changed;
        using events::start_update;
        using events::timeout;
        using events::write_failed;

        //==============================================================================
        // Guards
        const auto our_device_added = [] (const child_added& e, const EntryContext& c) { return c.isOurs (e.child); };
        const auto our_device_changed = [] (const property_changed& e, const EntryContext& c) { return c.isOurs (e.tree); };
        const auto our_device_removed = [] (const child_removed& e, const EntryContext& c) { return c.isOurs (e.child); };
        const auto last_seen_changed = [] (const property_changed& e) { return e.property == ID::last_seen; };
        const auto became_connected = [] (const property_changed& e)
        { return e.tree.hasType (ID::BLUETOOTH_DEVICE) && e.property == ID::is_connected && (bool) e.tree[ID::is_connected]; };
        const auto bootloader_name_changed = [] (const property_changed& e, const EntryContext& c) { return c.hasOurBootloaderName (e.tree); };
        const auto bootloader_added = [] (const child_added& e, const EntryContext& c)
        { return e.child.hasType (ID::BLUETOOTH_DEVICE) && c.hasOurBootloaderName (e.child); };
        const auto notifications_enabled = [] (const child_added& e) { return e.child.hasType (ID::NOTIFICATIONS_ARE_ENABLED); };
        const auto services_listed = [] (const child_added& e, const EntryContext& c)
        { return e.child.hasType (ID::SERVICES_DISCOVERED) && c.isOurs (e.parent); };
        const auto answers_switch = [] (const dfu_response& e)
        { return e.tree.hasType (ID::DFU_RESPONSE) && ((int) e.tree[ID::opcode] & 0xff) == Dfu::enterBootloader; };
        const auto switch_accepted = [] (const dfu_response& e) { return ((int) e.tree[ID::result] & 0xff) == Dfu::success; };

        //==============================================================================
        // Actions
        const auto connect_added = [] (const child_added& e) { message (e.child, ID::CONNECT); };
        const auto connect_changed = [] (const property_changed& e) { message (e.tree, ID::CONNECT); };
        const auto discover_services = [] (const EntryContext& c) { message (c.findDevice(), ID::DISCOVER_SERVICES); };
        const auto discover_characteristics = [] (const child_added& e) { message (e.child, ID::DISCOVER_CHARACTERISTICS); };
        struct subscribe
        {
            const char* uuid;
            bool indications;
            void operator() (const EntryContext& c) const
            {
                message (find_service (c.findDevice(), juce::Uuid (uuid)), indications ? ID::ENABLE_INDICATIONS : ID::ENABLE_NOTIFICATIONS);
            }
        };
        const auto request_bootloader = [] (Transport& t)
        {
            const std::byte request[] { std::byte { Dfu::enterBootloader } };
            t.write (t.buttonless, gsl::span<const std::byte> (request, 1), true);
        };
        // The scan for the restarted device starts before the request is written, so that a bootloader
        // that is already advertising nearby is in the tree before the device restarts, and is not
        // taken for it (only devices added after the restart began are considered).
        const auto scan_for_bootloader = [] (EntryContext& c)
        {
            juce::ValueTree scan (ID::SCAN, { { ID::should_start, true } });
            scan.appendChild (juce::ValueTree (ID::SERVICE, { { ID::uuid, juce::String (Dfu::serviceUuid) } }), nullptr);
            c.adapterTree.appendChild (scan, nullptr);
            c.adapterTree.removeChild (scan, nullptr);
        };
        const auto stop_scan = [] (EntryContext& c)
        {
            juce::ValueTree scan (ID::SCAN, { { ID::should_start, false } });
            c.adapterTree.appendChild (scan, nullptr);
            c.adapterTree.removeChild (scan, nullptr);
        };
        struct fail
        {
            const char* why;
            void operator() (const EntryContext& c) const { c.fail (why); }
        };
        const fail timedOut { "the device did not answer in time" };
        const fail lost { "the device was lost" };
        const fail noService { "the device offers no DFU service" };
        const fail writeFailed { "the request to enter the bootloader could not be written" };

        // clang-format off
        return make_table (
            row<idle, start_update, starting>(),

            row<starting, child_added, connecting> (our_device_added, connect_added),
            row<starting, property_changed, connecting> (both (last_seen_changed, our_device_changed), connect_changed),

            row<connecting, property_changed, bl_discovering_services> (both (our_device_changed, both (became_connected, bootloader_name_changed)), discover_services),
            row<connecting, property_changed, discovering_services> (both (our_device_changed, became_connected), discover_services),

            row<discovering_services, child_added, discovering_bl_details> (service_added { BleUuid::bytesOf (Dfu::serviceUuid) }, discover_characteristics),
            row<discovering_services, child_added, failed> (services_listed, noService),

            row<discovering_bl_details, child_added, enabling_bl_notifications> (characteristic_added (Dfu::buttonlessUuid),
                                                                                subscribe { Dfu::buttonlessUuid, true }),

            row<enabling_bl_notifications, child_added, requesting_switch_bl> (notifications_enabled, scan_for_bootloader, request_bootloader),

            row<requesting_switch_bl, dfu_response, waiting_to_reconnect_dfu> (both (answers_switch, switch_accepted)),
            row<requesting_switch_bl, dfu_response, failed> (answers_switch, fail { "the device refused to enter its bootloader" }),
            row<requesting_switch_bl, child_removed, waiting_to_reconnect_dfu> (our_device_removed),
            row<requesting_switch_bl, write_failed, failed> ({}, writeFailed),

            row<waiting_to_reconnect_dfu, child_added, connecting_dfu> (bootloader_added, connect_added),

            row<connecting_dfu, property_changed, bl_discovering_services> (both (our_device_changed, became_connected), stop_scan, discover_services),

            row<bl_discovering_services, child_added, bl_discovering_details> (service_added { BleUuid::bytesOf (Dfu::serviceUuid) }, discover_characteristics),
            row<bl_discovering_services, child_added, failed> (services_listed, noService),

            row<bl_discovering_details, child_added, enabling_dfu_notifications> (characteristic_added (Dfu::controlPointUuid),
                                                                                 subscribe { Dfu::controlPointUuid, false }),

            row<enabling_dfu_notifications, child_added, ready_to_update> (notifications_enabled),

            row<connecting, child_removed, failed> (our_device_removed, lost),
            row<discovering_services, child_removed, failed> (our_device_removed, lost),
            row<discovering_bl_details, child_removed, failed> (our_device_removed, lost),
            row<enabling_bl_notifications, child_removed, failed> (our_device_removed, lost),
            row<connecting_dfu, child_removed, failed> (our_device_removed, lost),
            row<bl_discovering_services, child_removed, failed> (our_device_removed, lost),
            row<bl_discovering_details, child_removed, failed> (our_device_removed, lost),
            row<enabling_dfu_notifications, child_removed, failed> (our_device_removed, lost),

            row<starting, timeout, failed> ({}, fail { "the device was not found" }),
            row<connecting, timeout, failed> ({}, fail { "the device did not connect" }),
            row<discovering_services, timeout, failed> ({}, timedOut),
            row<discovering_bl_details, timeout, failed> ({}, timedOut),
            row<enabling_bl_notifications, timeout, failed> ({}, timedOut),
            row<requesting_switch_bl, timeout, failed> ({}, timedOut),
            row<waiting_to_reconnect_dfu, timeout, failed> ({}, fail { "the device did not come back in its bootloader" }),
            row<connecting_dfu, timeout, failed> ({}, fail { "the device did not connect in its bootloader" }),
            row<bl_discovering_services, timeout, failed> ({}, timedOut),
            row<bl_discovering_details, timeout, failed> ({}, timedOut),
            row<enabling_dfu_notifications, timeout, failed> ({}, timedOut));
        // clang-format on
    }
};
} // namespace fsm
