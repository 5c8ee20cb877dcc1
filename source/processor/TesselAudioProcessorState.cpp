// The saved processor state: the stream form of a TESSEL tree holding the application's bank without
// its runtime-only properties, the remembered rings marked for automatic connection and a few root
// settings; a state read keeps none of what lives only while the program runs. Both directions run on
// the message thread.

#include "model/Bank.h"
#include "processor/BankFile.h"
#include "vocabulary/RingAddress.h"
#include "platform/BoundedBinaryReader.h"
#include "processor/SavedStateWriter.h"
#include "processor/TesselAudioProcessor.h"

#include "TesselVersion.h"

#include "platform/Logging.h"

#include <set>

juce::ValueTree TesselAudioProcessor::stripRuntimeSettings (const juce::ValueTree& bank)
{
    return Model::Bank (bank).createSavedCopy();
}

void TesselAudioProcessor::getStateInformation (juce::MemoryBlock& destination)
{
    const auto bank = state.getChildWithName (ID::PRESET_BANK);

    for (const auto& preset : bank)
        storePluginState (preset);

    juce::ValueTree saved (ID::TESSEL);
    saved.setProperty (ID::user_id, state[ID::user_id], nullptr);
    saved.setProperty (ID::sidebar_visible, state[ID::sidebar_visible], nullptr);
    saved.setProperty (ID::version, state[ID::version], nullptr);

    if (state.hasProperty (ID::analytics_enabled))
        saved.setProperty (ID::analytics_enabled, state[ID::analytics_enabled], nullptr);

    if (auto strippedBank = stripRuntimeSettings (bank); strippedBank.isValid())
    {
        pluginHost.applyPendingChoices (strippedBank);
        saved.appendChild (strippedBank, nullptr);
    }

    if (const auto remembered = state.getChildWithName (ID::BLUETOOTH_DEVICES); remembered.isValid())
    {
        auto copy = remembered.createCopy();

        for (int i = copy.getNumChildren(); --i >= 0;)
        {
            auto device = copy.getChild (i);
            device.removeProperty (ID::is_connected, nullptr);
            device.removeProperty (ID::rssi, nullptr);
            // Judged afresh every 100 ms from the live reports: a saved value would only be stale.
            device.removeProperty (ID::is_available, nullptr);
            // Found afresh by the next run's connection.
            device.removeProperty (ID::needs_firmware_update, nullptr);

            if (! static_cast<bool> (device[ID::autoconnect]))
                copy.removeChild (i, nullptr);
        }

        saved.appendChild (copy, nullptr);
    }

    // Written into a block sized like the last blob, so a large state is not copied again and again
    // while the stream grows; the block then moves into the destination when that is empty.
    juce::MemoryBlock blob;
    blob.ensureSize (lastStateSize + 4096);
    {
        juce::MemoryOutputStream stream (blob, false);
        SavedStateWriter::write (saved, stream);
    }
    lastStateSize = blob.getSize();

    if (destination.isEmpty())
        destination.swapWith (blob);
    else
        destination.append (blob.getData(), blob.getSize());
}

namespace
{
/** Brings the remembered rings of a loaded state up to date: entries of the older BLUETOOTH_PERIPHERALS
    node become BLUETOOTH_DEVICE entries (is_paired becomes autoconnect), addresses take the adapter's
    text form, and of several entries with one address only the first stays. */
void migrateRememberedRings (juce::ValueTree& loaded)
{
    static const juce::Identifier BLUETOOTH_PERIPHERALS ("BLUETOOTH_PERIPHERALS");
    static const juce::Identifier is_paired ("is_paired");

    if (auto peripherals = loaded.getChildWithName (BLUETOOTH_PERIPHERALS); peripherals.isValid())
    {
        auto devices = loaded.getChildWithName (ID::BLUETOOTH_DEVICES);

        if (! devices.isValid())
        {
            devices = juce::ValueTree (ID::BLUETOOTH_DEVICES);
            loaded.appendChild (devices, nullptr);
        }

        for (const auto& old : peripherals)
        {
            juce::ValueTree device (ID::BLUETOOTH_DEVICE);
            device.copyPropertiesAndChildrenFrom (old, nullptr);
            device.setProperty (ID::autoconnect, old[is_paired], nullptr);
            device.removeProperty (is_paired, nullptr);
            devices.appendChild (device, nullptr);
        }

        loaded.removeChild (peripherals, nullptr);
    }

    auto devices = loaded.getChildWithName (ID::BLUETOOTH_DEVICES);
    std::set<juce::String> seen;

    for (int i = 0; i < devices.getNumChildren();)
    {
        auto device = devices.getChild (i);
        const auto address = RingAddress::canonical (device[ID::address].toString());

        if (device.hasProperty (ID::address))
            device.setProperty (ID::address, address, nullptr);

        if (! seen.insert (address).second)
            devices.removeChild (i, nullptr);
        else
            ++i;
    }
}
} // namespace

void TesselAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    auto [result, loaded] = BoundedBinaryReader::read (data, (size_t) juce::jmax (0, sizeInBytes));

    if (result.failed())
    {
        Logging::logMessage ("Saved state not restored, {}; the current state is kept", result.getErrorMessage());
        return;
    }

    const auto loadedBank = loaded.hasType (ID::PRESET_BANK) ? loaded : loaded.getChildWithName (ID::PRESET_BANK);

    if (! loaded.hasType (ID::TESSEL) && ! loaded.hasType (ID::PRESET_BANK))
    {
        Logging::logMessage ("Saved state not restored, its root is a {} node; the current state is kept", loaded.getType());
        return;
    }

    if (auto check = BankFile::checkBank (loadedBank); check.failed())
    {
        Logging::logMessage ("Saved state not restored: {} The current state is kept", check.getErrorMessage());
        return;
    }

    Logging::logMessage ("New state, prev version: {}", loaded[ID::version].toString());

    migrateRememberedRings (loaded);
    Model::dropRuntimeProperties (loaded);

    if (auto runningBank = state.getChildWithName (ID::PRESET_BANK); runningBank.isValid())
        state.removeChild (runningBank, nullptr);

    if (loaded.hasType (ID::PRESET_BANK))
    {
        state.appendChild (loaded, nullptr);
        return;
    }

    const auto available = state.getChildWithName (ID::AVAILABLE_DEVICES);
    const auto midiDriverVersion = state[ID::virtual_midi_driver_version];
    const auto bluetoothStatus = state[ID::bluetooth_status];

    state.copyPropertiesAndChildrenFrom (loaded, nullptr);
    addDevices (state, available);

    if (! midiDriverVersion.isVoid())
        state.setProperty (ID::virtual_midi_driver_version, midiDriverVersion, nullptr);

    if (! bluetoothStatus.isVoid())
        state.setProperty (ID::bluetooth_status, bluetoothStatus, nullptr);

    state.setProperty (ID::user_id, getAnonymousUserId(), nullptr);
    state.setProperty (ID::version, Tessel::versionString, nullptr);

    if (analytics != nullptr)
    {
        analytics->setUserId (getAnonymousUserId());

        if (static_cast<bool> (state[ID::analytics_enabled]))
            analytics->logEvent (ID::application_started.toString(), {}, static_cast<int> (AnalyticsEventType::event));
    }
}
