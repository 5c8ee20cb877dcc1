// The processor's side of the firmware update: the two roads to the update prompt (a ring whose
// firmware is older than the carried image, and a device seen under a bootloader name), the prompt
// itself with its updater, and the closing of the dialog. Message thread only; the deferred calls hold
// a weak reference to the processor.

#include "processor/TesselAudioProcessor.h"

#include "platform/Logging.h"
#include "platform/ThreadChecks.h"
#include "vocabulary/AdapterIdentifiers.h"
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
        // Without an image to install the ring keeps its connection; the user is not asked.
        Logging::logMessage ("Firmware update for device {} not offered: this build carries no ring firmware",
                             ring[ID::address].toString());
        return;
    }

    if (! isFirmwareDialogOpen())
        displayFirmwareUpdatePrompt (ring, offered->initPacket, offered->image, offered->version, Dfu::DeviceKind::ring);

    removeDevice (ring[ID::address].toString());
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
        Logging::logMessage ("Firmware update for device {} in its bootloader not offered: this build carries no firmware for it",
                             device[ID::address].toString());
        return;
    }

    displayFirmwareUpdatePrompt (device, offered->initPacket, offered->image, offered->version, kind);
}

void TesselAudioProcessor::displayFirmwareUpdatePrompt (const juce::ValueTree& device, juce::MemoryBlock initPacket,
                                                        juce::MemoryBlock image, Zerra::Version newVersion, Dfu::DeviceKind kind)
{
    TESSEL_ASSERT_MESSAGE_THREAD;
    const auto address = device[ID::address].toString();

    auto made = std::make_unique<FirmwareUpdater> (adapter, device, kind, std::move (initPacket), std::move (image));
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
