#include "bluetooth/BlueZProperties.h"

#include "bluetooth/BleUuid.h"
#include "platform/Logging.h"
#include "vocabulary/RingAddress.h"

#include <algorithm>

namespace BlueZ
{
namespace
{
    template <class Type>
    std::optional<Type> read (const Properties& properties, const std::string& key)
    {
        const auto found = properties.find (key);

        if (found == properties.end())
            return std::nullopt;

        try
        {
            if (found->second.containsValueOfType<Type>())
                return found->second.get<Type>();
        }
        catch (const sdbus::Error&)
        {
        }

        Logging::logMessage ("Bluetooth: property {} of an unexpected type ({}) ignored", key, found->second.peekValueType());
        return std::nullopt;
    }

    std::optional<std::string> readPath (const Properties& properties, const std::string& key)
    {
        const auto found = properties.find (key);

        if (found != properties.end() && found->second.containsValueOfType<sdbus::ObjectPath>())
            return std::string (found->second.get<sdbus::ObjectPath>());

        return read<std::string> (properties, key);
    }
} // namespace

AdapterProperties readAdapter (const Properties& properties)
{
    return { read<bool> (properties, "Powered"), read<bool> (properties, "Discovering") };
}

DeviceProperties readDevice (const Properties& properties)
{
    DeviceProperties device;
    device.address = read<std::string> (properties, "Address");
    device.name = read<std::string> (properties, "Name");

    if (const auto rssi = read<std::int16_t> (properties, "RSSI"))
        device.rssi = *rssi;

    device.connected = read<bool> (properties, "Connected");
    device.servicesResolved = read<bool> (properties, "ServicesResolved");
    device.uuids = read<std::vector<std::string>> (properties, "UUIDs");
    device.advertisement = properties.count ("ManufacturerData") != 0 || properties.count ("ServiceData") != 0;
    return device;
}

GattProperties readGatt (const Properties& properties, const std::string& parentKey)
{
    GattProperties gatt;
    gatt.uuid = read<std::string> (properties, "UUID");
    gatt.parent = readPath (properties, parentKey);
    gatt.flags = read<std::vector<std::string>> (properties, "Flags");

    if (const auto mtu = read<std::uint16_t> (properties, "MTU"))
        gatt.mtu = *mtu;

    gatt.value = read<std::vector<std::uint8_t>> (properties, "Value");
    return gatt;
}

void addInterface (ObjectUpdate& update, const std::string& interfaceName, const Properties& properties)
{
    if (interfaceName == adapterInterface)
        update.adapter = readAdapter (properties);
    else if (interfaceName == deviceInterface)
        update.device = readDevice (properties);
    else if (interfaceName == serviceInterface)
        update.service = readGatt (properties, "Device");
    else if (interfaceName == characteristicInterface)
        update.characteristic = readGatt (properties, "Service");
}

ObjectUpdate changeOf (const std::string& path, const std::string& interfaceName, const Properties& changed,
                       const std::vector<std::string>& invalidated)
{
    ObjectUpdate update;
    update.path = path;
    addInterface (update, interfaceName, changed);

    if (update.device && std::find (invalidated.begin(), invalidated.end(), "RSSI") != invalidated.end())
        update.device->rssiInvalidated = true;

    return update;
}

juce::String addressFromMac (const std::string& mac)
{
    // The service writes device addresses with ':' only.
    if (mac.size() != 17 || mac[2] != ':')
        return {};

    for (const auto c : mac)
        if ((unsigned char) c >= 0x80) // outside bytes never become a string unchecked
            return {};

    return RingAddress::fromDeviceAddress (juce::String::fromUTF8 (mac.data(), (int) mac.size()));
}

std::optional<juce::Uuid> readUuid (const std::string& text)
{
    int digits = 0;

    for (auto c : text)
        if (juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) c) >= 0)
            ++digits;

    if (digits != 4 && digits != 32)
        return std::nullopt;

    return BleUuid::parse (juce::String (text));
}
} // namespace BlueZ
