#pragma once

#include "common/firmware/FirmwareRecords.h"
#include "common/firmware/entry/EntryMachine.h"
#include "common/fsm/FsmUtils.h"
#include "common/zerra/FramePacking.h"
#include "common/zerra/Messages.h"
#include "devicelink/AdapterTreeGuards.h"
#include "devicelink/ConnectionMachine.h"
#include "platform/Logging.h"
#include "vocabulary/AdapterIdentifiers.h"
#include "vocabulary/FirmwareAnalyticsIdentifiers.h"
#include "vocabulary/TreeHelpers.h"

#include <array>

/** Finds out whether a device whose answer to the last Execute never came took the image.

    A device that took it restarts into the new firmware and shows itself again under its
    application's address; asked for its device information, as a ring connection asks, it tells
    the version it runs. So the machine scans, connects the device when it is seen again, subscribes
    to the ring data characteristic and asks for the information. The version of the image ends the
    update as finished; another version ends it as failed, and so does the device's bootloader
    showing itself again under its own address (the device did not start the image). When the
    device does not show itself or does not tell its version in time, or its application's address
    is not known (an update begun in the bootloader, or of an output module, whose version no
    connection reads), the outcome is posted as not confirmed (UPDATE_UNCONFIRMED): never as failed.

    Every waiting state has a time-out (the updater's watchdog raises it). Message thread only. */
namespace fsm
{
/** What the check knows: the adapter tree it commands, the addresses of the device's two faces (the
    application's empty when not known), the version of the image, and the FIRMWARE_UPDATE node on
    which the outcome is posted. */
struct CheckContext
{
    juce::ValueTree adapterTree;
    juce::String applicationAddress;
    juce::String bootloaderAddress;
    Zerra::Version newVersion;
    juce::ValueTree firmwareNode;

    bool isApplication (const juce::ValueTree& node) const
    {
        return applicationAddress.isNotEmpty() && node.hasType (ID::BLUETOOTH_DEVICE) && node[ID::address].toString() == applicationAddress;
    }

    juce::ValueTree findApplication() const
    {
        return applicationAddress.isEmpty() ? juce::ValueTree() : adapterTree.getChildWithProperty (ID::address, applicationAddress);
    }
};

namespace check
{
    struct idle {};
    struct looking {};
    struct connecting {};
    struct discovering_services {};
    struct discovering_characteristics {};
    struct enabling_notifications {};
    struct reading_version {};
    struct failed {};
    struct unconfirmed {};
} // namespace check

/** The check over a transport that offers write (uuid, bytes, withResponse). */
template <class Transport>
struct installation_check
{
    using initial_state = check::idle;
    using dependencies = fsm::dependencies<CheckContext, Transport>;
    using logger = FSMDebugLogger;

    auto operator()() const
    {
        using namespace check;
        using events::child_added;
        using events::child_removed;
        using events::property_changed;
        using events::start_check;
        using events::timeout;
        using events::version_read;
        using events::write_failed;

        //==============================================================================
        // Guards
        // The application is listed and not connected: seen since its link ended (a node goes when
        // its link ends and comes back with a sighting).
        const auto application_listed = [] (const CheckContext& c)
        {
            const auto node = c.findApplication();
            return node.isValid() && ! (bool) node[ID::is_connected];
        };
        const auto application_added = [] (const child_added& e, const CheckContext& c) { return c.isApplication (e.child); };
        const auto application_seen = [] (const property_changed& e, const CheckContext& c)
        { return c.isApplication (e.tree) && e.property == ID::last_seen && ! (bool) e.tree[ID::is_connected]; };
        const auto application_connected = [] (const property_changed& e, const CheckContext& c)
        { return c.isApplication (e.tree) && e.property == ID::is_connected && (bool) e.tree[ID::is_connected]; };
        const auto application_removed = [] (const child_removed& e, const CheckContext& c) { return c.isApplication (e.child); };
        // The bootloader listed anew under its address and a bootloader name: its link had ended, and
        // the device still waits for an image.
        const auto bootloader_back = [] (const child_added& e, const CheckContext& c)
        {
            return e.child.hasType (ID::BLUETOOTH_DEVICE) && e.child[ID::address].toString() == c.bootloaderAddress
                   && Dfu::isBootloaderName (e.child[ID::name].toString());
        };
        const auto services_listed = [] (const child_added& e, const CheckContext& c)
        { return e.child.hasType (ID::SERVICES_DISCOVERED) && c.isApplication (e.parent); };
        const auto notifications_enabled = [] (const child_added& e) { return e.child.hasType (ID::NOTIFICATIONS_ARE_ENABLED); };
        const auto application_known = [] (const CheckContext& c) { return c.applicationAddress.isNotEmpty(); };
        const auto runs_new_version = [] (const version_read& e, const CheckContext& c)
        {
            return e.version.major == c.newVersion.major && e.version.minor == c.newVersion.minor && e.version.patch == c.newVersion.patch;
        };

        //==============================================================================
        // Actions
        // Rings advertise their data service, devices in their bootloader the DFU service.
        struct scan
        {
            bool start;
            void operator() (CheckContext& c) const
            {
                juce::ValueTree command (ID::SCAN, { { ID::should_start, start } });

                if (start)
                    for (const auto* uuid : { potential_zerra::ringDataService, Dfu::serviceUuid })
                        command.appendChild (juce::ValueTree (ID::SERVICE, { { ID::uuid, juce::String (uuid) } }), nullptr);

                c.adapterTree.appendChild (command, nullptr);
                c.adapterTree.removeChild (command, nullptr);
            }
        };
        const auto connect_listed = [] (const CheckContext& c) { message (c.findApplication(), ID::CONNECT); };
        const auto connect_added = [] (const child_added& e) { message (e.child, ID::CONNECT); };
        const auto connect_seen = [] (const property_changed& e) { message (e.tree, ID::CONNECT); };
        const auto discover_services = [] (const CheckContext& c) { message (c.findApplication(), ID::DISCOVER_SERVICES); };
        const auto discover_characteristics = [] (const child_added& e) { message (e.child, ID::DISCOVER_CHARACTERISTICS); };
        const auto subscribe = [] (const CheckContext& c)
        { message (find_service (c.findApplication(), juce::Uuid (potential_zerra::ringDataCharacteristic)), ID::ENABLE_NOTIFICATIONS); };
        // The device information request (Api::Query 0x03, no payload) in one frame: ten bytes, within
        // the smallest write a connection carries.
        const auto request_information = [] (Transport& t)
        {
            const auto request = Zerra::Messages::request (Zerra::Api::Query::info);
            std::array<std::byte, Zerra::Frame::overhead + 8> frame {};
            const auto groups = Zerra::Frame::groupCount (request.size());
            frame[0] = Zerra::Frame::start;
            std::copy (std::begin (Zerra::Frame::manufacturer), std::end (Zerra::Frame::manufacturer), frame.begin() + 1);
            Zerra::Frame::pack (request.bytes(), frame.data() + 4);
            frame[4 + groups] = Zerra::Frame::end;
            t.write (juce::Uuid (potential_zerra::ringDataCharacteristic), gsl::span<const std::byte> (frame.data(), groups + Zerra::Frame::overhead), true);
        };
        const auto confirmed = [] (const version_read& e, CheckContext& c)
        {
            Logging::logMessage ("Firmware update: the device runs firmware {}, the version of the image: the update is confirmed", Dfu::toText (e.version));
            message (c.firmwareNode, ID::UPDATE_FINISHED);
        };
        const auto other_version = [] (const version_read& e, CheckContext& c)
        {
            Logging::logMessage ("Firmware update failed: the device came back with firmware {}, not {}", Dfu::toText (e.version), Dfu::toText (c.newVersion));
            message (c.firmwareNode, ID::UPDATE_FAILED);
        };
        const auto back_in_bootloader = [] (CheckContext& c)
        {
            Logging::logMessage ("Firmware update failed: the device came back in its bootloader, without the new firmware");
            message (c.firmwareNode, ID::UPDATE_FAILED);
        };
        struct not_confirmed
        {
            const char* why;
            void operator() (CheckContext& c) const
            {
                Logging::logMessage ("Firmware update could not be confirmed: {}", why);
                message (c.firmwareNode, ID::UPDATE_UNCONFIRMED);
            }
        };
        const not_confirmed notSeen { "the device was not seen again in its application" };
        const not_confirmed noVersion { "the device did not tell its version in time" };
        const not_confirmed lost { "the device was lost before it told its version" };

        // clang-format off
        return make_table (
            row<idle, start_check, connecting> (application_listed, scan { true }, connect_listed),
            row<idle, start_check, looking> ({}, scan { true }),

            row<looking, child_added, connecting> (application_added, connect_added),
            row<looking, property_changed, connecting> (application_seen, connect_seen),
            row<looking, child_added, failed> (bootloader_back, scan { false }, back_in_bootloader),

            row<connecting, property_changed, discovering_services> (application_connected, scan { false }, discover_services),

            row<discovering_services, child_added, discovering_characteristics> (boot::service_added { BleUuid::bytesOf (potential_zerra::ringDataService) },
                                                                                 discover_characteristics),
            row<discovering_services, child_added, unconfirmed> (services_listed, not_confirmed { "the device offers no ring data service to tell its version" }),

            row<discovering_characteristics, child_added, enabling_notifications> (characteristic_added (potential_zerra::ringDataCharacteristic), subscribe),

            row<enabling_notifications, child_added, reading_version> (notifications_enabled, request_information),

            row<reading_version, version_read, terminate> (runs_new_version, confirmed),
            row<reading_version, version_read, failed> ({}, other_version),
            row<reading_version, write_failed, unconfirmed> ({}, not_confirmed { "the device information request could not be written" }),

            row<connecting, child_removed, unconfirmed> (application_removed, lost),
            row<discovering_services, child_removed, unconfirmed> (application_removed, lost),
            row<discovering_characteristics, child_removed, unconfirmed> (application_removed, lost),
            row<enabling_notifications, child_removed, unconfirmed> (application_removed, lost),
            row<reading_version, child_removed, unconfirmed> (application_removed, lost),

            row<looking, timeout, unconfirmed> (application_known, scan { false }, notSeen),
            row<looking, timeout, unconfirmed> ({}, scan { false }, not_confirmed { "the device is not known in its application (the update began in its bootloader, or it is an output module, whose version no connection reads)" }),
            row<connecting, timeout, unconfirmed> ({}, scan { false }, noVersion),
            row<discovering_services, timeout, unconfirmed> ({}, noVersion),
            row<discovering_characteristics, timeout, unconfirmed> ({}, noVersion),
            row<enabling_notifications, timeout, unconfirmed> ({}, noVersion),
            row<reading_version, timeout, unconfirmed> ({}, noVersion));
        // clang-format on
    }
};
} // namespace fsm
