#include "common/firmware/FirmwareUpdater.h"

#include "common/firmware/DfuResponseParser.h"
#include "platform/Logging.h"
#include "platform/ThreadChecks.h"
#include "vocabulary/AdapterIdentifiers.h"
#include "vocabulary/ApplicationIdentifiers.h"

namespace
{
/** The smallest write a connection carries: what a device that reports no maximum is given. */
constexpr int smallestPacket = 20;
} // namespace

FirmwareUpdater::FirmwareUpdater (BleAdapter& adapterToUse, const juce::ValueTree& deviceNode, Dfu::DeviceKind kind,
                                  juce::MemoryBlock initPacketToSend, juce::MemoryBlock imageToSend, Zerra::Version newVersion,
                                  Options optionsToUse)
    : adapter (adapterToUse)
    , options (optionsToUse)
    , initPacket (std::move (initPacketToSend))
    , image (std::move (imageToSend))
    , node (ID::FIRMWARE_UPDATE)
    , adapterTree (adapterToUse.tree)
{
    TESSEL_ASSERT_MESSAGE_THREAD;

    // Answers may arrive after this updater is gone (a notification already posted when the dialog
    // closed): the weak reference drops them.
    callbacks.onValue = [weak = juce::WeakReference<FirmwareUpdater> (this)] (const juce::Uuid& uuid, gsl::span<const std::byte> bytes)
    {
        if (weak == nullptr)
            return;

        if (uuid == juce::Uuid (fsm::potential_zerra::ringDataCharacteristic))
            weak->handleRingData (bytes);
        else
            weak->handleValue (bytes);
    };
    callbacks.onWrite = [weak = juce::WeakReference<FirmwareUpdater> (this)] (const juce::Uuid&, bool success, std::uint32_t)
    {
        if (weak != nullptr)
            weak->writeCompleted (success);
    };

    binaries.initPacket = gsl::span<const std::byte> (static_cast<const std::byte*> (initPacket.getData()), initPacket.getSize());
    binaries.image = gsl::span<const std::byte> (static_cast<const std::byte*> (image.getData()), image.getSize());
    retries.limit = options.objectRetries;

    node.setProperty (ID::prn_value, 10, nullptr);
    node.setProperty (ID::packet_size, smallestPacket, nullptr);
    node.setProperty (ID::firmware_size, (int) image.getSize(), nullptr);
    node.setProperty (ID::init_packet_size, (int) initPacket.getSize(), nullptr);

    context.adapterTree = adapterTree;
    context.address = deviceNode[ID::address].toString();
    context.kind = kind;
    context.firmwareNode = node;

    // Where the installation check looks for the device: a ring's application, when the update began
    // there. A device met in its bootloader is not known in its application, and an output module's
    // version is read by no connection.
    checkContext.adapterTree = adapterTree;
    checkContext.newVersion = newVersion;
    checkContext.firmwareNode = node;

    if (kind == Dfu::DeviceKind::ring && ! Dfu::isBootloaderName (deviceNode[ID::name].toString()))
        checkContext.applicationAddress = context.address;

    adapterTree.addListener (this);
    node.addListener (this);

    auto& timers = options.timers != nullptr ? *options.timers : adapter.getTimers();
    timer = timers.startRepeating (options.pollIntervalMs, [this] { tick(); });
}

FirmwareUpdater::~FirmwareUpdater()
{
    TESSEL_ASSERT_MESSAGE_THREAD;
    adapterTree.removeListener (this);
    node.removeListener (this);
    adapter.disconnect (device.getNode());
    timer.reset();
}

//==============================================================================
void FirmwareUpdater::handleValue (gsl::span<const std::byte> bytes)
{
    TESSEL_ASSERT_MESSAGE_THREAD;

    if (ended)
        return;

    auto answer = Dfu::parseNotification (bytes);

    if (! answer.isValid())
        return;

    entry.process_event (fsm::events::dfu_response { answer });

    if (! ended)
        toTransfer (fsm::events::dfu_response { answer });
}

void FirmwareUpdater::handleRingData (gsl::span<const std::byte> bytes)
{
    TESSEL_ASSERT_MESSAGE_THREAD;

    if (! ended && installationCheck.is<fsm::check::reading_version>())
        ringFrames.receive (bytes);
}

void FirmwareUpdater::ringMessage (gsl::span<const std::byte> message)
{
    if (ended || ! installationCheck.is<fsm::check::reading_version>())
        return;

    if (const auto version = Dfu::readVersionAnswer (message))
        installationCheck.process_event (fsm::events::version_read { *version });
}

template <class Event>
void FirmwareUpdater::toTransfer (const Event& event)
{
    transfer.process_event (event);

    if (! ended && transfer.is<fsm::dfu::confirming_installation>() && ! isChecking())
    {
        checkContext.bootloaderAddress = context.address;
        installationCheck.process_event (fsm::events::start_check {});
    }
}

void FirmwareUpdater::writeCompleted (bool success)
{
    if (success || ended)
        return;

    if (isChecking())
        installationCheck.process_event (fsm::events::write_failed {});
    else if (transfer.is<fsm::dfu::idle>())
        entry.process_event (fsm::events::write_failed {});
    else
        toTransfer (fsm::events::write_failed {});
}

void FirmwareUpdater::setPacketSize (int size)
{
    node.setProperty (ID::packet_size, size > 0 ? size : smallestPacket, nullptr);
}

void FirmwareUpdater::failTransfer (const juce::String& why)
{
    Logging::logMessage ("Firmware update failed: {}", why);
    message (node, ID::UPDATE_FAILED);
}

//==============================================================================
void FirmwareUpdater::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    TESSEL_ASSERT_MESSAGE_THREAD;

    if (ended)
        return;

    entry.process_event (fsm::events::property_changed { tree, property });

    if (isChecking() && ! ended)
        installationCheck.process_event (fsm::events::property_changed { tree, property });

    if (ended || ! tree.hasType (ID::BLUETOOTH_DEVICE))
        return;

    // The packet size follows the connection's maximum write length; a device that reports none
    // (0) gets the smallest packet every connection carries.
    if (property == ID::is_connected && (bool) tree[ID::is_connected])
        setPacketSize ((int) adapter.getMaximumValueLength (device));
    else if (property == ID::max_pdu_size && tree[ID::address].toString() == context.address)
        setPacketSize ((int) tree[ID::max_pdu_size]);
}

void FirmwareUpdater::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child)
{
    TESSEL_ASSERT_MESSAGE_THREAD;

    if (parent == node && (child.hasType (ID::UPDATE_FINISHED) || child.hasType (ID::UPDATE_FAILED) || child.hasType (ID::UPDATE_UNCONFIRMED)))
    {
        failed = child.hasType (ID::UPDATE_FAILED);
        unconfirmed = child.hasType (ID::UPDATE_UNCONFIRMED);
        ended = true;
        return;
    }

    if (ended)
        return;

    if (child.hasType (ID::CONNECT))
    {
        // The machine's CONNECT names the device from now on: the address is adopted before the
        // machine hears of the command.
        context.address = parent[ID::address].toString();
        device = adapter.connect (parent, callbacks);
    }
    else if (parent == node && child.hasType (ID::START_UPDATE))
    {
        entry.process_event (fsm::events::start_update {});
    }

    if (! ended)
        entry.process_event (fsm::events::child_added { parent, child });

    if (! ended && isChecking())
        installationCheck.process_event (fsm::events::child_added { parent, child });
}

void FirmwareUpdater::valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int)
{
    TESSEL_ASSERT_MESSAGE_THREAD;

    if (ended)
        return;

    if (child.hasType (ID::BLUETOOTH_DEVICE) && child[ID::address].toString() == context.address)
    {
        device = BleDevice();

        // The transfer machine knows what a lost link means where it stands: for the last Execute's
        // answer, that the device may have restarted into the image. Once the check runs, the link
        // to the bootloader ending is what a device that took the image does.
        if (isReadyToUpdate() && ! transfer.is_terminated() && ! isChecking())
        {
            if (transfer.is<fsm::dfu::idle>())
            {
                failTransfer ("the device was lost during the transfer");
                return;
            }

            toTransfer (fsm::events::link_lost {});

            if (ended)
                return;
        }
    }

    entry.process_event (fsm::events::child_removed { parent, child });

    if (! ended && isChecking())
        installationCheck.process_event (fsm::events::child_removed { parent, child });
}

//==============================================================================
void FirmwareUpdater::tick()
{
    TESSEL_ASSERT_MESSAGE_THREAD;

    if (ended)
        return;

    if (isReadyToUpdate() && transfer.is<fsm::dfu::idle>())
    {
        transfer.process_event (fsm::events::start_update {});
        return;
    }

    // The watchdog: progress is a change of either machine's state or of the transfer's offset. The
    // user's start and the finished states wait for nothing.
    const std::tuple<int, int, int, int> progress { entry.current_state_index(), transfer.current_state_index(),
                                                    installationCheck.current_state_index(), (int) node[ID::offset] };

    if (progress != lastProgress || entry.is<fsm::boot::idle>())
    {
        lastProgress = progress;
        idleMs = 0;
        return;
    }

    idleMs += options.pollIntervalMs;

    const auto waitingForReceipt = transfer.is<fsm::dfu::init_waiting_for_prn>() || transfer.is<fsm::dfu::firmware_waiting_for_prn>();

    if (idleMs < (waitingForReceipt ? options.receiptTimeoutMs : options.stepTimeoutMs))
        return;

    idleMs = 0;

    if (isChecking())
        installationCheck.process_event (fsm::events::timeout {});
    else if (transfer.is<fsm::dfu::idle>())
        entry.process_event (fsm::events::timeout {});
    else
        toTransfer (fsm::events::timeout {});
}
