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

bool isError (const sdbus::Error* error, const char* name) { return error != nullptr && error->getName() == name; }
} // namespace

BlueZBleBackend::BlueZBleBackend()
    : connection (sdbus::createSystemBusConnection())
{
    self = this; // here, not in the initialiser list: the weak-reference master is the last member
}

BlueZBleBackend::~BlueZBleBackend()
{
    // The loop thread is joined first, so no handler runs while the matches and the proxies (with
    // their pending calls) go.
    connection->leaveEventLoop();
    matchSlot.reset();
    ownerSlot.reset();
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
        // These two go to the bus itself, not to the Bluetooth service. The bus matches a rule with
        // sender 'org.bluez' against whoever owns the name now, so the service's signals keep
        // arriving after it restarts.
        matchSlot = connection->addMatch ("type='signal',sender='org.bluez'", [this] (sdbus::Message& message) { onSignal (message); });
        ownerSlot = connection->addMatch ("type='signal',sender='org.freedesktop.DBus',interface='org.freedesktop.DBus',"
                                          "member='NameOwnerChanged',arg0='org.bluez'",
                                          [this] (sdbus::Message& message) { onOwnerChanged (message); });
        connection->enterEventLoopAsync();
    }
    catch (const sdbus::Error& error)
    {
        Logging::logMessage ("Bluetooth: the system bus cannot be used: {}", error.getMessage());
        post ([] (BlueZBleBackend& backend) { backend.events->powerChanged (Power::other); });
        return;
    }

    loadObjects();
}

void BlueZBleBackend::loadObjects()
{
    proxy ("/").callMethodAsync ("GetManagedObjects").onInterface (objectManager).withTimeout (callTimeout).uponReplyInvoke (
        [this] (const sdbus::Error* error, const std::map<sdbus::ObjectPath, Interfaces>& objects)
        {
            // On the loop thread: only plain data crosses to the message thread.
            std::vector<BlueZ::ObjectUpdate> updates;
            for (const auto& [path, interfaces] : objects)
                updates.push_back (updateOf (path, interfaces));

            post ([updates = std::move (updates), error = errorText (error)] (BlueZBleBackend& backend)
                  {
                      if (error.isNotEmpty())
                          Logging::logMessage ("Bluetooth: the Bluetooth service cannot be reached: {}", error);

                      for (const auto& update : updates)
                          backend.apply (update, true);

                      // Only now, with every characteristic read, is a connected device's MTU known.
                      for (auto& [address, device] : backend.devices)
                          backend.connectionChanged (device);

                      if (backend.adapterPath.empty())
                          backend.events->powerChanged (Power::other);
                  });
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
            post ([update = updateOf (path, interfaces)] (BlueZBleBackend& backend) { backend.apply (update, false); });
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
            std::vector<std::string> invalidated;
            message >> changedInterface >> changed >> invalidated;
            post ([update = BlueZ::changeOf (message.getPath(), changedInterface, changed, invalidated)] (BlueZBleBackend& backend)
                  { backend.apply (update, false); });
        }
    }
    catch (const sdbus::Error& error)
    {
        Logging::logMessage ("Bluetooth: unreadable signal from the Bluetooth service ignored: {}", error.getMessage());
    }
}

void BlueZBleBackend::onOwnerChanged (sdbus::Message& message)
{
    // Runs on the D-Bus loop thread.
    try
    {
        std::string name, oldOwner, newOwner;
        message >> name >> oldOwner >> newOwner;

        if (name != bluez)
            return;

        post ([stopped = ! oldOwner.empty(), started = ! newOwner.empty()] (BlueZBleBackend& backend)
              {
                  if (stopped)
                      backend.forgetAdapter ("the Bluetooth service stopped");

                  if (started)
                  {
                      Logging::logMessage ("Bluetooth: the Bluetooth service started");
                      backend.loadObjects();
                  }
              });
    }
    catch (const sdbus::Error& error)
    {
        Logging::logMessage ("Bluetooth: unreadable signal from the bus ignored: {}", error.getMessage());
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

bool BlueZBleBackend::isUnderAdapter (const std::string& path) const
{
    return ! adapterPath.empty() && path.size() > adapterPath.size() && path.compare (0, adapterPath.size(), adapterPath) == 0
           && path[adapterPath.size()] == '/';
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

void BlueZBleBackend::apply (const BlueZ::ObjectUpdate& update, bool isSnapshot)
{
    if (update.adapter)
        applyAdapter (update, isSnapshot);

    if (! isUnderAdapter (update.path))
        return;

    if (update.device)
        applyDevice (update, isSnapshot);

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

void BlueZBleBackend::applyAdapter (const BlueZ::ObjectUpdate& update, bool isSnapshot)
{
    const auto& properties = *update.adapter;

    if (adapterPath.empty())
    {
        adapterPath = update.path;
        adapterPowered.reset();
        discovery = Discovery::stopped;
        Logging::logMessage ("Bluetooth: using the adapter {}", adapterPath);

        // An adapter that appears later may find devices the service knows already: read them.
        if (! isSnapshot)
            loadObjects();
    }

    if (update.path != adapterPath)
        return;

    // Nobody discovers any more (the adapter stopped it): a later scan must start it again.
    if (properties.discovering && ! *properties.discovering && discovery == Discovery::running)
        discovery = Discovery::stopped;

    if (properties.powered)
    {
        const auto wasPowered = adapterPowered.value_or (false);
        adapterPowered = *properties.powered;

        if (! *properties.powered)
            discovery = Discovery::stopped; // powering off ends every discovery

        events->powerChanged (*properties.powered ? Power::on : Power::off);

        if (*properties.powered && ! wasPowered && scanning)
            startDiscovery();
    }
}

void BlueZBleBackend::applyDevice (const BlueZ::ObjectUpdate& update, bool isSnapshot)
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

    // A signal strength in the service's object list is what it kept from an earlier scan; only a
    // new one (or new advertised data) says the peripheral is advertising now.
    auto advertising = ! isSnapshot && properties.advertisement;

    if (properties.rssiInvalidated)
        device->rssi.reset();

    if (properties.rssi)
    {
        device->rssi = properties.rssi;
        advertising = advertising || ! isSnapshot;
    }

    if (properties.servicesResolved)
    {
        device->servicesResolved = *properties.servicesResolved;

        if (device->servicesResolved && device->servicesWanted)
            reportServices (*device);
    }

    if (properties.connected && *properties.connected != device->connected)
    {
        device->connected = *properties.connected;

        if (device->connected)
        {
            ++device->connection;
        }
        else
        {
            device->probingMtu = false;
            device->probedMtu = 0;

            if (device->reportedConnected)
                reportDisconnected (device->address);
        }
    }

    if (auto* current = deviceAt (update.path))
    {
        if (! isSnapshot) // a snapshot lists the device before its characteristics: see loadObjects
            connectionChanged (*current);

        if (advertising)
            sighted (*current);
    }
}

void BlueZBleBackend::remove (const std::string& path, const std::vector<std::string>& interfaces)
{
    const auto has = [&] (const char* name) { return std::find (interfaces.begin(), interfaces.end(), name) != interfaces.end(); };

    if (has (BlueZ::adapterInterface) && path == adapterPath)
    {
        forgetAdapter ("the adapter was removed");
        loadObjects(); // another adapter, if there is one, takes its place
        return;
    }

    if (has (BlueZ::deviceInterface))
    {
        if (auto* device = deviceAt (path))
        {
            const auto address = device->address;
            const auto wasConnected = device->reportedConnected;
            devices.erase (address);

            if (wasConnected)
                events->peripheralDisconnected (address, 0, {});
        }

        const auto below = path + "/";
        for (auto entry = gatt.begin(); entry != gatt.end();)
            entry = entry->first.compare (0, below.size(), below) == 0 ? gatt.erase (entry) : std::next (entry);
    }

    gatt.erase (path);
}

void BlueZBleBackend::forgetAdapter (const char* reason)
{
    Logging::logMessage ("Bluetooth: {}", reason);

    std::vector<juce::String> connected;
    for (const auto& [address, device] : devices)
        if (device.reportedConnected)
            connected.push_back (address);

    devices.clear();
    gatt.clear();
    adapterPath.clear();
    adapterPowered.reset();
    discovery = Discovery::stopped; // a scan still asked for starts again with the next adapter

    for (const auto& address : connected)
        events->peripheralDisconnected (address, 0, {});

    events->powerChanged (Power::other);
}

void BlueZBleBackend::sighted (const Device& device)
{
    // The tree hears of a connection only through the connection report, never through a sighting.
    if (scanning && offersAnyOf (device, scanServices))
        events->peripheralSighted ({ device.address, device.name, device.reportedConnected }, device.rssi);
}

void BlueZBleBackend::connectionChanged (Device& device)
{
    if (device.connected && device.servicesResolved && ! device.reportedConnected && ! device.probingMtu)
        probeMtu (device);
}

int BlueZBleBackend::reportedMtu (const Device& device) const
{
    int mtu = 0;

    for (const auto& [path, entry] : gatt)
        if (! entry.isService && entry.mtu > 0)
            if (const auto service = gatt.find (entry.parent); service != gatt.end() && service->second.parent == device.path)
                mtu = std::max (mtu, entry.mtu);

    return mtu;
}

void BlueZBleBackend::probeMtu (Device& device)
{
    if (reportedMtu (device) > 0)
    {
        reportConnected (device);
        return;
    }

    // A service without the MTU property hands it out with a write channel: take one from a
    // characteristic that is written without response, and close it again at once (while it is
    // open, the characteristic refuses WriteValue).
    const std::string* writable = nullptr;

    for (const auto& [path, entry] : gatt)
        if (! entry.isService && entry.canWriteWithoutResponse && writable == nullptr)
            if (const auto service = gatt.find (entry.parent); service != gatt.end() && service->second.parent == device.path)
                writable = &path;

    if (writable == nullptr)
    {
        reportConnected (device); // nothing to ask: writes keep to the smallest length
        return;
    }

    device.probingMtu = true;

    proxy (*writable)
        .callMethodAsync ("AcquireWrite")
        .onInterface (BlueZ::characteristicInterface)
        .withTimeout (callTimeout)
        .withArguments (BlueZ::Properties {})
        .uponReplyInvoke (
            [this, address = device.address, number = device.connection] (const sdbus::Error* error, sdbus::UnixFd channel, std::uint16_t mtu)
            {
                channel.reset(); // closed here, on the loop thread: the characteristic is free again

                post ([address, number, error = errorText (error), mtu = error == nullptr ? (int) mtu : 0] (BlueZBleBackend& backend)
                      {
                          auto* probed = backend.find (address);

                          if (probed == nullptr || probed->connection != number || ! probed->probingMtu)
                              return; // disconnected meanwhile

                          probed->probingMtu = false;

                          if (error.isNotEmpty())
                              Logging::logMessage ("Bluetooth: the link's MTU could not be read ({}); writes keep to {} bytes", error, defaultWriteLength);
                          else
                              probed->probedMtu = mtu;

                          backend.reportConnected (*probed);
                      });
            });
}

void BlueZBleBackend::reportConnected (Device& device)
{
    if (device.reportedConnected)
        return;

    device.reportedConnected = true;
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

    // Without a powered adapter the scan starts once there is one.
    if (! adapterPath.empty() && adapterPowered.value_or (false))
        startDiscovery();
}

void BlueZBleBackend::startDiscovery()
{
    std::vector<std::string> texts;
    for (const auto& uuid : scanServices)
        texts.push_back (BleUuid::toText (uuid).toStdString());

    auto& adapter = proxy (adapterPath);
    adapter.callMethodAsync ("SetDiscoveryFilter")
        .onInterface (BlueZ::adapterInterface)
        .withTimeout (callTimeout)
        .withArguments (BlueZ::Properties { { "UUIDs", sdbus::Variant (texts) },
                                            { "Transport", sdbus::Variant (std::string ("le")) },
                                            { "DuplicateData", sdbus::Variant (true) } })
        .uponReplyInvoke ([] (const sdbus::Error* error)
                          {
                              if (error != nullptr)
                                  Logging::logMessage ("Bluetooth: the scan's service filter was not taken: {}", error->getMessage());
                          });

    // A scan that runs (or is being started) only takes the new filter.
    if (discovery != Discovery::stopped)
        return;

    discovery = Discovery::starting;

    adapter.callMethodAsync ("StartDiscovery").onInterface (BlueZ::adapterInterface).withTimeout (callTimeout).uponReplyInvoke (
        [this] (const sdbus::Error* error)
        {
            // The service answers InProgress when this client discovers already: that is a scan.
            const auto failure = isError (error, "org.bluez.Error.InProgress") ? juce::String() : errorText (error);

            post ([failure] (BlueZBleBackend& backend)
                  {
                      if (backend.discovery != Discovery::starting)
                          return; // stopped or the adapter went meanwhile

                      backend.discovery = failure.isEmpty() ? Discovery::running : Discovery::stopped;

                      if (failure.isNotEmpty())
                          Logging::logMessage ("Bluetooth: scan could not start: {}", failure);
                  });
        });
}

void BlueZBleBackend::stopScan()
{
    scanning = false;
    const auto wasDiscovering = discovery != Discovery::stopped;
    discovery = Discovery::stopped;

    if (! wasDiscovering || adapterPath.empty())
        return;

    proxy (adapterPath).callMethodAsync ("StopDiscovery").onInterface (BlueZ::adapterInterface).withTimeout (callTimeout).uponReplyInvoke (
        [] (const sdbus::Error* error)
        {
            if (error != nullptr)
                Logging::logMessage ("Bluetooth: scan could not stop: {}", error->getMessage());
        });
}

std::vector<BleBackend::Peripheral> BlueZBleBackend::connectedPeripherals (const std::vector<juce::Uuid>& services)
{
    std::vector<Peripheral> found;

    for (const auto& [address, device] : devices)
        if (device.connected && offersAnyOf (device, services))
            found.push_back ({ address, device.name, device.reportedConnected });

    return found;
}

bool BlueZBleBackend::isKnown (const juce::String& address) const { return find (address) != nullptr; }

void BlueZBleBackend::connect (const juce::String& address)
{
    auto* device = find (address);

    if (device == nullptr)
        return;

    // Connected already (by this program or another): reported once it is ready, nothing to ask.
    if (device->connected)
    {
        connectionChanged (*device);
        return;
    }

    proxy (device->path).callMethodAsync ("Connect").onInterface (BlueZ::deviceInterface).uponReplyInvoke ([this, address] (const sdbus::Error* error)
    {
        if (error == nullptr || isError (error, "org.bluez.Error.AlreadyConnected"))
            return; // the connection is reported once the service has resolved it and the MTU is known

        post ([address, error = errorText (error)] (BlueZBleBackend& backend) { backend.events->connectionFailed (address, error); });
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

void BlueZBleBackend::write (const juce::String& address, const juce::Uuid& characteristic, gsl::span<const std::byte> data, bool withResponse,
                             std::uint32_t writeId)
{
    const auto* device = find (address);
    const auto* path = device != nullptr ? characteristicPath (*device, characteristic) : nullptr;

    if (path == nullptr)
        return;

    const std::vector<std::uint8_t> bytes (reinterpret_cast<const std::uint8_t*> (data.data()),
                                           reinterpret_cast<const std::uint8_t*> (data.data()) + data.size());
    const BlueZ::Properties options { { "type", sdbus::Variant (std::string (withResponse ? "request" : "command")) } };

    proxy (*path).callMethodAsync ("WriteValue").onInterface (BlueZ::characteristicInterface).withArguments (bytes, options).uponReplyInvoke ([this, address, characteristic, withResponse, writeId] (const sdbus::Error* error)
    {
        if (! withResponse)
            return;

        post ([address, characteristic, writeId, error = errorText (error)] (BlueZBleBackend& backend)
              { backend.events->writeCompleted (address, characteristic, error, writeId); });
    });
}

int BlueZBleBackend::maximumWriteLength (const juce::String& address) const
{
    const auto* device = find (address);

    if (device == nullptr)
        return 0;

    // The ATT MTU, from the service's characteristics or from AcquireWrite; a write carries three bytes less.
    const auto mtu = std::max (reportedMtu (*device), device->probedMtu);
    return mtu > 3 ? mtu - 3 : defaultWriteLength;
}
