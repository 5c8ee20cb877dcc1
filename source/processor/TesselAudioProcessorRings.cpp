// The processor's side of the rings: the Bluetooth adapter's status, scanning, the remembered devices
// and their availability, the ring slots, closing rings, and the slot push that keeps every connected
// ring's action slots in step with the preset in use. Everything here runs on the message thread: the
// adapter reports there, and the timers and deferred tasks are message-thread callbacks.

#include "processor/SlotPush.h"
#include "processor/TesselAudioProcessor.h"

#include "common/firmware/FirmwareRecords.h"
#include "platform/Logging.h"
#include "platform/ThreadChecks.h"
#include "vocabulary/RingAddress.h"

#include <algorithm>
#include <utility>

namespace
{
bool sameAddress (const juce::var& a, const juce::String& canonicalAddress)
{
    return RingAddress::canonical (a.toString()) == canonicalAddress;
}

/** The first child whose address is the address, in any of the forms an address is written in. */
juce::ValueTree childWithAddress (const juce::ValueTree& parent, const juce::String& address)
{
    const auto wanted = RingAddress::canonical (address);

    for (const auto& child : parent)
        if (sameAddress (child[ID::address], wanted))
            return child;

    return {};
}
} // namespace

//==============================================================================
void TesselAudioProcessor::adapterStatusChanged (const juce::ValueTree& adapterNode)
{
    const auto status = static_cast<int> (adapterNode[ID::status]);
    Logging::logMessage ("Ble adapter is {}", status == 2 ? "powered on" : (status == 1 ? "powered off" : "disabled"));

    auto devices = state.getChildWithName (ID::BLUETOOTH_DEVICES);

    if (! devices.isValid())
    {
        devices = juce::ValueTree (ID::BLUETOOTH_DEVICES);
        state.appendChild (devices, nullptr);
    }

    devices.setProperty (ID::status, status, nullptr);
    state.setProperty (ID::bluetooth_status, status, nullptr);

    if (status == 2)
    {
        startScan();
        return;
    }

    juce::MessageManager::callAsync (
        [weakThis = juce::WeakReference<TesselAudioProcessor> (this)]
        {
            if (weakThis != nullptr)
                weakThis->closeAllRings();
        });
}

void TesselAudioProcessor::startScan()
{
    TESSEL_ASSERT_MESSAGE_THREAD;
    juce::ValueTree scan (ID::SCAN);
    scan.setProperty (ID::should_start, true, nullptr);

    for (const auto* uuid : { &bleMidiServiceUuid, &dfuServiceUuid })
    {
        juce::ValueTree service (ID::SERVICE);
        service.setProperty (ID::uuid, uuid->toDashedString(), nullptr);
        scan.appendChild (service, nullptr);
    }

    adapter.tree.appendChild (scan, nullptr);
    adapter.tree.removeChild (scan, nullptr);
}

void TesselAudioProcessor::handleBluetoothDeviceUpdate (const juce::ValueTree& device)
{
    auto remembered = state.getChildWithName (ID::BLUETOOTH_DEVICES);

    if (! remembered.isValid())
    {
        remembered = juce::ValueTree (ID::BLUETOOTH_DEVICES);
        state.appendChild (remembered, nullptr);
    }

    // The backend may name the same ring in another form than the saved entry (a restart, an older
    // saved state): entries are matched by the canonical address.
    auto entry = childWithAddress (remembered, device[ID::address].toString());

    if (! entry.isValid())
    {
        remembered.appendChild (device.createCopy(), nullptr);
        return;
    }

    for (const auto* property : { &ID::last_seen, &ID::rssi, &ID::is_connected, &ID::max_pdu_size, &ID::name })
        if (device.hasProperty (*property))
            entry.setProperty (*property, device[*property], nullptr);
}

void TesselAudioProcessor::rememberedDeviceChanged (const juce::ValueTree& entry, const juce::Identifier& property)
{
    const auto name = entry[ID::name].toString();
    const auto address = entry[ID::address].toString();
    const auto connected = static_cast<bool> (entry[ID::is_connected]);

    if (property == ID::last_seen && Dfu::isBootloaderName (name))
        return; // a ring waiting for new firmware is the firmware update's, never a ring connection

    // A ring marked anew in the device picker is tried again, its firmware with it.
    if (property == ID::autoconnect && static_cast<bool> (entry[ID::autoconnect]))
        juce::ValueTree (entry).removeProperty (ID::needs_firmware_update, nullptr);

    if (property == ID::last_seen && static_cast<bool> (entry[ID::autoconnect]) && ! isFirmwareUpdateShown()
        && ! static_cast<bool> (entry[ID::needs_firmware_update]))
        openConnection (entry);

    if (property == ID::autoconnect && ! static_cast<bool> (entry[ID::autoconnect]) && connected)
        removeDevice (address);
}

void TesselAudioProcessor::updateAvailability (juce::uint32 now)
{
    auto remembered = state.getChildWithName (ID::BLUETOOTH_DEVICES);
    std::vector<juce::ValueTree> forgotten;

    for (auto entry : remembered)
    {
        // The difference is taken without sign: a time before the counter wrapped, or one from an
        // earlier run (a saved entry), reads as long ago, never as a moment in the future. Seen in
        // this millisecond, or exactly the window ago, is seen within it.
        const auto lastSeen = static_cast<juce::uint32> (static_cast<int> (entry[ID::last_seen]));
        const auto available = (now - lastSeen) <= static_cast<juce::uint32> (availabilityWindowMs)
                               || static_cast<bool> (entry[ID::is_connected]);

        entry.setProperty (ID::is_available, available, nullptr);

        if (! available && ! static_cast<bool> (entry[ID::autoconnect]))
            forgotten.push_back (entry);
    }

    for (const auto& entry : forgotten)
        remembered.removeChild (entry, nullptr);
}

void TesselAudioProcessor::placeRing (juce::ValueTree ring)
{
    auto devices = state.getChildWithName (ID::DEVICES);
    juce::ValueTree chosen;

    for (const auto& slot : devices)
    {
        if (slot.hasType (ID::EMPTY_SLOT) && static_cast<bool> (slot[ID::selected]))
        {
            chosen = slot;
            break;
        }
    }

    if (! chosen.isValid())
        chosen = devices.getChildWithName (ID::EMPTY_SLOT);

    // The ring may have gone meanwhile (closed before this task ran): only a ring still waiting moves.
    if (! chosen.isValid() || ! ring.getParent().hasType (ID::AVAILABLE_DEVICES))
        return;

    const auto index = devices.indexOf (chosen);
    ring.getParent().removeChild (ring, nullptr);
    devices.removeChild (index, nullptr);
    devices.addChild (ring, index, nullptr);
}

void TesselAudioProcessor::removeDevice (const juce::String& address)
{
    TESSEL_ASSERT_MESSAGE_THREAD;
    const auto canonicalAddress = RingAddress::canonical (address);

    // No key stays down on the desktop when the ring that held it goes.
    gestureHandler.releaseHeldKeys();
    closeConnection (canonicalAddress);

    auto available = state.getChildWithName (ID::AVAILABLE_DEVICES);
    auto devices = state.getChildWithName (ID::DEVICES);

    if (auto waiting = childWithAddress (available, canonicalAddress); waiting.isValid())
    {
        available.removeChild (waiting, nullptr);
    }
    else if (auto placed = childWithAddress (devices, canonicalAddress); placed.isValid())
    {
        // A ring that goes while its slots are unacknowledged no longer holds motion back.
        if (static_cast<bool> (placed[ID::is_sending_slots]))
            placed.setProperty (ID::is_sending_slots, false, nullptr);

        const auto index = devices.indexOf (placed);
        devices.removeChild (index, nullptr);
        devices.addChild (juce::ValueTree (ID::EMPTY_SLOT), index, nullptr);
    }

    if (auto entry = childWithAddress (state.getChildWithName (ID::BLUETOOTH_DEVICES), canonicalAddress); entry.isValid())
        entry.removeProperty (ID::is_connected, nullptr);

    slotPushSent.erase (canonicalAddress);
}

void TesselAudioProcessor::deviceRemoved (const juce::String& address, const juce::ValueTree& formerParent)
{
    if (formerParent.hasType (ID::BLUETOOTH_ADAPTER))
    {
        bootloadersNotOffered.erase (RingAddress::canonical (address)); // told again when it comes back

        auto remembered = state.getChildWithName (ID::BLUETOOTH_DEVICES);
        const auto entry = childWithAddress (remembered, address);

        if (entry.isValid() && ! static_cast<bool> (entry[ID::autoconnect]))
            remembered.removeChild (entry, nullptr);

        if (hasConnection (address))
            removeDevice (address);
    }
    else if (formerParent.hasType (ID::BLUETOOTH_DEVICES))
    {
        if (hasConnection (address))
            removeDevice (address);
    }
}

void TesselAudioProcessor::closeAllRings()
{
    for (const auto& address : getConnectedAddresses())
        removeDevice (address);
}

//==============================================================================
void TesselAudioProcessor::slotPushTick()
{
    expireUnacknowledgedSlots (juce::Time::getMillisecondCounter());

    // The changes recorded become marks of the rings, which stay until each ring has taken them.
    if (takeWatchedChanges())
        markRingsForSlots();

    pushMarkedSlots();
}

bool TesselAudioProcessor::takeWatchedChanges()
{
    const juce::ScopedLock lock (changedIdsLock);

    if (std::none_of (changedIds.begin(), changedIds.end(), [this] (const juce::Identifier& id) { return watchedIds.count (id) > 0; }))
        return false;

    changedIds.clear();
    return true;
}

void TesselAudioProcessor::markRingsForSlots()
{
    for (const auto& slot : state.getChildWithName (ID::DEVICES))
    {
        const auto address = RingAddress::canonical (slot[ID::address].toString());

        if (hasConnection (address))
        {
            auto& push = ringSlotPushes[address];
            push.marked = true;
            push.again = false; // new slots: the ring's motion waits for them
        }
    }
}

bool TesselAudioProcessor::sendSlots()
{
    TESSEL_ASSERT_MESSAGE_THREAD;
    markRingsForSlots();
    return pushMarkedSlots();
}

bool TesselAudioProcessor::pushMarkedSlots()
{
    TESSEL_ASSERT_MESSAGE_THREAD;
    const auto source = SlotPush::selectSource (state, getPresetBank());
    auto devices = state.getChildWithName (ID::DEVICES);
    auto allQueued = true;

    for (int slotIndex = 0; slotIndex < devices.getNumChildren(); ++slotIndex)
    {
        const auto address = RingAddress::canonical (devices.getChild (slotIndex)[ID::address].toString());
        auto* connection = findConnection (address);

        if (connection == nullptr)
            continue;

        // One push at a time: changes made while one is on its way go in the next, once it has ended.
        auto& push = ringSlotPushes[address];

        if (! push.marked || push.sent)
            continue;

        if (push.again && push.ticksToWait > 0)
        {
            --push.ticksToWait;
            continue;
        }

        auto ring = connection->getRingNode();

        if (! connection->sendSlotPush (SlotPush::build (source, ring, slotIndex)))
        {
            allQueued = false;
            continue;
        }

        push.marked = false;
        push.sent = true;

        // A push that goes again after one was lost leaves the motion wait as it is: that wait began
        // with the first push of these slots and is bounded from there.
        if (std::exchange (push.again, false))
            continue;

        slotPushSent[address] = juce::Time::getMillisecondCounter();
        ring.setProperty (ID::is_sending_slots, true, nullptr);
    }

    return allQueued;
}

void TesselAudioProcessor::slotPushEnded (const juce::String& address, bool taken)
{
    TESSEL_ASSERT_MESSAGE_THREAD;
    const auto found = ringSlotPushes.find (address);

    if (found == ringSlotPushes.end())
        return;

    auto& push = found->second;
    push.sent = false;

    if (taken)
    {
        push.lostInARow = 0;
        return;
    }

    // A lost push goes again, whole, at the next tick, and after pushes lost in a row each waits twice
    // as long as the last (a ring that does not take them is not written to every second for good).
    // Slots changed meanwhile go as new ones, at once.
    push.ticksToWait = std::min ((1 << std::min (push.lostInARow, 5)) - 1, maxSlotPushWaitTicks);
    ++push.lostInARow;

    if (! push.marked)
    {
        push.marked = true;
        push.again = true;
    }
}

void TesselAudioProcessor::expireUnacknowledgedSlots (juce::uint32 now)
{
    for (auto ring : state.getChildWithName (ID::DEVICES))
    {
        if (! static_cast<bool> (ring[ID::is_sending_slots]))
            continue;

        const auto address = RingAddress::canonical (ring[ID::address].toString());
        const auto sent = slotPushSent.find (address);

        if (sent == slotPushSent.end())
        {
            slotPushSent[address] = now; // set by someone else: its wait starts now
            continue;
        }

        // A ring that never answers must not hold motion back for good: its wait ends as the time-out
        // is reached (the counter's difference, taken without sign, goes on across its wrap).
        if (now - sent->second >= static_cast<juce::uint32> (slotAcknowledgeTimeoutMs))
        {
            Logging::logMessage ("{} did not acknowledge its slots within {} ms; its motion is let through again",
                                 ring[ID::name].toString(), slotAcknowledgeTimeoutMs);
            slotPushSent.erase (address);
            ring.setProperty (ID::is_sending_slots, false, nullptr);
        }
    }
}
