#pragma once

#include "bluetooth/TimerSource.h"

#include <juce_core/juce_core.h>

#include <gsl/span>

#include <set>
#include <vector>

class SimulatedBleBackend;

/** A peripheral living inside SimulatedBleBackend: its services and characteristics, its advertised
    name and signal strength, and what it does with the bytes written to it. Subclasses answer writes
    in written() and send values with notify(). Message thread only. */
class SimulatedPeripheral
{
public:
    struct Characteristic
    {
        juce::Uuid uuid;
        bool write = false;
        bool writeWithoutResponse = false;
        bool notify = false;
    };

    struct Service
    {
        juce::Uuid uuid;
        std::vector<Characteristic> characteristics;
    };

    SimulatedPeripheral (juce::String address, juce::String name, std::vector<Service> services);
    virtual ~SimulatedPeripheral() = default;

    const juce::String& getAddress() const noexcept { return address; }
    const std::vector<Service>& getServices() const noexcept { return services; }
    bool offersAnyOf (const std::vector<juce::Uuid>& wanted) const;
    const Characteristic* findCharacteristic (const juce::Uuid& uuid) const;

    bool isConnected() const noexcept { return connected; }
    bool isSubscribed (const juce::Uuid& characteristic) const { return subscriptions.count (characteristic.toDashedString()) != 0; }

    /** Sends the bytes as one value of the characteristic: delivered on a later turn of the message
        loop when the central is connected and subscribed, dropped otherwise. Returns whether it went. */
    bool notify (const juce::Uuid& characteristic, gsl::span<const std::byte> bytes);

    /** Ends the connection from the peripheral's side: out of range (a link time-out), or the device
        closing the link itself (a restart). Nothing when not connected. */
    void disconnectFromCentral (bool outOfRange);

    juce::String name;            // advertised name; may be empty
    int rssi = -55;               // dBm in scan reports
    bool advertising = true;      // seen by scans
    bool connectedToComputer = false; // found by the retrieval of already-connected peripherals
    bool acceptsConnections = true;   // false: every connection attempt fails
    bool failWrites = false;          // true: writes with response are answered with an error
    int failWritesAtMost = -1;        // with failWrites: after this many refusals writes are taken again (-1: no end)
    int maximumWriteLength = 20;      // one write's largest value, and the size of notified chunks
    int writesToFail = 0;             // the next this many writes with response are answered with an error
    int writesUnanswered = 0;         // the next this many writes with response are taken but never answered
    int writesLost = 0;               // the next this many writes with response are neither taken nor answered
    int writesBeforeFaults = 0;       // the three counted faults above begin after this many more writes with response
    int reportedWriteLength = -1;     // what the platform reports as the maximum write length (-1: maximumWriteLength)

protected:
    /** The central wrote to one of the characteristics (after a successful connect). */
    virtual void written (const juce::Uuid& characteristic, gsl::span<const std::byte> bytes);
    virtual void connectionChanged (bool isNowConnected);

    /** The clock of the backend the peripheral lives in; null before it was added to one. */
    TimerSource* getTimers() const;

private:
    friend class SimulatedBleBackend;

    const juce::String address;
    const std::vector<Service> services;
    SimulatedBleBackend* backend = nullptr;
    bool connected = false;
    std::set<juce::String> subscriptions;
};
