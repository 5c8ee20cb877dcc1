#pragma once

#include "bluetooth/BleBackend.h"
#include "bluetooth/BleDevice.h"

#include <juce_data_structures/juce_data_structures.h>

#include <memory>
#include <optional>

/** The Bluetooth LE central of the application, reached through its tree.

    `tree` is rooted at a BLUETOOTH_ADAPTER node (never saved). Users listen to it, read the device,
    service and characteristic nodes from it and add command nodes to it (SCAN, DISCOVER_SERVICES,
    DISCOVER_CHARACTERISTICS, ENABLE_NOTIFICATIONS, ENABLE_INDICATIONS); the adapter answers with
    property writes, nodes and event nodes. connect, disconnect, BleDevice::write and
    getMaximumValueLength go around the tree because they carry data or answer at once.
    Everything runs on the message thread. */
class BleAdapter
{
public:
    /** The adapter over the default backend (BleBackend::createDefault). */
    explicit BleAdapter (juce::ValueTree::Listener& listener);
    BleAdapter (juce::ValueTree::Listener& listener, std::unique_ptr<BleBackend> backend);
    ~BleAdapter();

    BleAdapter (const BleAdapter&) = delete;
    BleAdapter& operator= (const BleAdapter&) = delete;

    /** Registers the device's callbacks and asks the platform to connect. Success shows later as
        `is_connected` and `max_pdu_size` on the device node; an address never sighted only logs. */
    BleDevice connect (const juce::ValueTree& device, const BleDevice::Callbacks& callbacks) const;

    /** Cancels the connection, drops the callbacks and removes the device node; nothing for an
        address without an entry. */
    void disconnect (const juce::ValueTree& device);

    /** The largest value one write can carry to the device; 0 when it is not registered. */
    unsigned getMaximumValueLength (const BleDevice& device) const;

    /** The clock of the backend's timing (the message thread's timers, or a test's hand-moved clock),
        for the timers of the connections that run over this adapter. */
    TimerSource& getTimers() const;

    /** The platform side (tests reach the simulated backend's peripherals through it). */
    BleBackend& getBackend() noexcept;

    juce::ValueTree tree;

    class Impl;

private:
    friend class BleDevice;
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_WEAK_REFERENCEABLE (BleAdapter)
};
