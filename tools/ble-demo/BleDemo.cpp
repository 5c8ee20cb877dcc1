#include "bluetooth/BleAdapter.h"
#include "bluetooth/BleTransport.h"
#include "bluetooth/SimulatedRing.h"
#include "devicelink/AdapterTreeGuards.h"
#include "common/zerra/BluetoothBridge.h"
#include "common/zerra/Messages.h"
#include "vocabulary/AdapterIdentifiers.h"
#include "vocabulary/TreeHelpers.h"

#include "tests/support/MessagePump.h"

#include <juce_events/juce_events.h>

#include <iostream>

namespace
{
struct Printer : juce::ValueTree::Listener
{
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override
    {
        if (child.hasType (ID::BLUETOOTH_DEVICE))
            std::cout << "found " << child[ID::name].toString() << " (" << child[ID::address].toString() << "), rssi "
                      << (int) child[ID::rssi] << std::endl;
        else if (child.hasType (ID::SERVICE) || child.hasType (ID::CHARACTERISTIC))
            std::cout << "  " << child.getType().toString() << " " << child[ID::uuid].toString() << " under "
                      << parent.getType().toString() << std::endl;
    }
};

bool waitFor (const std::function<bool()>& condition, int milliseconds)
{
    return tessel::test::pumpUntil (condition, milliseconds);
}

juce::String describe (gsl::span<const std::byte> message)
{
    if (message.size() < Zerra::headerSize)
        return "short message";

    const auto id = (int) message[1];
    const auto payload = message.subspan (Zerra::headerSize);

    switch (id)
    {
        case Zerra::Api::Query::info:
            if (const auto info = Zerra::Messages::readDeviceInfo (payload))
                return "device information: firmware " + info->firmwareText() + ", MAC " + info->macText() + ", serial " + info->serialNumber;
            break;
        case Zerra::Api::Query::battery:
            if (const auto level = Zerra::Messages::readBatteryLevel (payload))
                return "battery " + juce::String (*level, 2);
            break;
        case Zerra::Query::motion:
        {
            juce::String text ("motion");
            for (const auto& pair : Zerra::Messages::readMotion (payload).pairs)
                text << " " << (int) pair.id << ":" << juce::String (pair.value, 3);
            return text;
        }
        case Zerra::Query::next_preset:
            return "button: next preset";
        default:
            break;
    }

    return "message 0x" + juce::String::toHexString (id);
}
} // namespace

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    const auto seconds = argc > 1 ? juce::String (argv[1]).getIntValue() : 3;

    Printer printer;
    BleAdapter adapter (printer);

    if (! waitFor ([&] { return (int) adapter.tree[ID::status] == 2; }, 3000))
    {
        std::cout << "Bluetooth is not available (status " << adapter.tree[ID::status].toString()
                  << "); set TESSEL_SIMULATED_RINGS=1 for simulated rings" << std::endl;
        return 1;
    }

    juce::ValueTree scan (ID::SCAN, { { ID::should_start, true } });
    scan.appendChild (juce::ValueTree (ID::SERVICE, { { ID::uuid, SimulatedRing::dataService } }), nullptr);
    adapter.tree.appendChild (scan, nullptr);
    adapter.tree.removeChild (scan, nullptr);

    if (! waitFor ([&] { return adapter.tree.getNumChildren() > 0; }, 10000))
    {
        std::cout << "no ring found" << std::endl;
        return 1;
    }

    message (adapter.tree, ID::SCAN); // stop
    auto device = adapter.tree.getChild (0);
    std::unique_ptr<BluetoothBridge<BleTransport>> bridge;
    BleTransport transport { adapter, device[ID::address].toString(), {} };
    transport.device = adapter.connect (device, { [&] (const juce::Uuid&, gsl::span<const std::byte> bytes) { if (bridge) bridge->receive (bytes); },
                                                  [&] (const juce::Uuid&, bool ok, std::uint32_t writeId) { if (bridge) bridge->writeCompleted (ok, writeId); } });

    if (! waitFor ([&] { return (bool) device[ID::is_connected]; }, 10000))
    {
        std::cout << "connection failed" << std::endl;
        return 1;
    }

    std::cout << "connected, maximum write length " << adapter.getMaximumValueLength (transport.device) << std::endl;
    bridge = std::make_unique<BluetoothBridge<BleTransport>> (transport, (int) adapter.getMaximumValueLength (transport.device),
                                                              [] (gsl::span<const std::byte> m) { std::cout << "ring: " << describe (m) << std::endl; });

    const juce::Uuid data (SimulatedRing::dataCharacteristic);
    message (device, ID::DISCOVER_SERVICES);
    waitFor ([&] { return device.getChildWithProperty (ID::uuid, SimulatedRing::dataService).isValid(); }, 10000);
    message (device.getChildWithProperty (ID::uuid, SimulatedRing::dataService), ID::DISCOVER_CHARACTERISTICS);
    waitFor ([&] { return fsm::find_service (device, data).isValid(); }, 10000);
    message (fsm::find_service (device, data), ID::ENABLE_NOTIFICATIONS);
    waitFor ([] { return false; }, 200);

    bridge->encodeAndTransmit (Zerra::Messages::request (Zerra::Api::Query::info).bytes());
    bridge->encodeAndTransmit (Zerra::Messages::request (Zerra::Api::Query::battery).bytes());
    waitFor ([] { return false; }, 500);

    std::cout << "listening for " << seconds << " s" << std::endl;
    waitFor ([] { return false; }, seconds * 1000);

    bridge.reset();
    adapter.disconnect (device);
    return 0;
}
