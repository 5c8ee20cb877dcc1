#include "bluetooth/BleCentral.h"

#include "bluetooth/BleUuid.h"
#include "vocabulary/AdapterIdentifiers.h"
#include "platform/Logging.h"
#include "vocabulary/RingAddress.h"
#include "vocabulary/TreeHelpers.h"

#include <utility>

BleCentral::BleCentral (juce::ValueTree adapterRoot, std::unique_ptr<BleBackend> backendToUse)
    : valueTree (std::move (adapterRoot))
    , backend (std::move (backendToUse))
{
    jassert (backend != nullptr);
}

BleCentral::~BleCentral()
{
    // The backend goes first, so that no event arrives while the registry is dropped. Connections
    // are not cancelled and the tree is not written.
    backend.reset();
    const juce::ScopedLock scoped (peripheralsLock);
    peripherals.clear();
}

void BleCentral::setup() { backend->setup (*this); }

juce::String BleCentral::keyOf (const juce::String& addressText)
{
    return BleUuid::toText (BleUuid::parse (RingAddress::canonical (addressText)));
}

bool BleCentral::hasPeripheral (const juce::String& address) const
{
    const auto key = keyOf (address);
    const juce::ScopedLock scoped (peripheralsLock);
    return peripherals.count (key) != 0 && backend->isKnown (key);
}

juce::ValueTree BleCentral::deviceNode (const juce::String& address) const
{
    return valueTree.getChildWithProperty (ID::address, address);
}

void BleCentral::connect (const juce::ValueTree& device, const BleDevice::Callbacks& callbacks)
{
    const auto name = device[ID::name].toString();
    const auto address = device[ID::address].toString();
    Logging::logMessage ("Bluetooth: Connecting to device: {} ({})", name, address);

    const auto key = keyOf (address);
    const juce::ScopedLock scoped (peripheralsLock);
    const auto entry = peripherals.find (key);

    if (entry == peripherals.end() || ! backend->isKnown (key))
    {
        Logging::logMessage ("Bluetooth: Address not found: {}", address);
        return;
    }

    entry->second = callbacks;
    backend->connect (key);
}

void BleCentral::disconnect (const juce::ValueTree& device)
{
    const auto key = keyOf (device[ID::address].toString());
    const juce::ScopedLock scoped (peripheralsLock);
    const auto entry = peripherals.find (key);

    if (entry == peripherals.end())
        return;

    backend->cancelConnection (key);
    peripherals.erase (entry);
    valueTree.removeChild (deviceNode (key), nullptr);
}

void BleCentral::addPeripheral (const BleBackend::Peripheral& peripheral, std::optional<int> rssi)
{
    const auto now = (int) juce::Time::getMillisecondCounter();
    const auto signal = rssi.value_or (0);

    if (auto node = deviceNode (peripheral.address); node.isValid())
    {
        node.setProperty (ID::rssi, signal, nullptr);

        if (peripheral.name.isNotEmpty())
            node.setProperty (ID::name, peripheral.name, nullptr);

        node.setProperty (ID::last_seen, now, nullptr);
        return;
    }

    {
        const juce::ScopedLock scoped (peripheralsLock);
        peripherals.try_emplace (peripheral.address);
    }

    juce::ValueTree node (ID::BLUETOOTH_DEVICE);
    node.setProperty (ID::name, peripheral.name, nullptr);
    node.setProperty (ID::address, peripheral.address, nullptr);
    node.setProperty (ID::rssi, signal, nullptr);
    node.setProperty (ID::is_connected, peripheral.connected, nullptr);
    node.setProperty (ID::last_seen, now, nullptr);
    valueTree.appendChild (node, nullptr);
}

unsigned BleCentral::getMaximumValueLength (const juce::String& address) const
{
    const auto key = keyOf (address);
    const juce::ScopedLock scoped (peripheralsLock);

    if (peripherals.count (key) == 0 || ! backend->isKnown (key))
        return 0;

    return (unsigned) juce::jmax (0, backend->maximumWriteLength (key));
}

//==============================================================================
void BleCentral::powerChanged (BleBackend::Power power) { valueTree.setProperty (ID::status, (int) power, nullptr); }

void BleCentral::peripheralSighted (const BleBackend::Peripheral& peripheral, std::optional<int> rssi)
{
    addPeripheral (peripheral, rssi);
}

void BleCentral::peripheralConnected (const BleBackend::Peripheral& peripheral)
{
    const auto maximum = backend->maximumWriteLength (peripheral.address);

    if (auto node = deviceNode (peripheral.address); node.isValid())
    {
        // is_connected first: a listener reacting to it still reads the previous max_pdu_size and
        // asks getMaximumValueLength instead.
        node.setProperty (ID::is_connected, peripheral.connected, nullptr);
        node.setProperty (ID::max_pdu_size, maximum, nullptr);
        return;
    }

    juce::ValueTree node (ID::BLUETOOTH_DEVICE);
    node.setProperty (ID::name, peripheral.name, nullptr);
    node.setProperty (ID::address, peripheral.address, nullptr);
    node.setProperty (ID::is_connected, peripheral.connected, nullptr);
    node.setProperty (ID::last_seen, (int) juce::Time::getMillisecondCounter(), nullptr);
    node.setProperty (ID::max_pdu_size, maximum, nullptr);
    valueTree.appendChild (node, nullptr);
}

void BleCentral::connectionFailed (const juce::String&, const juce::String& error)
{
    Logging::logMessage ("Bluetooth: Failed to connect: {}", error);
}

void BleCentral::peripheralDisconnected (const juce::String& address, int errorCode, const juce::String& error)
{
    if (errorCode != 0 || error.isNotEmpty())
        Logging::logMessage ("Bluetooth device disconnected, error code:{}, {}", errorCode, error);

    // The node is removed under the lock, so a writer on another thread never finds an entry whose
    // node is half gone.
    const juce::ScopedLock scoped (peripheralsLock);
    peripherals.erase (address);
    valueTree.removeChild (deviceNode (address), nullptr);
}

void BleCentral::servicesDiscovered (const juce::String& address, const std::vector<juce::Uuid>& services)
{
    auto device = deviceNode (address);

    if (device.isValid())
    {
        for (const auto& service : services)
        {
            juce::ValueTree node (ID::SERVICE);
            node.setProperty (ID::uuid, BleUuid::toText (service), nullptr);
            device.appendChild (node, nullptr);
        }
    }

    message (device, ID::SERVICES_DISCOVERED);
}

void BleCentral::characteristicsDiscovered (const juce::String& address, const juce::Uuid& service,
                                            const std::vector<BleBackend::Characteristic>& characteristics)
{
    const auto device = deviceNode (address);

    if (! device.isValid())
        return;

    auto serviceNode = device.getChildWithProperty (ID::uuid, BleUuid::toText (service));

    if (! serviceNode.isValid())
        return;

    for (const auto& characteristic : characteristics)
    {
        juce::ValueTree node (ID::CHARACTERISTIC);
        node.setProperty (ID::uuid, BleUuid::toText (characteristic.uuid), nullptr);
        node.setProperty (ID::can_write_with_response, characteristic.canWriteWithResponse, nullptr);
        node.setProperty (ID::can_write_without_response, characteristic.canWriteWithoutResponse, nullptr);
        serviceNode.appendChild (node, nullptr);
    }
}

void BleCentral::notificationStateChanged (const juce::String& address, const juce::Uuid& characteristic)
{
    const auto device = deviceNode (address);
    const auto text = BleUuid::toText (characteristic);

    for (const auto& service : device)
    {
        if (! service.hasType (ID::SERVICE))
            continue;

        if (auto node = service.getChildWithProperty (ID::uuid, text); node.isValid())
            message (node, ID::NOTIFICATIONS_ARE_ENABLED);
    }
}

void BleCentral::valueChanged (const juce::String& address, const juce::Uuid& characteristic, gsl::span<const std::byte> value)
{
    const juce::ScopedLock scoped (peripheralsLock);
    const auto entry = peripherals.find (address);

    // A peripheral subscribed to without connect has no value callback yet: its values are dropped.
    if (entry != peripherals.end() && entry->second.onValue)
        entry->second.onValue (characteristic, value);
}

void BleCentral::writeCompleted (const juce::String& address, const juce::Uuid& characteristic, const juce::String& error,
                                 std::uint32_t writeId)
{
    // A link that refuses every write for a while would write a line a write: the first failure of a
    // row is logged, and how many followed once a write to that peripheral succeeds again.
    auto& failed = failedWritesInRow[address];

    if (error.isNotEmpty() && failed++ == 0)
        Logging::logMessage ("Bluetooth: Error writing characteristic: {} (further failed writes in a row are counted, "
                             "not logged)",
                             error);

    if (const auto inRow = error.isEmpty() ? std::exchange (failed, 0) : 0; inRow > 1)
        Logging::logMessage ("Bluetooth: a write succeeded again; {} more writes had failed after the first", inRow - 1);

    const juce::ScopedLock scoped (peripheralsLock);
    const auto entry = peripherals.find (address);

    if (entry != peripherals.end() && entry->second.onWrite)
        entry->second.onWrite (characteristic, error.isEmpty(), writeId);
}
