#pragma once

#include "bluetooth/BleBackend.h"
#include "bluetooth/BleDevice.h"

#include <juce_data_structures/juce_data_structures.h>

#include <map>
#include <memory>

/** Binds the adapter tree to a backend: keeps the registry of known peripherals with the callbacks
    registered for each, turns every backend event into writes to the tree and calls of those
    callbacks, and carries out the adapter's connect, disconnect, lookup and maximum-length requests.

    Threads: the backend delivers every event on the message thread, so every tree write happens
    there. The registry is guarded by peripheralsLock, a recursive lock, because BleDevice::write and
    the lookups may also come from another thread; the device callbacks run while it is held, so a
    callback may write or look up (same thread, recursive), but must not connect or disconnect its own
    device. */
class BleCentral : public BleBackend::Events
{
public:
    BleCentral (juce::ValueTree adapterRoot, std::unique_ptr<BleBackend> backend);
    ~BleCentral() override;

    /** Starts the backend; the first power report follows later, on the message thread. */
    void setup();

    /** True when the registry has an entry for the address and the backend still knows it. */
    bool hasPeripheral (const juce::String& address) const;

    void connect (const juce::ValueTree& device, const BleDevice::Callbacks& callbacks);
    void disconnect (const juce::ValueTree& device);

    /** A sighting: a scan report, or (without rssi) a peripheral found already connected. */
    void addPeripheral (const BleBackend::Peripheral& peripheral, std::optional<int> rssi);

    /** The backend's maximum write length for a registered peripheral; 0 without an entry. */
    unsigned getMaximumValueLength (const juce::String& address) const;

    BleBackend& getBackend() noexcept { return *backend; }
    const BleBackend& getBackend() const noexcept { return *backend; }
    juce::CriticalSection& getLock() const noexcept { return peripheralsLock; }

    /** The registry key of an address text: its canonical form (RingAddress), as dashed lower-case
        uuid text, so a device address written as six bytes finds the same peripheral. */
    static juce::String keyOf (const juce::String& addressText);

    // BleBackend::Events
    void powerChanged (BleBackend::Power power) override;
    void peripheralSighted (const BleBackend::Peripheral& peripheral, std::optional<int> rssi) override;
    void peripheralConnected (const BleBackend::Peripheral& peripheral) override;
    void connectionFailed (const juce::String& address, const juce::String& error) override;
    void peripheralDisconnected (const juce::String& address, int errorCode, const juce::String& error) override;
    void servicesDiscovered (const juce::String& address, const std::vector<juce::Uuid>& services) override;
    void characteristicsDiscovered (const juce::String& address, const juce::Uuid& service,
                                    const std::vector<BleBackend::Characteristic>& characteristics) override;
    void notificationStateChanged (const juce::String& address, const juce::Uuid& characteristic) override;
    void valueChanged (const juce::String& address, const juce::Uuid& characteristic, gsl::span<const std::byte> value) override;
    void writeCompleted (const juce::String& address, const juce::Uuid& characteristic, const juce::String& error,
                         std::uint32_t writeId) override;

private:
    juce::ValueTree deviceNode (const juce::String& address) const;

    juce::ValueTree valueTree;
    mutable juce::CriticalSection peripheralsLock;
    std::map<juce::String, BleDevice::Callbacks> peripherals;
    std::map<juce::String, int> failedWritesInRow; // by address; message thread (writeCompleted)
    std::unique_ptr<BleBackend> backend;
};
