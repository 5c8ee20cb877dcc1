#include "bluetooth/SimulatedBleBackend.h"

#include <algorithm>

SimulatedBleBackend::SimulatedBleBackend (TimerSource& timerSource)
    : timers (timerSource)
{
}

SimulatedBleBackend::~SimulatedBleBackend()
{
    advertising.reset();
    masterReference.clear(); // calls already posted find the backend gone and do nothing

    for (auto& peripheral : peripherals)
        peripheral->backend = nullptr;
}

void SimulatedBleBackend::adopt (std::unique_ptr<SimulatedPeripheral> peripheral)
{
    peripheral->backend = this;
    peripherals.push_back (std::move (peripheral));
}

SimulatedPeripheral* SimulatedBleBackend::find (const juce::String& address) const
{
    for (const auto& peripheral : peripherals)
        if (peripheral->getAddress() == address)
            return peripheral.get();

    return nullptr;
}

void SimulatedBleBackend::post (std::function<void()> call)
{
    // Every answer is posted, as a real stack answers on a later turn; the weak reference drops the
    // calls of a backend destroyed meanwhile. Posted calls run in the order they were posted.
    juce::WeakReference<SimulatedBleBackend> self (this);
    juce::MessageManager::callAsync (
        [self, call = std::move (call)]
        {
            if (self != nullptr && self->events != nullptr)
                call();
        });
}

void SimulatedBleBackend::postRequest (std::function<void()> call, bool awaitsResponse)
{
    if (! linkTiming)
        return post (std::move (call));

    toPeripheral.push_back ({ std::move (call), awaitsResponse });
}

void SimulatedBleBackend::postAnswer (std::function<void()> call, bool isResponse)
{
    // Without the link model an answer goes out within the request's own turn, as it always did.
    if (! linkTiming)
        return call();

    toCentral.push_back ({ std::move (call), isResponse });
}

void SimulatedBleBackend::setLinkTiming (std::optional<LinkTiming> timing)
{
    linkTiming = timing;
    linkClock.reset();
    clockUs = nextEventUs = linkTimeUs = 0;
    requestOutstanding = false;

    if (! linkTiming)
        return;

    // A 1 ms clock; connection events fall on their exact times (7.5 ms apart, say), and run at the
    // first millisecond tick at or after them.
    nextEventUs = linkTiming->connectionIntervalUs;
    linkClock = timers.startRepeating (1,
                                       [this]
                                       {
                                           clockUs += 1000;

                                           while (linkTiming && clockUs >= nextEventUs)
                                           {
                                               linkTimeUs = nextEventUs;
                                               nextEventUs += linkTiming->connectionIntervalUs;
                                               connectionEvent();
                                           }
                                       });
}

void SimulatedBleBackend::connectionEvent()
{
    if (events == nullptr)
        return;

    // What the peripheral produced before this event goes to the central first; then requests reach
    // the peripheral, whose answers wait for the next event.
    for (int sent = 0; sent < linkTiming->packetsPerEvent && ! toCentral.empty(); ++sent)
    {
        auto packet = std::move (toCentral.front());
        toCentral.pop_front();

        if (packet.att)
            requestOutstanding = false;

        packet.call();
    }

    for (int sent = 0; sent < linkTiming->packetsPerEvent && ! toPeripheral.empty(); ++sent)
    {
        if (toPeripheral.front().att && requestOutstanding)
            break; // in order: nothing passes a request that must wait for the response before it

        auto packet = std::move (toPeripheral.front());
        toPeripheral.pop_front();

        if (packet.att)
            requestOutstanding = true;

        packet.call();
    }
}

BleBackend::Peripheral SimulatedBleBackend::describe (const SimulatedPeripheral& peripheral)
{
    return { peripheral.getAddress(), peripheral.name, peripheral.isConnected() || peripheral.connectedToComputer };
}

void SimulatedBleBackend::setPower (Power newPower)
{
    power = newPower;
    post ([this, newPower] { events->powerChanged (newPower); });
}

void SimulatedBleBackend::setup (Events& eventsToUse)
{
    events = &eventsToUse;
    const auto current = power;
    post ([this, current] { events->powerChanged (current); });
}

void SimulatedBleBackend::startScan (const std::vector<juce::Uuid>& services)
{
    scanning = true;
    scanServices = services;
    advertising = timers.startRepeating (advertisingIntervalMs, [this] { advertise(); });
}

void SimulatedBleBackend::stopScan()
{
    scanning = false;
    advertising.reset();
}

void SimulatedBleBackend::advertise()
{
    if (power != Power::on)
        return;

    for (const auto& peripheral : peripherals)
        if (peripheral->advertising && ! peripheral->isConnected() && peripheral->offersAnyOf (scanServices))
            events->peripheralSighted (describe (*peripheral), peripheral->rssi);
}

std::vector<BleBackend::Peripheral> SimulatedBleBackend::connectedPeripherals (const std::vector<juce::Uuid>& services)
{
    std::vector<Peripheral> found;

    for (const auto& peripheral : peripherals)
        if ((peripheral->connectedToComputer || peripheral->isConnected()) && peripheral->offersAnyOf (services))
            found.push_back (describe (*peripheral));

    return found;
}

bool SimulatedBleBackend::isKnown (const juce::String& address) const { return find (address) != nullptr; }

int SimulatedBleBackend::getConnectRequests (const juce::String& address) const
{
    const auto it = connectRequests.find (address);
    return it == connectRequests.end() ? 0 : it->second;
}

void SimulatedBleBackend::setConnected (SimulatedPeripheral& peripheral, bool connected)
{
    peripheral.connected = connected;

    if (! connected)
    {
        peripheral.subscriptions.clear();
        discoveries.erase (peripheral.getAddress());
    }

    peripheral.connectionChanged (connected);
}

void SimulatedBleBackend::connect (const juce::String& address)
{
    ++connectRequests[address];

    // Connecting is the link layer's business, not an ATT request.
    postRequest ([this, address] { postAnswer ([this, address]
          {
              auto* peripheral = find (address);

              if (peripheral == nullptr)
                  return;

              if (power != Power::on || ! peripheral->acceptsConnections)
              {
                  events->connectionFailed (address, "Peer removed pairing information");
                  return;
              }

              if (! peripheral->isConnected())
                  setConnected (*peripheral, true);

              events->peripheralConnected (describe (*peripheral));
          }, false); }, false);
}

void SimulatedBleBackend::cancelConnection (const juce::String& address)
{
    if (auto* peripheral = find (address); peripheral != nullptr && peripheral->isConnected())
    {
        setConnected (*peripheral, false);
        post ([this, address] { events->peripheralDisconnected (address, 0, {}); });
    }
}

void SimulatedBleBackend::dropConnection (const juce::String& address, int errorCode, const juce::String& error)
{
    if (auto* peripheral = find (address); peripheral != nullptr && peripheral->isConnected())
    {
        setConnected (*peripheral, false);
        post ([this, address, errorCode, error] { events->peripheralDisconnected (address, errorCode, error); });
    }
}

void SimulatedBleBackend::discoverServices (const juce::String& address)
{
    postRequest ([this, address] { postAnswer ([this, address]
          {
              std::vector<juce::Uuid> found;

              // Discovery needs a connection; without one it fails and reports no services.
              if (auto* peripheral = find (address); peripheral != nullptr && peripheral->isConnected())
              {
                  discoveries[address].services = true;

                  for (const auto& service : peripheral->getServices())
                      found.push_back (service.uuid);
              }

              events->servicesDiscovered (address, found);
          }); });
}

void SimulatedBleBackend::discoverCharacteristics (const juce::String& address, const juce::Uuid& service)
{
    postRequest ([this, address, service] { postAnswer ([this, address, service]
          {
              auto* peripheral = find (address);

              if (peripheral == nullptr || ! peripheral->isConnected() || ! discoveries[address].services)
                  return;

              for (const auto& candidate : peripheral->getServices())
              {
                  if (candidate.uuid != service)
                      continue;

                  std::vector<Characteristic> found;

                  for (const auto& characteristic : candidate.characteristics)
                      found.push_back ({ characteristic.uuid, characteristic.write, characteristic.writeWithoutResponse });

                  discoveries[address].characteristicsOf.insert (service.toDashedString());
                  events->characteristicsDiscovered (address, service, found);
              }
          }); });
}

bool SimulatedBleBackend::hasCharacteristic (const juce::String& address, const juce::Uuid& characteristic) const
{
    const auto* peripheral = find (address);
    const auto discovery = discoveries.find (address);

    if (peripheral == nullptr || discovery == discoveries.end())
        return false;

    for (const auto& service : peripheral->getServices())
        if (discovery->second.characteristicsOf.count (service.uuid.toDashedString()) != 0)
            for (const auto& candidate : service.characteristics)
                if (candidate.uuid == characteristic)
                    return true;

    return false;
}

void SimulatedBleBackend::enableNotifications (const juce::String& address, const juce::Uuid& characteristic)
{
    postRequest ([this, address, characteristic] { postAnswer ([this, address, characteristic]
          {
              auto* peripheral = find (address);

              if (peripheral == nullptr)
                  return;

              // A characteristic that cannot notify refuses the subscription; the answer comes all the same.
              if (const auto* found = peripheral->findCharacteristic (characteristic);
                  found != nullptr && found->notify && peripheral->isConnected())
                  peripheral->subscriptions.insert (characteristic.toDashedString());

              events->notificationStateChanged (address, characteristic);
          }); });
}

void SimulatedBleBackend::write (const juce::String& address, const juce::Uuid& characteristic,
                                 gsl::span<const std::byte> data, bool withResponse, std::uint32_t writeId)
{
    std::vector<std::byte> bytes (data.begin(), data.end());

    postRequest ([this, address, characteristic, bytes = std::move (bytes), withResponse, writeId]
                 {
                     auto* peripheral = find (address);

                     if (peripheral == nullptr)
                         return;

                     juce::String error;
                     const auto faultsDue = withResponse && peripheral->writesBeforeFaults == 0;

                     if (withResponse && peripheral->writesBeforeFaults > 0)
                         --peripheral->writesBeforeFaults;

                     if (faultsDue && peripheral->isConnected() && peripheral->writesLost > 0)
                     {
                         --peripheral->writesLost; // gone on the way: the peripheral never sees it
                         return;
                     }

                     if (! peripheral->isConnected())
                         error = "The specified device is not connected.";
                     else if ((int) bytes.size() > peripheral->maximumWriteLength)
                         error = "The value's length is invalid.";
                     else if (withResponse && peripheral->failWrites && peripheral->failWritesAtMost != 0)
                     {
                         error = "Writing is not permitted.";
                         peripheral->writesToFail = std::max (0, peripheral->writesToFail - 1);

                         if (peripheral->failWritesAtMost > 0 && --peripheral->failWritesAtMost == 0)
                             peripheral->failWrites = false;
                     }
                     else if (withResponse && faultsDue && peripheral->writesToFail > 0)
                     {
                         error = "Writing is not permitted.";
                         --peripheral->writesToFail;
                     }
                     else
                         peripheral->written (characteristic, bytes);

                     // With the link modelled, the write's answer travels back after what the
                     // peripheral notified meanwhile.
                     if (faultsDue && error.isEmpty() && peripheral->writesUnanswered > 0)
                     {
                         --peripheral->writesUnanswered; // the stack never hears back
                         return;
                     }

                     if (withResponse)
                         postAnswer ([this, address, characteristic, error, writeId]
                                     { events->writeCompleted (address, characteristic, error, writeId); });
                 },
                 withResponse);
}

int SimulatedBleBackend::maximumWriteLength (const juce::String& address) const
{
    const auto* peripheral = find (address);

    if (peripheral == nullptr)
        return 0;

    return peripheral->reportedWriteLength >= 0 ? peripheral->reportedWriteLength : peripheral->maximumWriteLength;
}

void SimulatedBleBackend::deliverValue (SimulatedPeripheral& peripheral, const juce::Uuid& characteristic, gsl::span<const std::byte> bytes)
{
    std::vector<std::byte> value (bytes.begin(), bytes.end());
    const auto address = peripheral.getAddress();

    auto deliver = [this, address, characteristic, value = std::move (value)]
    {
        if (auto* target = find (address); target != nullptr && target->isConnected())
            events->valueChanged (address, characteristic, value);
    };

    // A notification always leaves on a later turn (or a later connection event).
    if (linkTiming)
        toCentral.push_back ({ std::move (deliver), false });
    else
        post (std::move (deliver));
}
