#include "bluetooth/BlueZBleBackend.h"

#include "bluetooth/BleUuid.h"
#include "platform/Logging.h"

#include <algorithm>

namespace
{
constexpr auto bluez = "org.bluez";
constexpr auto objectManager = "org.freedesktop.DBus.ObjectManager";
constexpr auto propertiesInterface = "org.freedesktop.DBus.Properties";
constexpr int defaultWriteLength = 20; // ATT's smallest MTU (23) less the write header

using Interfaces = std::map<std::string, BlueZ::Properties>;

BlueZ::ObjectUpdate updateOf (const std::string& path, const Interfaces& interfaces)
{
    BlueZ::ObjectUpdate update;
    update.path = path;

    for (const auto& [name, properties] : interfaces)
        BlueZ::addInterface (update, name, properties);

    return update;
}

juce::String errorText (const sdbus::Error* error)
{
    return error == nullptr ? juce::String() : juce::String (error->getName() + ": " + error->getMessage());
}
} // namespace

BlueZBleBackend::BlueZBleBackend()
    : connection (sdbus::createSystemBusConnection())
{
    self = this; // here, not in the initialiser list: the weak-reference master is the last member
}

BlueZBleBackend::~BlueZBleBackend()
{
    // The loop thread is joined first, so no handler runs while the proxies and the match go.
    connection->leaveEventLoop();
    matchSlot.reset();
    proxies.clear();
    masterReference.clear();
}

std::unique_ptr<BlueZBleBackend> BlueZBleBackend::create()
{
    try
    {
        return std::make_unique<BlueZBleBackend>();
    }
    catch (const sdbus::Error& error)
    {
        Logging::logMessage ("Bluetooth: the system bus cannot be reached: {}", error.getMessage());
        return nullptr;
    }
}

void BlueZBleBackend::post (std::function<void (BlueZBleBackend&)> call)
{
    juce::MessageManager::callAsync (
        [weak = self, call = std::move (call)]
        {
            if (auto* backend = weak.get(); backend != nullptr && backend->events != nullptr)
                call (*backend);
        });
}

void BlueZBleBackend::setup (Events& eventsToUse)
{
    events = &eventsToUse;

    try
    {
        matchSlot = connection->addMatch ("type='signal',sender='org.bluez'", [this] (sdbus::Message& message) { onSignal (message); });
        connection->enterEventLoopAsync();
        loadObjects();
    }
    catch (const sdbus::Error& error)
    {
        Logging::logMessage ("Bluetooth: the Bluetooth service cannot be reached: {}", error.getMessage());
        post ([] (BlueZBleBackend& backend) { backend.events->powerChanged (Power::other); });
    }
}

void BlueZBleBackend::loadObjects()
{
    std::map<sdbus::ObjectPath, Interfaces> objects;
    proxy ("/").callMethod ("GetManagedObjects").onInterface (objectManager).storeResultsTo (objects);

    std::vector<BlueZ::ObjectUpdate> updates;
    for (const auto& [path, interfaces] : objects)
        updates.push_back (updateOf (path, interfaces));

    post ([updates = std::move (updates)] (BlueZBleBackend& backend)
          {
              for (const auto& update : updates)
                  backend.apply (update);

              if (backend.adapterPath.empty())
                  backend.events->powerChanged (Power::other);
          });
}

void BlueZBleBackend::onSignal (sdbus::Message& message)
{
    // Runs on the D-Bus loop thread: read the message into plain data and hand it over.
    try
    {
        const auto member = message.getMemberName();
        const auto interfaceName = message.getInterfaceName();

        if (interfaceName == objectManager && member == "InterfacesAdded")
        {
            sdbus::ObjectPath path;
            Interfaces interfaces;
            message >> path >> interfaces;
            post ([update = updateOf (path, interfaces)] (BlueZBleBackend& backend) { backend.apply (update); });
        }
        else if (interfaceName == objectManager && member == "InterfacesRemoved")
        {
            sdbus::ObjectPath path;
            std::vector<std::string> removed;
            message >> path >> removed;
            post ([path = std::string (path), removed] (BlueZBleBackend& backend) { backend.remove (path, removed); });
        }
        else if (interfaceName == propertiesInterface && member == "PropertiesChanged")
        {
            std::string changedInterface;
            BlueZ::Properties changed;
            message >> changedInterface >> changed;
            post ([update = updateOf (message.getPath(), { { changedInterface, changed } })] (BlueZBleBackend& backend) { backend.apply (update); });
        }
    }
    catch (const sdbus::Error& error)
    {
        Logging::logMessage ("Bluetooth: unreadable signal from the Bluetooth service ignored: {}", error.getMessage());
    }
}

//==============================================================================
BlueZBleBackend::Device* BlueZBleBackend::deviceAt (const std::string& path)
{
    for (auto& [address, device] : devices)
        if (device.path == path)
            return &device;

    return nullptr;
}

BlueZBleBackend::Device* BlueZBleBackend::find (const juce::String& address)
{
    const auto found = devices.find (address);
    return found == devices.end() ? nullptr : &found->second;
}

const BlueZBleBackend::Device* BlueZBleBackend::find (const juce::String& address) const
{
    const auto found = devices.find (address);
    return found == devices.end() ? nullptr : &found->second;
}

sdbus::IProxy& BlueZBleBackend::proxy (const std::string& path)
{
    auto& slot = proxies[path];

    if (slot == nullptr)
    {
        slot = sdbus::createProxy (*connection, bluez, path);
        slot->finishRegistration();
    }

    return *slot;
}

bool BlueZBleBackend::offersAnyOf (const Device& device, const std::vector<juce::Uuid>& services) const
{
    if (services.empty())
        return true;

    return std::any_of (device.uuids.begin(), device.uuids.end(),
                        [&] (const auto& uuid) { return std::find (services.begin(), services.end(), uuid) != services.end(); });
}

void BlueZBleBackend::apply (const BlueZ::ObjectUpdate& update)
{
    if (update.adapter)
    {
        if (adapterPath.empty())
            adapterPath = update.path;

        if (update.path == adapterPath && update.adapter->powered)
            events->powerChanged (*update.adapter->powered ? Power::on : Power::off);
    }

    if (update.device)
    {
        const auto& properties = *update.device;
        auto* device = deviceAt (update.path);

        if (device == nullptr)
        {
            const auto address = BlueZ::addressFromMac (properties.address.value_or (std::string()));

            if (address.isEmpty())
            {
                Logging::logMessage ("Bluetooth: device {} without a readable address ignored", update.path);
                return;
            }

            device = &devices[address];
            device->path = update.path;
            device->address = address;
        }

        if (properties.name)
            device->name = juce::String::fromUTF8 (properties.name->c_str());

        if (properties.uuids)
        {
            device->uuids.clear();
            for (const auto& text : *properties.uuids)
                if (const auto uuid = BlueZ::readUuid (text))
                    device->uuids.push_back (*uuid);
        }

        if (properties.servicesResolved)
        {
            device->servicesResolved = *properties.servicesResolved;

            if (device->servicesResolved && device->servicesWanted)
                reportServices (*device);
        }

        if (properties.connected)
        {
            device->connected = *properties.connected;

            if (device->connected)
                reportConnected (*device);
            else if (device->reportedConnected)
                reportDisconnected (device->address);
        }

        if (properties.rssi)
        {
            device->rssi = properties.rssi;
            sighted (*device);
        }
    }

    for (const auto* properties : { &update.service, &update.characteristic })
    {
        if (! *properties)
            continue;

        const auto isService = properties == &update.service;
        auto found = gatt.find (update.path);

        if (found == gatt.end())
        {
            const auto uuid = BlueZ::readUuid ((*properties)->uuid.value_or (std::string()));

            if (! uuid || ! (*properties)->parent)
                continue;

            found = gatt.emplace (update.path, Gatt { *(*properties)->parent, *uuid, isService }).first;
        }

        if (const auto& flags = (*properties)->flags)
        {
            found->second.canWrite = std::find (flags->begin(), flags->end(), "write") != flags->end();
            found->second.canWriteWithoutResponse = std::find (flags->begin(), flags->end(), "write-without-response") != flags->end();
        }

        if ((*properties)->mtu)
            found->second.mtu = *(*properties)->mtu;

        if ((*properties)->value && ! isService)
        {
            const auto serviceEntry = gatt.find (found->second.parent);

            if (serviceEntry != gatt.end())
                if (const auto* device = deviceAt (serviceEntry->second.parent); device != nullptr && device->reportedConnected)
                {
                    const auto& bytes = *(*properties)->value;
                    events->valueChanged (device->address, found->second.uuid,
                                          gsl::span<const std::byte> (reinterpret_cast<const std::byte*> (bytes.data()), bytes.size()));
                }
        }
    }
}

void BlueZBleBackend::remove (const std::string& path, const std::vector<std::string>& interfaces)
{
    if (std::find (interfaces.begin(), interfaces.end(), BlueZ::deviceInterface) != interfaces.end())
    {
        if (auto* device = deviceAt (path))
        {
            const auto address = device->address;
            const auto wasConnected = device->reportedConnected;
            devices.erase (address);

            if (wasConnected)
                events->peripheralDisconnected (address, 0, {});
        }
    }

    gatt.erase (path);
    proxies.erase (path);
}

void BlueZBleBackend::sighted (const Device& device)
{
    if (scanning && offersAnyOf (device, scanServices))
        events->peripheralSighted ({ device.address, device.name, device.connected }, device.rssi);
}

void BlueZBleBackend::reportConnected (Device& device)
{
    if (device.reportedConnected)
        return;

    device.reportedConnected = true;
    device.connected = true;
    events->peripheralConnected ({ device.address, device.name, true });
}

void BlueZBleBackend::reportDisconnected (const juce::String& address)
{
    if (auto* device = find (address))
    {
        device->reportedConnected = false;
        device->servicesWanted = false;
        device->resolvedServices.clear();
    }

    events->peripheralDisconnected (address, 0, {});
}

void BlueZBleBackend::reportServices (Device& device)
{
    device.servicesWanted = false;
    std::vector<juce::Uuid> services;

    for (const auto& [path, entry] : gatt)
        if (entry.isService && entry.parent == device.path)
            services.push_back (entry.uuid);

    events->servicesDiscovered (device.address, services);
}

//==============================================================================
void BlueZBleBackend::startScan (const std::vector<juce::Uuid>& services)
{
    scanning = true;
    scanServices = services;

    if (adapterPath.empty())
        return;

    std::vector<std::string> texts;
    for (const auto& uuid : services)
        texts.push_back (BleUuid::toText (uuid).toStdString());

    try
    {
        auto& adapter = proxy (adapterPath);
        adapter.callMethod ("SetDiscoveryFilter")
            .onInterface (BlueZ::adapterInterface)
            .withArguments (BlueZ::Properties { { "UUIDs", sdbus::Variant (texts) },
                                                { "Transport", sdbus::Variant (std::string ("le")) },
                                                { "DuplicateData", sdbus::Variant (true) } });
        adapter.callMethod ("StartDiscovery").onInterface (BlueZ::adapterInterface);
    }
    catch (const sdbus::Error& error)
    {
        Logging::logMessage ("Bluetooth: scan could not start: {}", error.getMessage());
    }

    // Devices the service already knows are reported at once, as a scan would.
    for (const auto& [address, device] : devices)
        if (device.rssi)
            sighted (device);
}

void BlueZBleBackend::stopScan()
{
    if (! scanning || adapterPath.empty())
    {
        scanning = false;
        return;
    }

    scanning = false;

    try
    {
        proxy (adapterPath).callMethod ("StopDiscovery").onInterface (BlueZ::adapterInterface);
    }
    catch (const sdbus::Error& error)
    {
        Logging::logMessage ("Bluetooth: scan could not stop: {}", error.getMessage());
    }
}

std::vector<BleBackend::Peripheral> BlueZBleBackend::connectedPeripherals (const std::vector<juce::Uuid>& services)
{
    std::vector<Peripheral> found;

    for (const auto& [address, device] : devices)
        if (device.connected && offersAnyOf (device, services))
            found.push_back ({ address, device.name, true });

    return found;
}

bool BlueZBleBackend::isKnown (const juce::String& address) const { return find (address) != nullptr; }

void BlueZBleBackend::connect (const juce::String& address)
{
    const auto* device = find (address);

    if (device == nullptr)
        return;

    proxy (device->path).callMethodAsync ("Connect").onInterface (BlueZ::deviceInterface).uponReplyInvoke ([this, address] (const sdbus::Error* error)
    {
        post ([address, error = errorText (error)] (BlueZBleBackend& backend)
              {
                  if (error.isNotEmpty())
                      backend.events->connectionFailed (address, error);
                  else if (auto* connected = backend.find (address))
                      backend.reportConnected (*connected);
              });
    });
}

void BlueZBleBackend::cancelConnection (const juce::String& address)
{
    const auto* device = find (address);

    if (device == nullptr)
        return;

    proxy (device->path).callMethodAsync ("Disconnect").onInterface (BlueZ::deviceInterface).uponReplyInvoke ([] (const sdbus::Error* error)
    {
        if (error != nullptr)
            Logging::logMessage ("Bluetooth: disconnect failed: {}", error->getMessage());
    });
}

void BlueZBleBackend::discoverServices (const juce::String& address)
{
    auto* device = find (address);

    if (device == nullptr)
        return;

    // The service resolves a connected device's services by itself; they are reported once it says so.
    device->servicesWanted = true;

    if (device->servicesResolved || ! device->connected)
        post ([address] (BlueZBleBackend& backend)
              {
                  if (auto* wanted = backend.find (address); wanted != nullptr && wanted->servicesWanted)
                      backend.reportServices (*wanted);
              });
}

void BlueZBleBackend::discoverCharacteristics (const juce::String& address, const juce::Uuid& service)
{
    post ([address, service] (BlueZBleBackend& backend)
          {
              auto* device = backend.find (address);

              if (device == nullptr)
                  return;

              for (const auto& [servicePath, entry] : backend.gatt)
              {
                  if (! entry.isService || entry.parent != device->path || entry.uuid != service)
                      continue;

                  std::vector<Characteristic> found;

                  for (const auto& [path, characteristic] : backend.gatt)
                      if (! characteristic.isService && characteristic.parent == servicePath)
                          found.push_back ({ characteristic.uuid, characteristic.canWrite, characteristic.canWriteWithoutResponse });

                  device->resolvedServices.insert (servicePath);
                  backend.events->characteristicsDiscovered (address, service, found);
              }
          });
}

const std::string* BlueZBleBackend::characteristicPath (const Device& device, const juce::Uuid& uuid) const
{
    for (const auto& servicePath : device.resolvedServices)
        for (const auto& [path, entry] : gatt)
            if (! entry.isService && entry.parent == servicePath && entry.uuid == uuid)
                return &path;

    return nullptr;
}

bool BlueZBleBackend::hasCharacteristic (const juce::String& address, const juce::Uuid& characteristic) const
{
    const auto* device = find (address);
    return device != nullptr && characteristicPath (*device, characteristic) != nullptr;
}

void BlueZBleBackend::enableNotifications (const juce::String& address, const juce::Uuid& characteristic)
{
    const auto* device = find (address);
    const auto* path = device != nullptr ? characteristicPath (*device, characteristic) : nullptr;

    if (path == nullptr)
        return;

    proxy (*path).callMethodAsync ("StartNotify").onInterface (BlueZ::characteristicInterface).uponReplyInvoke ([this, address, characteristic] (const sdbus::Error* error)
    {
        if (error != nullptr)
            Logging::logMessage ("Bluetooth: notifications could not be enabled: {}", error->getMessage());

        post ([address, characteristic] (BlueZBleBackend& backend) { backend.events->notificationStateChanged (address, characteristic); });
    });
}

void BlueZBleBackend::write (const juce::String& address, const juce::Uuid& characteristic, gsl::span<const std::byte> data, bool withResponse)
{
    const auto* device = find (address);
    const auto* path = device != nullptr ? characteristicPath (*device, characteristic) : nullptr;

    if (path == nullptr)
        return;

    const std::vector<std::uint8_t> bytes (reinterpret_cast<const std::uint8_t*> (data.data()),
                                           reinterpret_cast<const std::uint8_t*> (data.data()) + data.size());
    const BlueZ::Properties options { { "type", sdbus::Variant (std::string (withResponse ? "request" : "command")) } };

    proxy (*path).callMethodAsync ("WriteValue").onInterface (BlueZ::characteristicInterface).withArguments (bytes, options).uponReplyInvoke ([this, address, characteristic, withResponse] (const sdbus::Error* error)
    {
        if (! withResponse)
            return;

        post ([address, characteristic, error = errorText (error)] (BlueZBleBackend& backend)
              { backend.events->writeCompleted (address, characteristic, error); });
    });
}

int BlueZBleBackend::maximumWriteLength (const juce::String& address) const
{
    const auto* device = find (address);

    if (device == nullptr)
        return 0;

    // The service reports the ATT MTU on each characteristic; a write carries three bytes less.
    int mtu = 0;

    for (const auto& [path, entry] : gatt)
        if (! entry.isService && entry.mtu > 0)
            if (const auto service = gatt.find (entry.parent); service != gatt.end() && service->second.parent == device->path)
                mtu = std::max (mtu, entry.mtu);

    return mtu > 3 ? mtu - 3 : defaultWriteLength;
}
