#include "bluetooth/SimulatedPeripheral.h"

#include "bluetooth/SimulatedBleBackend.h"

SimulatedPeripheral::SimulatedPeripheral (juce::String addressText, juce::String nameText, std::vector<Service> serviceList)
    : name (std::move (nameText))
    , address (addressText.toLowerCase())
    , services (std::move (serviceList))
{
}

bool SimulatedPeripheral::offersAnyOf (const std::vector<juce::Uuid>& wanted) const
{
    if (wanted.empty())
        return true;

    for (const auto& service : services)
        if (std::find (wanted.begin(), wanted.end(), service.uuid) != wanted.end())
            return true;

    return false;
}

const SimulatedPeripheral::Characteristic* SimulatedPeripheral::findCharacteristic (const juce::Uuid& uuid) const
{
    for (const auto& service : services)
        for (const auto& characteristic : service.characteristics)
            if (characteristic.uuid == uuid)
                return &characteristic;

    return nullptr;
}

bool SimulatedPeripheral::notify (const juce::Uuid& characteristic, gsl::span<const std::byte> bytes)
{
    if (backend == nullptr || ! connected || ! isSubscribed (characteristic))
        return false;

    backend->deliverValue (*this, characteristic, bytes);
    return true;
}

void SimulatedPeripheral::disconnectFromCentral (bool outOfRange)
{
    if (backend == nullptr || ! connected)
        return;

    if (outOfRange)
        backend->dropConnection (address);
    else
        backend->dropConnection (address, 19, "The remote device disconnected from this device.");
}

TimerSource* SimulatedPeripheral::getTimers() const { return backend != nullptr ? &backend->getTimers() : nullptr; }

void SimulatedPeripheral::written (const juce::Uuid&, gsl::span<const std::byte>) {}

void SimulatedPeripheral::connectionChanged (bool) {}
