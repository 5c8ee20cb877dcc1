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
    const juce::ScopedLock lock (changedIdsLock);

    expireUnacknowledgedSlots (juce::Time::getMillisecondCounter());

    changedWatchedIds.clear();

    for (const auto& id : changedIds)
        if (watchedIds.count (id) > 0)
            changedWatchedIds.push_back (id);

    if (changedWatchedIds.empty())
        return;

    if (sendSlots())
    {
        changedWatchedIds.clear();
        changedIds.clear();
    }
}

bool TesselAudioProcessor::sendSlots()
{
    TESSEL_ASSERT_MESSAGE_THREAD;
    const auto source = SlotPush::selectSource (state, getPresetBank());
    auto devices = state.getChildWithName (ID::DEVICES);

    for (int slotIndex = 0; slotIndex < devices.getNumChildren(); ++slotIndex)
    {
        const auto address = RingAddress::canonical (devices.getChild (slotIndex)[ID::address].toString());
        auto ring = getConnectedRing (address);

        if (! ring.isValid())
            continue;

        if (! sendToRing (address, SlotPush::build (source, ring, slotIndex)))
            return false;

        slotPushSent[address] = juce::Time::getMillisecondCounter();
        ring.setProperty (ID::is_sending_slots, true, nullptr);
    }

    return true;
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
