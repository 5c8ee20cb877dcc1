// The processor's side of the firmware update: the two roads to the update prompt (a ring whose
// firmware is older than the carried image, and a device seen under a bootloader name), the prompt
// itself with its updater, and the closing of the dialog. Message thread only; the deferred calls hold
// a weak reference to the processor.

#include "processor/TesselAudioProcessor.h"

#include "platform/Logging.h"
#include "platform/ThreadChecks.h"
#include "vocabulary/AdapterIdentifiers.h"
#include "vocabulary/RingAddress.h"
#include "vocabulary/TreeHelpers.h"

void TesselAudioProcessor::setFirmwareDialogPresenter (std::unique_ptr<FirmwareDialogPresenter> presenter)
{
    jassert (presenter != nullptr);
    firmwareDialog = std::move (presenter);
}

//==============================================================================
void TesselAudioProcessor::promptForRing (const juce::ValueTree& ring)
{
    TESSEL_ASSERT_MESSAGE_THREAD;
    const auto& offered = firmwareImages.ring;

    if (quitting)
        return;

    if (! offered)
    {
        refuseRingWithoutFirmware (ring);
        return;
    }

    if (! isFirmwareDialogOpen())
        displayFirmwareUpdatePrompt (ring, offered->initPacket, offered->image, offered->version, Dfu::DeviceKind::ring);

    removeDevice (ring[ID::address].toString());
}

void TesselAudioProcessor::refuseRingWithoutFirmware (const juce::ValueTree& ring)
{
    const auto address = ring[ID::address].toString();
    const auto canonicalAddress = RingAddress::canonical (address);
    const auto name = ring[ID::name].toString();
    auto version = ring[ID::firmware_version].toString();

    while (version.startsWith ("v"))
        version = version.substring (1);

    Logging::logMessage ("Firmware update for device {} not offered: this build carries no ring firmware", address);

    // Listed as needing an update and left unconnected: the scan's next sighting does not connect it
    // again, until the person marks it anew in the device picker.
    const auto needed = fsm::lowest_supported_firmware;
    for (auto entry : state.getChildWithName (ID::BLUETOOTH_DEVICES))
        if (RingAddress::canonical (entry[ID::address].toString()) == canonicalAddress)
            entry.setProperty (ID::needs_firmware_update, true, nullptr);

    if (ringsToldTooOld.insert (canonicalAddress).second)
        reportFailure ("Firmware update needed",
                       name + " runs firmware " + version + ". Tessel needs firmware " + juce::String (needed.major) + "."
                           + juce::String (needed.minor) + "." + juce::String (needed.patch)
                           + " or newer, and this build of Tessel cannot update it.",
                       true);

    removeDevice (address);
}

void TesselAudioProcessor::promptForBootloader (const juce::ValueTree& device)
{
    TESSEL_ASSERT_MESSAGE_THREAD;
    const auto kind = Dfu::kindOfBootloaderName (device[ID::name].toString()).value_or (Dfu::DeviceKind::ring);
    const auto& offered = firmwareImages.forKind (kind);

    if (isFirmwareDialogOpen() || quitting)
        return;

    if (! offered)
    {
        // Once for the device under this name: it advertises ten times a second for as long as it waits.
        if (wasBootloaderNotOffered (device))
            return;

        bootloadersNotOffered[RingAddress::canonical (device[ID::address].toString())] = device[ID::name].toString();
        Logging::logMessage ("Firmware update for device {} in its bootloader not offered: this build carries no firmware for it",
                             device[ID::address].toString());
        return;
    }

    displayFirmwareUpdatePrompt (device, offered->initPacket, offered->image, offered->version, kind);
}

bool TesselAudioProcessor::wasBootloaderNotOffered (const juce::ValueTree& device) const
{
    const auto found = bootloadersNotOffered.find (RingAddress::canonical (device[ID::address].toString()));
    return found != bootloadersNotOffered.end() && found->second == device[ID::name].toString();
}

void TesselAudioProcessor::displayFirmwareUpdatePrompt (const juce::ValueTree& device, juce::MemoryBlock initPacket,
                                                        juce::MemoryBlock image, Zerra::Version newVersion, Dfu::DeviceKind kind)
{
    TESSEL_ASSERT_MESSAGE_THREAD;
    const auto address = device[ID::address].toString();

    auto made = std::make_unique<FirmwareUpdater> (adapter, device, kind, std::move (initPacket), std::move (image), newVersion);
    const auto node = made->getNode();
    Logging::logMessage ("Firmware update for device: {}", address);

    if (firmwareUpdater != nullptr)
        state.removeChild (firmwareUpdater->getNode(), nullptr);

    firmwareUpdater = std::move (made);
    state.appendChild (node, nullptr);

    firmwareDialog->open (node, device, newVersion, getActiveEditor(),
                          [weak = juce::WeakReference<TesselAudioProcessor> (this)]
                          {
                              if (weak != nullptr)
                                  weak->firmwareDialogClosed();
                          });

    logAnalyticsEvent (ID::page_view, { { "page", "firmware_update" } }, AnalyticsEventType::pageView);
}

void TesselAudioProcessor::firmwareDialogClosed()
{
    TESSEL_ASSERT_MESSAGE_THREAD;

    // The node goes with the updater: nothing reads it once the dialog is closed, and a later prompt
    // makes a new one.
    if (firmwareUpdater != nullptr)
    {
        state.removeChild (firmwareUpdater->getNode(), nullptr);
        firmwareUpdater.reset();
    }

    startScan();
}
