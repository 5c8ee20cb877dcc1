#pragma once

#include "bluetooth/BleBackend.h"
#include "bluetooth/BlueZProperties.h"

#include <juce_events/juce_events.h>

#include <map>
#include <memory>
#include <set>

#include <sdbus-c++/sdbus-c++.h>

/** The system's Bluetooth service (BlueZ) over the D-Bus system bus.

    It follows the service's object tree (the first adapter, its devices, their GATT services and
    characteristics) through ObjectManager and PropertiesChanged signals, and the service itself
    through the bus's NameOwnerChanged: when the service stops, or the adapter in use is removed,
    connected peripherals are reported disconnected and the power state becomes "other"; when the
    service or an adapter comes back, the objects are read again, the power state is reported and a
    scan that was asked for resumes. Device addresses become tree addresses with
    BlueZ::addressFromMac.

    A peripheral is reported connected once, when the service has connected it, resolved its
    services and the largest write is known: the ATT MTU that the service reports on the device's
    characteristics, or else the one AcquireWrite hands out with a write channel (closed at once),
    or else the ATT minimum.

    A sighting is an advertisement seen while scanning (a new signal strength or new advertised
    data); a signal strength the service kept from earlier is not one.

    Threads: the D-Bus connection runs its own event loop thread. Signal handlers and method replies
    run there; they only read the message into plain data (BlueZ::ObjectUpdate and copies of values)
    and post it to the message thread (juce::MessageManager::callAsync, whose queue is locked), where
    the model is kept and every event is delivered. A weak reference drops what arrives after the
    backend is gone. Requests are made on the message thread, and every call to the service is
    asynchronous, so a stalled service never holds up the message thread. */
class BlueZBleBackend : public BleBackend
{
public:
    /** Connects to the system bus; throws sdbus::Error when there is none. */
    BlueZBleBackend();
    ~BlueZBleBackend() override;

    /** The backend, or nothing (logged) when the system bus cannot be reached. */
    static std::unique_ptr<BlueZBleBackend> create();

    void setup (Events& events) override;
    void startScan (const std::vector<juce::Uuid>& services) override;
    void stopScan() override;
    std::vector<Peripheral> connectedPeripherals (const std::vector<juce::Uuid>& services) override;
    bool isKnown (const juce::String& address) const override;
    void connect (const juce::String& address) override;
    void cancelConnection (const juce::String& address) override;
    void discoverServices (const juce::String& address) override;
    void discoverCharacteristics (const juce::String& address, const juce::Uuid& service) override;
    bool hasCharacteristic (const juce::String& address, const juce::Uuid& characteristic) const override;
    void enableNotifications (const juce::String& address, const juce::Uuid& characteristic) override;
    void write (const juce::String& address, const juce::Uuid& characteristic, gsl::span<const std::byte> data, bool withResponse,
                std::uint32_t writeId) override;
    int maximumWriteLength (const juce::String& address) const override;

    /** How long a call that manages the adapter (reading the objects, starting and stopping
        discovery, reading the MTU) may take before it counts as failed. */
    static constexpr std::chrono::milliseconds callTimeout { 5000 };

private:
    struct Device
    {
        std::string path;
        juce::String address, name;
        std::optional<int> rssi;
        bool connected = false, reportedConnected = false, servicesResolved = false, servicesWanted = false;
        bool probingMtu = false;
        int probedMtu = 0;  // from AcquireWrite, while connected
        int connection = 0; // counts the connections, so an answer for an earlier one is dropped
        std::vector<juce::Uuid> uuids;
        std::set<std::string> resolvedServices; // paths of services whose characteristics were reported
    };

    struct Gatt
    {
        std::string parent;
        juce::Uuid uuid;
        bool isService = false;
        bool canWrite = false, canWriteWithoutResponse = false;
        int mtu = 0;
    };

    enum class Discovery
    {
        stopped,
        starting,
        running
    };

    void onSignal (sdbus::Message& message);
    void onOwnerChanged (sdbus::Message& message);
    void post (std::function<void (BlueZBleBackend&)> call);
    void apply (const BlueZ::ObjectUpdate& update, bool isSnapshot);
    void applyAdapter (const BlueZ::ObjectUpdate& update, bool isSnapshot);
    void applyDevice (const BlueZ::ObjectUpdate& update, bool isSnapshot);
    void remove (const std::string& path, const std::vector<std::string>& interfaces);
    void loadObjects();
    void forgetAdapter (const char* reason);
    void startDiscovery();
    void reportServices (Device& device);
    void connectionChanged (Device& device);
    void probeMtu (Device& device);
    void reportConnected (Device& device);
    void reportDisconnected (const juce::String& address);
    void sighted (const Device& device);

    Device* deviceAt (const std::string& path);
    Device* find (const juce::String& address);
    const Device* find (const juce::String& address) const;
    bool isUnderAdapter (const std::string& path) const;
    /** The largest ATT MTU the service reports on the device's characteristics; 0 when none does. */
    int reportedMtu (const Device& device) const;
    /** The first characteristic of the uuid under the device's services, in path order. */
    const std::string* characteristicPath (const Device& device, const juce::Uuid& uuid) const;
    sdbus::IProxy& proxy (const std::string& path);
    bool offersAnyOf (const Device& device, const std::vector<juce::Uuid>& services) const;

    std::unique_ptr<sdbus::IConnection> connection;
    std::map<std::string, std::unique_ptr<sdbus::IProxy>> proxies; // kept until the backend goes
    sdbus::Slot matchSlot, ownerSlot;
    juce::WeakReference<BlueZBleBackend> self; // made on the message thread, copied by the loop thread
    Events* events = nullptr;

    std::string adapterPath; // the adapter in use; empty while there is none
    std::optional<bool> adapterPowered;
    std::map<juce::String, Device> devices;
    std::map<std::string, Gatt> gatt; // by object path: path order is the service's order
    bool scanning = false;            // a scan is asked for
    Discovery discovery = Discovery::stopped;
    std::vector<juce::Uuid> scanServices;

    JUCE_DECLARE_WEAK_REFERENCEABLE (BlueZBleBackend)
};
