#include "devicelink/ConnectionMachine.h"

#include "bluetooth/BleUuid.h"
#include "common/zerra/Messages.h"
#include "common/zerra/SendQuery.h"
#include "devicelink/RingPresetTree.h"
#include "platform/Logging.h"
#include "vocabulary/TreeHelpers.h"

namespace fsm
{
namespace
{
    // The leading decimal integer of a text after optional blanks and a sign; 0 when no digit follows.
    int leadingInteger (const juce::String& part)
    {
        auto p = part.getCharPointer();

        while (p.isWhitespace())
            ++p;

        bool negative = false;

        if (*p == '+' || *p == '-')
            negative = (p.getAndAdvance() == '-');

        long long value = 0;

        while (p.isDigit())
        {
            value = (value * 10 + (p.getAndAdvance() - '0')) & 0xffffffffLL; // only the low bits matter
        }

        return (int) (negative ? -value : value);
    }

    /** Sends a command node with the ring node as its only child to the root, and takes the ring node
        back out when no receiver took it, so the ring node is left without a parent as before. */
    void raiseWithRing (potential_zerra::ValueTreeNodes& nodes, const juce::Identifier& type)
    {
        if (! nodes.root.isValid())
            return;

        juce::ValueTree command (type);
        command.appendChild (nodes.ring, nullptr);
        nodes.root.appendChild (command, nullptr);
        nodes.root.removeChild (command, nullptr);

        if (nodes.ring.getParent() == command)
            command.removeChild (nodes.ring, nullptr);
    }

    template <class Header>
    void sendOverData (RingLink& link, const Header& header)
    {
        if (link.data != nullptr)
            send_query (*link.data, header);
    }
} // namespace

Zerra::Version parse_firmware_version (const juce::String& text)
{
    auto trimmed = text;

    while (trimmed.startsWithChar ('v'))
        trimmed = trimmed.substring (1);

    juce::StringArray parts;
    parts.addTokens (trimmed, ".", {});

    if (parts.size() != 3)
        return {};

    return { (std::uint8_t) (leadingInteger (parts[0]) & 0xff), (std::uint8_t) (leadingInteger (parts[1]) & 0xff),
             (std::uint8_t) (leadingInteger (parts[2]) & 0xff) };
}

bool is_firmware_supported (const juce::String& text)
{
    const auto v = parse_firmware_version (text);
    const auto& m = lowest_supported_firmware;
    return std::tie (v.major, v.minor, v.patch) >= std::tie (m.major, m.minor, m.patch);
}

bool services_discovered_guard::operator() (const events::child_added& event) const
{
    return event.child.hasType (ID::SERVICES_DISCOVERED);
}

notifications_enabled_guard notifications_enabled (juce::StringRef uuidText) { return { BleUuid::bytesOf (uuidText) }; }

bool notifications_enabled_guard::operator() (const events::child_added& event) const
{
    return event.child.hasType (ID::NOTIFICATIONS_ARE_ENABLED) && event.parent.hasType (ID::CHARACTERISTIC)
           && BleUuid::bytesOf (event.parent[ID::uuid].toString()) == uuid;
}

bool has_service_guard::operator() (const RingLink& link) const
{
    const auto device = link.device();

    for (const auto& child : device)
        if (child[ID::uuid].toString() == uuid)
            return true;

    return false;
}

bool firmware_supported_guard::operator() (const events::property_changed& event) const
{
    return is_firmware_supported (event.tree[ID::firmware_version].toString());
}

//==============================================================================
using pz = potential_zerra;

void pz::discover_services::operator() (RingLink& link) const { message (link.device(), ID::DISCOVER_SERVICES); }

void pz::discover_characteristics::operator() (RingLink& link) const
{
    message (link.device().getChildWithProperty (ID::uuid, service.toLowerCase()), ID::DISCOVER_CHARACTERISTICS);
}

void pz::enable_notifications::operator() (RingLink& link) const
{
    message (find_service (link.device(), juce::Uuid (characteristic)), ID::ENABLE_NOTIFICATIONS);
}

void pz::request_info::operator() (RingLink& link) const { sendOverData (link, Zerra::Api::Query { 1, Zerra::Api::Query::info, 0 }); }

void pz::request_info_over_midi::operator() (RingLink& link) const
{
    // The information request as one ring frame in a system-exclusive message.
    static constexpr juce::uint8 frame[] { 0xf0, 0x00, 0x21, 0x40, 0x00, 0x40, 0x60, 0x00, 0x00, 0xf7 };

    if (link.midi != nullptr)
        link.midi->pushMidiMessage (juce::MidiMessage (frame, (int) sizeof (frame), 0.0));
}

bool pz::info_readable::operator() (const events::response& event) const
{
    return Zerra::Messages::readDeviceInfo (event.payload).has_value(); // logs what it cannot read
}

void pz::store_device_info::operator() (const events::response& event, ValueTreeNodes& nodes) const
{
    const auto info = Zerra::Messages::readDeviceInfo (event.payload);

    if (! info)
        return;

    // firmware_version last: its write runs the version gate (rows 11 and 12) at once.
    nodes.ring.setProperty (ID::mac_address, info->macText(), nullptr);
    nodes.ring.setProperty (ID::serial_number, info->serialNumber, nullptr);
    nodes.ring.setProperty (ID::firmware_version, info->firmwareText(), nullptr);
}

void pz::raise_update_firmware::operator() (ValueTreeNodes& nodes, RingSetup& setup) const
{
    setup.firmwareRefused = true;
    Logging::logMessage ("Ring firmware {} is older than {}.{}.{}: the firmware update is raised",
                         nodes.ring[ID::firmware_version].toString(), lowest_supported_firmware.major,
                         lowest_supported_firmware.minor, lowest_supported_firmware.patch);
    raiseWithRing (nodes, ID::UPDATE_FIRMWARE);
}

void pz::request_device_mode::operator() (RingLink& link) const
{
    if (link.data != nullptr)
        send_query (*link.data, Zerra::Api::Query { 1, Zerra::Api::Query::device_mode, 1 }, Zerra::DeviceMode::application);
}

void pz::read_settings::operator() (RingLink& link) const
{
    sendOverData (link, Zerra::Query { 1, Zerra::Query::read_settings, 0 });
    sendOverData (link, Zerra::Query { 1, Zerra::Query::gyro_bias, 0 });
}

bool pz::settings_readable::operator() (const events::response& event) const
{
    return Zerra::readRingSettings (event.payload).has_value();
}

void pz::store_settings::operator() (const events::response& event, ValueTreeNodes& nodes, RingSetup& setup) const
{
    const auto settings = Zerra::readRingSettings (event.payload);

    if (! settings)
        return;

    setup.brightness = settings->brightness;
    setup.second = settings->second;

    nodes.ring.setProperty (ID::orientation, (int) settings->orientation, nullptr);
    nodes.ring.setProperty (ID::name, settings->name, nullptr);
    Util::populateWithButtonConfig (nodes.ring, settings->buttons, nullptr);

    Logging::logMessage ("Received settings:\n  Name: {}\n  Orientation:{}\n  Brightness: {:.6g}", settings->name,
                         settings->orientation == Zerra::RingSettings::right ? "Right" : "Left", settings->brightness);
}

void pz::raise_new_device::operator() (ValueTreeNodes& nodes) const { raiseWithRing (nodes, ID::NEW_DEVICE); }

void pz::read_quintor_slots::operator() (RingLink& link) const
{
    sendOverData (link, Zerra::Query { 1, Zerra::Query::read_quintor, 0 });
}

bool pz::quintor_readable::operator() (const events::response& event) const
{
    return Zerra::readQuintor (event.payload).has_value();
}

void pz::store_quintor::operator() (const events::response& event, ValueTreeNodes& nodes) const
{
    const auto record = Zerra::readQuintor (event.payload);

    if (! record)
        return;

    auto node = Util::valueTreeFromQuintor (*record);
    Logging::logMessage ("Quintor slots:\n{}\n", node.toXmlString());
    nodes.ring.appendChild (node, nullptr);
}

void pz::request_battery::operator() (RingLink& link) const
{
    sendOverData (link, Zerra::Api::Query { 1, Zerra::Api::Query::battery, 0 });
}

void pz::load_standalone_bank::operator() (ValueTreeNodes& nodes) const { message (nodes.ring, ID::LOAD_STANDALONE_BANK); }

void pz::log_gave_up::operator() (ValueTreeNodes& nodes) const
{
    Logging::logMessage ("Ring {}: set-up given up in {} after {} time-outs of {} ms", nodes.ring[ID::name].toString(),
                         state, maxAttempts, timeoutPeriodMs);
}
} // namespace fsm
