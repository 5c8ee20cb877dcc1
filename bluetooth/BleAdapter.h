#pragma once

#include "bluetooth/BleBackend.h"
#include "bluetooth/BleDevice.h"

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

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

    /** What a closing connection leaves behind for its device: the object the device's callbacks
        point at, with whatever it waits on before the device may be disconnected. */
    class Closing
    {
    public:
        virtual ~Closing() = default;
    };

    /** Keeps a closing connection alive until finishClosing disconnects its device. An adapter that
        goes while it still keeps some disconnects their devices first: a closing connection always
        ends in its disconnection. */
    void keepClosing (std::unique_ptr<Closing> closing, const juce::ValueTree& device);

    /** Disconnects the device and destroys what was kept for it; nothing when that is no longer kept. */
    void finishClosing (const Closing& closing);

    /** Disconnects the devices of every closing connection now, whatever they still wait on. */
    void finishAllClosing();

    /** Calls whenDone once no closing connection is kept any more: at once when none is, else when
        the last one has finished, and at the latest boundMs from now on the adapter's clock, when
        those still kept are disconnected at once (finishAllClosing). */
    void whenClosingDone (int boundMs, std::function<void()> whenDone);

    /** How many closing connections the adapter keeps. */
    std::size_t getClosingCount() const noexcept { return closing.size(); }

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
    struct Kept
    {
        std::unique_ptr<Closing> closing;
        juce::ValueTree device;
    };

    void closingChanged();

    std::unique_ptr<Impl> impl;
    std::vector<Kept> closing;
    std::vector<std::function<void()>> closingWaiters; // whenClosingDone's calls not made yet
    OneShotCalls closingBounds; // the bound of each round of waiting
    int closingRound = 0;       // a bound of an earlier round does nothing

    JUCE_DECLARE_WEAK_REFERENCEABLE (BleAdapter)
};
