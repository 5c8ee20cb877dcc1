#pragma once

#include <juce_core/juce_core.h>

#include <sdbus-c++/Types.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

/** Reading the property maps that the system's Bluetooth service sends over D-Bus. The service is
    outside the program: every value is checked for its type before it is read, a value of the wrong
    type is left out (logged) and never throws, and what is read is plain data that may cross threads. */
namespace BlueZ
{
using Properties = std::map<std::string, sdbus::Variant>;

inline constexpr auto adapterInterface = "org.bluez.Adapter1";
inline constexpr auto deviceInterface = "org.bluez.Device1";
inline constexpr auto serviceInterface = "org.bluez.GattService1";
inline constexpr auto characteristicInterface = "org.bluez.GattCharacteristic1";

struct AdapterProperties
{
    std::optional<bool> powered;
    std::optional<bool> discovering;
};

struct DeviceProperties
{
    std::optional<std::string> address; // "AA:BB:CC:DD:EE:FF"
    std::optional<std::string> name;
    std::optional<int> rssi;
    std::optional<bool> connected;
    std::optional<bool> servicesResolved;
    std::optional<std::vector<std::string>> uuids;
    bool advertisement = false;   // advertised data (manufacturer or service data) came with it
    bool rssiInvalidated = false; // the service dropped the signal strength (no longer seen)
};

/** A GATT service (parent: its device's path) or characteristic (parent: its service's path). */
struct GattProperties
{
    std::optional<std::string> uuid;
    std::optional<std::string> parent;
    std::optional<std::vector<std::string>> flags;
    std::optional<int> mtu;
    std::optional<std::vector<std::uint8_t>> value;
};

/** What one object of the service reports, after its interface name. */
struct ObjectUpdate
{
    std::string path;
    std::optional<AdapterProperties> adapter;
    std::optional<DeviceProperties> device;
    std::optional<GattProperties> service;
    std::optional<GattProperties> characteristic;
};

AdapterProperties readAdapter (const Properties& properties);
DeviceProperties readDevice (const Properties& properties);
GattProperties readGatt (const Properties& properties, const std::string& parentKey);

/** Files the properties of one interface into the update; other interfaces are ignored. */
void addInterface (ObjectUpdate& update, const std::string& interfaceName, const Properties& properties);

/** The update a PropertiesChanged signal carries: the changed properties of one interface and the
    names of those it invalidated. */
ObjectUpdate changeOf (const std::string& path, const std::string& interfaceName, const Properties& changed,
                       const std::vector<std::string>& invalidated);

/** The tree's address of a Bluetooth device address (RingAddress's canonical form:
    "00000000-0000-0000-0000-" and its twelve hexadecimal digits in lower case); empty for text that
    is not six colon-separated hexadecimal byte pairs. */
juce::String addressFromMac (const std::string& mac);

/** A uuid text of the service read into a juce::Uuid (16-bit forms expanded); nothing for text that
    holds other than 4 or 32 hexadecimal digits. */
std::optional<juce::Uuid> readUuid (const std::string& text);
} // namespace BlueZ
