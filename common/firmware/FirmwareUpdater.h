#pragma once

#include "bluetooth/BleAdapter.h"
#include "bluetooth/BleDevice.h"
#include "bluetooth/TimerSource.h"
#include "common/firmware/FirmwareRecords.h"
#include "common/firmware/check/CheckMachine.h"
#include "common/firmware/entry/EntryMachine.h"
#include "common/firmware/transfer/TransferMachine.h"
#include "common/zerra/DeferredLog.h"
#include "common/zerra/FrameReceiver.h"

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

/** Runs one firmware update of one device over the Bluetooth adapter.

    It builds the FIRMWARE_UPDATE node (prn_value 10, packet_size 20, firmware_size, init_packet_size),
    which its owner attaches to the state tree and the dialog follows. It turns the changes of the
    adapter tree and of that node, and the device's DFU answers, into events for its two machines: the
    entry machine brings the device into its bootloader and connects it; once that machine is ready,
    the next tick of the updater's 100 ms timer starts the transfer machine.

    The same timer watches both machines: a waiting state that sees no progress for stepTimeoutMs gets
    a time-out event, which ends the update as failed. Waiting for a receipt notification, the wait is
    receiptTimeoutMs, and the transfer machine answers its time-out by asking for the checksum (then,
    after objectRetries of them in a row, by sending the object again).

    When the answer to the last Execute does not come (in time, or before the link ended), the
    transfer machine waits in confirming_installation and the updater starts its third machine, the
    installation check: it finds the device again in its application and reads the version it runs
    (the ring's device information, read from the ring data characteristic), or sees its bootloader
    come back. The watchdog's time-outs go to the check machine then, and a late answer still goes
    to the transfer machine. The update ends with UPDATE_FINISHED, UPDATE_FAILED, or, when the
    device could not tell, UPDATE_UNCONFIRMED; once one of them has been posted on the node, the
    updater passes nothing more to its machines. Destroying it disconnects the device it connected;
    answers that arrive afterwards are dropped.

    Message thread only. */
class FirmwareUpdater final : private juce::ValueTree::Listener
{
public:
    /** The write handle of both machines: the adapter, the updater's device handle, and the buttonless,
        control point and packet characteristics. */
    struct BleTransport
    {
        BleAdapter& adapter;
        BleDevice& device;
        juce::Uuid buttonless { Dfu::buttonlessUuid };
        juce::Uuid controlPoint { Dfu::controlPointUuid };
        juce::Uuid packet { Dfu::packetUuid };

        void write (const juce::Uuid& uuid, gsl::span<const std::byte> data, bool withResponse) const
        {
            device.write (adapter, uuid, data, withResponse);
        }
    };

    struct Options
    {
        int stepTimeoutMs = 15000;     // longest wait in one state without progress
        int receiptTimeoutMs = 1000;   // longest wait for a receipt notification before asking for the checksum
        int objectRetries = 3;         // times one object is sent again (after a checksum mismatch, or after
                                       // this many unanswered waits for a receipt in a row)
        int pollIntervalMs = 100;
        TimerSource* timers = nullptr; // the adapter's timers when null
    };

    /** An update of the device (a ZERRA ring node or a BLUETOOTH_DEVICE node, whose address is used)
        of that kind, with the images to install, which install newVersion. Nothing is sent until
        START_UPDATE reaches the node. A ring's application address (the device node's, when its name
        is no bootloader name) is where the installation check looks for it. */
    FirmwareUpdater (BleAdapter& adapterToUse, const juce::ValueTree& deviceNode, Dfu::DeviceKind kind,
                     juce::MemoryBlock initPacketToSend, juce::MemoryBlock imageToSend, Zerra::Version newVersion,
                     Options optionsToUse);
    FirmwareUpdater (BleAdapter& adapterToUse, const juce::ValueTree& deviceNode, Dfu::DeviceKind kind,
                     juce::MemoryBlock initPacketToSend, juce::MemoryBlock imageToSend, Zerra::Version newVersion)
        : FirmwareUpdater (adapterToUse, deviceNode, kind, std::move (initPacketToSend), std::move (imageToSend), newVersion, Options {})
    {
    }
    ~FirmwareUpdater() override;

    /** The FIRMWARE_UPDATE node of this update. */
    juce::ValueTree getNode() const { return node; }

    /** The address of the device the updater works on (the bootloader's once it was connected). */
    const juce::String& getAddress() const noexcept { return context.address; }

    bool isReadyToUpdate() const noexcept { return entry.is<fsm::boot::ready_to_update>(); }
    bool isTransferring() const noexcept { return ! transfer.is<fsm::dfu::idle>() && ! hasEnded(); }
    bool hasFinished() const noexcept { return transfer.is_terminated() || installationCheck.is_terminated(); }
    bool hasFailed() const noexcept { return failed; }
    /** Ended without knowing whether the device took the image. */
    bool isUnconfirmed() const noexcept { return unconfirmed; }
    bool hasEnded() const noexcept { return ended; }

    /** The device's notification or indication: parsed and handed to both machines (entry first). */
    void handleValue (gsl::span<const std::byte> bytes);

    /** The device's notification on the ring data characteristic: ring frames, read for the device
        information while the installation check waits for it. */
    void handleRingData (gsl::span<const std::byte> bytes);

private:
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override;
    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int index) override;

    void tick();
    void writeCompleted (bool success);
    void setPacketSize (int size);
    void failTransfer (const juce::String& why);
    /** Passes the event to the transfer machine, then starts the installation check when the machine
        waits for it. */
    template <class Event>
    void toTransfer (const Event& event);
    bool isChecking() const noexcept { return ! installationCheck.is<fsm::check::idle>(); }
    void ringMessage (gsl::span<const std::byte> message);

    BleAdapter& adapter;
    Options options;
    BleDevice::Callbacks callbacks;
    BleDevice device;
    juce::MemoryBlock initPacket, image;
    juce::ValueTree node;
    juce::ValueTree adapterTree;
    BleTransport transport { adapter, device };
    fsm::Binaries binaries;
    fsm::EntryContext context;
    fsm::TransferRetries retries;
    fsm::TransferWindow window;
    fsm::LastAnswer lastAnswer;
    fsm::CheckContext checkContext;
    fsm::sm<fsm::firmware_update<BleTransport>> entry { context, transport };
    fsm::sm<fsm::update_in_progress<BleTransport>> transfer { node, transport, binaries, retries, window, lastAnswer };
    fsm::sm<fsm::installation_check<BleTransport>> installationCheck { checkContext, transport };
    Zerra::DeferredLog ringDataLog;
    Zerra::FrameReceiver ringFrames { ringDataLog, [this] (gsl::span<const std::byte> message) { ringMessage (message); } };

    bool ended = false, failed = false, unconfirmed = false;
    std::unique_ptr<TimerSource::Timer> timer;
    int idleMs = 0;
    std::tuple<int, int, int, int> lastProgress { -1, -1, -1, -1 };

    JUCE_DECLARE_WEAK_REFERENCEABLE (FirmwareUpdater)
    JUCE_DECLARE_NON_COPYABLE (FirmwareUpdater)
};
