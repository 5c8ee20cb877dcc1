#include "bluetooth/BleAdapter.h"

#include "bluetooth/BleCentral.h"
#include "bluetooth/BleUuid.h"
#include "vocabulary/AdapterIdentifiers.h"
#include "platform/Logging.h"
#include "platform/ThreadChecks.h"
#include "vocabulary/TreeHelpers.h"

#include <algorithm>

/** Dispatches the command nodes added to the adapter tree to the central and its backend, and runs
    the scan's retrieval of already-connected peripherals. Message thread only. */
class BleAdapter::Impl : private juce::ValueTree::Listener
{
    juce::ValueTree tree; // the Impl's own handle on the root, through which it listens

public:
    Impl (juce::ValueTree root, std::unique_ptr<BleBackend> backend)
        : tree (std::move (root))
        , central (tree, std::move (backend))
    {
        tree.addListener (this);
        central.setup();
    }

    ~Impl() override
    {
        tree.removeListener (this);
        scanTimer.reset();
    }

    /** The address and uuid of the platform characteristic a CHARACTERISTIC node stands for, when
        the device is registered and the characteristic discovered. */
    std::optional<std::pair<juce::String, juce::Uuid>> getCharacteristic (const juce::ValueTree& node) const
    {
        const auto device = Util::getParentWithType (node, ID::BLUETOOTH_DEVICE);
        const auto address = BleCentral::keyOf (device[ID::address].toString());
        const auto uuid = BleUuid::parse (node[ID::uuid].toString());

        const juce::ScopedLock scoped (central.getLock());

        if (! central.hasPeripheral (address) || ! central.getBackend().hasCharacteristic (address, uuid))
            return std::nullopt;

        return std::make_pair (address, uuid);
    }

    BleCentral central;
    std::uint32_t lastWriteId = 0; // ids of the writes made, one after another (message thread)

private:
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override
    {
        TESSEL_ASSERT_MESSAGE_THREAD;

        if (! child.isValid())
            return;

        const auto& type = child.getType();

        if (type == ID::DISCOVER_SERVICES)
            discoverServices (parent);
        else if (type == ID::DISCOVER_CHARACTERISTICS)
            discoverCharacteristics (parent, child);
        else if (type == ID::ENABLE_NOTIFICATIONS || type == ID::ENABLE_INDICATIONS)
            enableNotifications (parent);
        else if (type == ID::SCAN)
            scan (child);
        else if (type == ID::BLUETOOTH_DEVICE)
            Logging::logMessage ("Bluetooth: Device added: {} ({}), {}", child[ID::name].toString(),
                                 child[ID::address].toString(), (bool) child[ID::is_connected] ? "connected" : "not connected");
    }

    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override {}

    void discoverServices (const juce::ValueTree& device)
    {
        const auto address = BleCentral::keyOf (device[ID::address].toString());

        if (central.hasPeripheral (address))
            central.getBackend().discoverServices (address);
    }

    void discoverCharacteristics (const juce::ValueTree& service, const juce::ValueTree& command)
    {
        const auto device = Util::getParentWithType (command, ID::BLUETOOTH_DEVICE);
        const auto address = BleCentral::keyOf (device[ID::address].toString());

        if (central.hasPeripheral (address))
            central.getBackend().discoverCharacteristics (address, BleUuid::parse (service[ID::uuid].toString()));
    }

    void enableNotifications (const juce::ValueTree& characteristic)
    {
        if (const auto found = getCharacteristic (characteristic))
            central.getBackend().enableNotifications (found->first, found->second);
    }

    void scan (const juce::ValueTree& command)
    {
        if (! (bool) command[ID::should_start])
        {
            Logging::logMessage ("Bluetooth - Stopping scan...");
            central.getBackend().stopScan();
            scanTimer.reset();
            return;
        }

        juce::StringArray texts;
        std::vector<juce::Uuid> services;

        for (const auto& child : command)
        {
            texts.add (child[ID::uuid].toString());
            services.push_back (BleUuid::parse (texts.strings.getLast()));
        }

        Logging::logMessage ("Bluetooth: Starting scan for services:\n{}", texts.joinIntoString ("\n"));

        scanTimer = central.getBackend().getTimers().startRepeating (
            500,
            [this, services]
            {
                for (const auto& peripheral : central.getBackend().connectedPeripherals (services))
                    central.addPeripheral (peripheral, std::nullopt);
            });

        central.getBackend().startScan (services);
    }

    std::unique_ptr<TimerSource::Timer> scanTimer; // present only while a scan runs
};

//==============================================================================
BleAdapter::BleAdapter (juce::ValueTree::Listener& listener)
    : BleAdapter (listener, BleBackend::createDefault())
{
}

BleAdapter::BleAdapter (juce::ValueTree::Listener& listener, std::unique_ptr<BleBackend> backend)
    : tree (ID::BLUETOOTH_ADAPTER)
{
    tree.addListener (&listener);
    impl = std::make_unique<Impl> (tree, std::move (backend));
}

BleAdapter::~BleAdapter()
{
    // Closing connections are disconnected while the backend can still carry it out; then the
    // backend and the device callbacks go, and with them whatever the closing connections kept.
    closingWaiters.clear();
    finishAllClosing();
    impl.reset();
}

void BleAdapter::keepClosing (std::unique_ptr<Closing> toKeep, const juce::ValueTree& device)
{
    TESSEL_ASSERT_MESSAGE_THREAD;
    jassert (toKeep != nullptr);
    closing.push_back ({ std::move (toKeep), device });
}

void BleAdapter::finishClosing (const Closing& done)
{
    TESSEL_ASSERT_MESSAGE_THREAD;
    const auto found = std::find_if (closing.begin(), closing.end(), [&done] (const Kept& kept) { return kept.closing.get() == &done; });

    if (found == closing.end())
        return;

    // Disconnected first: the device's callbacks point at what is destroyed next.
    auto finished = std::move (*found);
    closing.erase (found);
    disconnect (finished.device);
    finished.closing.reset();
    closingChanged();
}

void BleAdapter::finishAllClosing()
{
    TESSEL_ASSERT_MESSAGE_THREAD;
    auto all = std::move (closing);
    closing.clear();

    for (auto& kept : all)
        disconnect (kept.device);

    all.clear();
    closingChanged();
}

void BleAdapter::whenClosingDone (int boundMs, std::function<void()> whenDone)
{
    TESSEL_ASSERT_MESSAGE_THREAD;
    const auto firstWaiter = closingWaiters.empty();
    closingWaiters.push_back (std::move (whenDone));

    // One bound for every waiter of a round, counted from the first of them.
    if (firstWaiter && ! closing.empty())
        closingBounds.callAfter (getTimers(), boundMs, [this, round = ++closingRound]
                                 {
                                     if (round == closingRound)
                                         finishAllClosing();
                                 });

    closingChanged();
}

void BleAdapter::closingChanged()
{
    if (! closing.empty() || closingWaiters.empty())
        return;

    ++closingRound; // this round's bound has nothing left to do
    auto waiters = std::move (closingWaiters);
    closingWaiters.clear();

    for (auto& waiter : waiters)
        if (waiter)
            waiter();
}

BleDevice BleAdapter::connect (const juce::ValueTree& device, const BleDevice::Callbacks& callbacks) const
{
    impl->central.connect (device, callbacks);
    return BleDevice (device);
}

void BleAdapter::disconnect (const juce::ValueTree& device) { impl->central.disconnect (device); }

BleBackend& BleAdapter::getBackend() noexcept { return impl->central.getBackend(); }

unsigned BleAdapter::getMaximumValueLength (const BleDevice& device) const
{
    return impl->central.getMaximumValueLength (device.getNode()[ID::address].toString());
}

TimerSource& BleAdapter::getTimers() const { return impl->central.getBackend().getTimers(); }

//==============================================================================
std::uint32_t BleDevice::write (BleAdapter& adapter, const juce::Uuid& uuid, gsl::span<const std::byte> data, bool withResponse) const
{
    const auto text = BleUuid::toText (uuid);

    // Writes are made on the message thread (the BLE-MIDI output hands its messages over to it
    // first), so the walk over the device's nodes runs beside no tree change. The registry lock is
    // held across lookup and write all the same, so the peripheral cannot leave the registry in
    // between. A characteristic listed under several SERVICE nodes is written once per node.
    const juce::ScopedLock scoped (adapter.impl->central.getLock());
    std::uint32_t written = 0;

    for (const auto& service : node)
    {
        if (! service.hasType (ID::SERVICE))
            continue;

        const auto characteristic = service.getChildWithProperty (ID::uuid, text);

        if (! characteristic.isValid())
            continue;

        if (const auto found = adapter.impl->getCharacteristic (characteristic))
        {
            if (++adapter.impl->lastWriteId == 0)
                adapter.impl->lastWriteId = 1;

            adapter.impl->central.getBackend().write (found->first, found->second, data, withResponse,
                                                      adapter.impl->lastWriteId);
            written = adapter.impl->lastWriteId;
        }
    }

    return written;
}
