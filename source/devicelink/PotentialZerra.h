#pragma once

#include "bluetooth/BleAdapter.h"
#include "bluetooth/BleTransport.h"
#include "bluetooth/TimerSource.h"
#include "devicelink/ConnectionMachine.h"
#include "devicelink/MessageDispatch.h"
#include "devicelink/PresetBankLoader.h"
#include "devicelink/RingLink.h"
#include "devicelink/VirtualMidiPorts.h"

#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <deque>
#include <memory>

/** The connection object of one ring: owns the ring's transport and bridges, its connection machine,
    its ring node (ZERRA with three BUTTONs and the ring-stored PRESET_BANK), its virtual MIDI port
    pair, its preset-bank loader and a 250 ms tick. It listens to the ring node and to the adapter's
    device node; every change goes first to the machine, then to its own reactions: the bridges when
    the maximum write length becomes known, the MIDI ports when the ring is renamed, the settings and
    output-module writes, and the ring-bank edits for the loader.

    The processor makes one per ring to connect and destroys it when the ring goes. Closing sends the
    device mode 0x64 and disconnects once that write has completed (or after closeBoundMs). Before a
    quit closes it, sendEditsBeforeClosing lets what the ring has still to take go first, within
    editsBoundMs.

    Message thread only, except handleIncomingMidiMessage (the system MIDI thread; see RingLink).

    For the firmware updater: when the ring reports firmware older than
    fsm::lowest_supported_firmware (or an unreadable version), the machine terminates and
    UPDATE_FIRMWARE is added to the state root with the ring node as its only child;
    needsFirmwareUpdate() stays true afterwards and Callbacks::onFirmwareRefused, when set, is called
    on the message thread right after the command node went. */
class PotentialZerra : private juce::ValueTree::Listener
{
public:
    /** What the processor hands over. onMotion runs synchronously for every motion message.
        onGiveUp: the set-up gave up after its time-outs; remove this connection (on a later turn).
        onFirmwareRefused: the version gate raised UPDATE_FIRMWARE for this ring.
        onSlotPush: what became of the last slot push sent with sendSlotPush (see there). */
    struct Callbacks : Zerra::ConnectionCallbacks
    {
        std::function<void()> onGiveUp;
        std::function<void()> onFirmwareRefused;
        std::function<void (bool taken)> onSlotPush;
    };

    using Machine = fsm::sm<fsm::potential_zerra>;

    static constexpr int tickIntervalMs = 250;
    static constexpr int closeBoundMs = 500;
    /** How long the edits still to go may take before the ring closes. A full queue of the bank
        loader (each of the twelve presets rewritten with eight movements, 499 bytes a request, and
        twelve moves) takes 11.5 s over the slowest link the link budget models (30 ms connection
        interval, ATT MTU 23); the bound leaves 3.5 s more for a real link's retransmissions. */
    static constexpr int editsBoundMs = 15000;
    /** How long after a slot push has left the link its acknowledgement may take before the push
        counts as not taken (reached at exactly that, too; on the link's clock, counted by the tick). */
    static constexpr int slotAcknowledgeBoundMs = 1000;
    /** How long after a slot push has left the link an acknowledgement may still be its own, though the
        push counted as not taken by then: a later one is not waited for. */
    static constexpr int slotAcknowledgeLateMs = 3000;

    /** transport: the adapter and the ring's address, its device handle still empty; root: the state
        tree's root (TESSEL). */
    PotentialZerra (std::unique_ptr<BleTransport> transport, juce::ValueTree root, Callbacks callbacks,
                    VirtualMidiPorts& midiPorts = VirtualMidiPorts::getDefault());
    ~PotentialZerra() override;

    const juce::ValueTree& getRingNode() const noexcept { return nodes.ring; }
    juce::ValueTree getDeviceNode() const { return link->device(); }

    /** The ring-data bridge, once the maximum write length is known; null before. */
    RingLink::DataBridge* getBridge() const noexcept { return link->data.get(); }
    RingLink::MidiBridge* getMidiBridge() const noexcept { return link->midi.get(); }

    //==============================================================================
    // The machine, as the processor's connect time-out sees it.
    const Machine& getMachine() const noexcept { return machine; }
    bool isRequestingInfo() const noexcept { return machine.is<fsm::potential_zerra::requesting_info>(); }
    bool isConfigured() const noexcept { return machine.is_terminated() && ! setup.firmwareRefused; }
    bool isBluetoothMidiOnly() const noexcept { return machine.is<fsm::potential_zerra::bluetooth_midi_only>(); }
    bool hasGivenUp() const noexcept { return machine.is<fsm::potential_zerra::gave_up>(); }
    bool needsFirmwareUpdate() const noexcept { return setup.firmwareRefused; }

    /** The processor's override after its connect time-out: a device still waiting for its information
        answer becomes a plain BLE-MIDI device, but only when it does not offer the ring data service
        (a ring is asked again and gives up by its own time-outs instead). True when it was set. */
    bool setBluetoothMidiOnly();

    /** What the processor's connect check should do with this connection. */
    enum class ConnectCheck
    {
        keep,  // configured, a BLE-MIDI device, or still working through its set-up
        remove // never connected, or its set-up gave up
    };
    ConnectCheck checkConnectTimeout();

    //==============================================================================
    /** Sends the recenter (0x70) or identify (0x06) query; without a ring-data bridge only logs. */
    bool recenter();
    bool identify();

    /** Sends the processor's slot push (message 0x65) and follows it until the ring has taken it:
        Callbacks::onSlotPush is told true once the ring's acknowledgement is read, false when the link
        refused the push (it did not arrive whole) or no acknowledgement came within
        slotAcknowledgeBoundMs after the link let go of it. A push refused at the link is told false
        even when an acknowledgement was read meanwhile (that one answered an earlier push). Only the
        last push sent is followed. False when the push could not be queued (no ring-data bridge yet,
        or no room): nothing is told of it then. Message thread. */
    bool sendSlotPush (const Zerra::OutgoingMessage& push);

    /** Every unpacked message from the ring (both bridges end here). */
    void handleIncomingPacket (gsl::span<const std::byte> message);

    /** MIDI from the ring's virtual MIDI input, on the system MIDI thread: queued for the ring's
        BLE-MIDI output with its timestamp set to 0. */
    void handleIncomingMidiMessage (const juce::MidiMessage& message);

    /** Sends what the ring has still to take before it closes: changed settings and output-module
        configuration at once (again at the next tick when their write did not arrive), and the bank
        loader's queued edits one after another, each as soon as the last was confirmed
        (PresetBankLoader::sendQueuedEdits). whenDone is called once, on a later turn of the message
        loop: when the last edit is confirmed and both records were delivered, or after editsBoundMs on
        the adapter's clock, or when this object goes first; what is left then is logged. */
    void sendEditsBeforeClosing (std::function<void()> whenDone);

    const PresetBankLoader* getLoader() const noexcept { return loader.get(); }

    /** What the ring has not confirmed of the user's changes, in words for the user: the bank edits
        sent and not confirmed or still queued, and the settings and output-module configuration when
        they have still to reach it. Empty when the ring has everything. When the connection ends
        with such changes left, each is logged. */
    juce::StringArray describeChangesNotDelivered() const;
    /** The ring settings or the output-module configuration still have to reach the ring: changed
        since their last write went, or a write of them is on its way and not yet told delivered. */
    bool isSettingsDirty() const noexcept { return settingsDirty.load() || settingsWrite.isMarked(); }
    bool isOutputModuleDirty() const noexcept { return outputModuleDirty.load() || outputModuleWrite.isMarked(); }

    /** The ports made for the ring; null where there is no MIDI service or the port failed. */
    const VirtualMidiPorts::Input* getMidiInput() const noexcept { return midiInput.get(); }
    const VirtualMidiPorts::Output* getMidiOutput() const noexcept { return midiOutput.get(); }

    /** One tick of the 250 ms timer (public for tests that step it). */
    void timerCallback();

private:
    /** The write of one record the ring keeps (its settings, its output-module configuration), from the
        moment it is queued until the link tells it delivered. */
    struct RecordWrite
    {
        RingLink::DataBridge::Ticket ticket = 0; // the write on its way, until the link tells its outcome
        bool again = false;                      // the last write did not arrive, or may not have: it goes again
        int missedInRow = 0;                     // writes in a row the link did not tell delivered
        juce::uint32 dueAtMs = 0;                // after such writes, the next goes no earlier (link's clock)
        bool byUser = false;                     // a change made once the ring was set up is still to arrive

        bool isMarked() const noexcept { return ticket != 0 || again; }
    };

    /** After a write that did not arrive (or may not have), the next write of the record waits: a tick
        after the first, twice as long after each one more in a row, up to this. */
    static constexpr int longestRecordWaitMs = 30000;

    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override;
    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int index) override;
    void valueTreeChildOrderChanged (juce::ValueTree& parent, int oldIndex, int newIndex) override;

    bool isBelowRing (const juce::ValueTree& tree) const;
    bool isBelowDevice (const juce::ValueTree& tree) const;
    void setMaximumWriteLength (int maximum);
    void buildMidiBridge();
    void renewMidiPorts();
    void writeSettings();
    void writeOutputModule();
    /** Whether the record is to be written at this tick: changed, or to go again and done waiting. */
    bool isRecordDue (const std::atomic<bool>& dirty, RecordWrite& write);
    void recordQueued (std::atomic<bool>& dirty, RecordWrite& write, RingLink::DataBridge::Ticket ticket);
    /** What became of a message sent on the ring-data bridge (told once the link knows). */
    void frameOutcome (RingLink::DataBridge::Ticket ticket, Zerra::FrameOutcome outcome);
    /** A record write's outcome: anything but delivered sends the record again, whole. */
    void recordWriteOutcome (RecordWrite& write, const std::atomic<bool>& dirty, const char* what,
                             Zerra::FrameOutcome outcome);
    /** A change of the tree marks the record to be written. */
    void markSettings();
    void markOutputModule();
    void slotPushEnded (bool taken, const juce::String& why);
    void slotPushAcknowledged();
    void checkSlotAcknowledgement();
    void pushUpdate (const Zerra::PresetUpdate& update);
    void trackPropertyChange (juce::ValueTree& tree, const juce::Identifier& property);
    void trackChildAdded (juce::ValueTree& parent, juce::ValueTree& child);
    void trackChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int index);
    void installBank (juce::ValueTree bank);
    void deliverResponse (const fsm::events::response& response);
    void checkSetupTimeout();
    void afterMachineEvent();
    void checkEditsSent();
    /** The settings and output-module configuration are on the ring, as far as they can be written. */
    bool areRecordsWritten() const;
    /** Hands whenEditsSent its call; whenNotAll, when not empty, says why edits are left (logged each). */
    void editsSent (const juce::String& whenNotAll);
    /** Logs each change the ring has not confirmed, saying when ("within 15000 ms"). */
    void logChangesNotDelivered (const juce::String& when);

    Callbacks callbacks;
    VirtualMidiPorts& midiPorts;
    std::unique_ptr<RingLink> link;
    fsm::potential_zerra::ValueTreeNodes nodes;
    juce::ValueTree deviceHandle; // the device node, through which this object listens to it
    std::unique_ptr<VirtualMidiPorts::Output> midiOutput;
    std::unique_ptr<VirtualMidiPorts::Input> midiInput;
    fsm::potential_zerra::RingSetup setup;
    Machine machine;
    std::unique_ptr<Zerra::MessageDispatch> dispatch;
    std::unique_ptr<PresetBankLoader> loader;
    // A record's mark: its flag, set by a change of the tree and cleared when its write is queued, and
    // that write, followed until the link tells it delivered.
    std::atomic<bool> settingsDirty { false }, outputModuleDirty { false };
    RecordWrite settingsWrite, outputModuleWrite;

    /** A slot push sent whose acknowledgement may still come. */
    struct SlotPushWait
    {
        RingLink::DataBridge::Ticket ticket = 0; // names it in the link's outcome
        bool told = false;                       // the link told what became of it
        bool left = false;                       // the link let go of it (delivered, or not known)
        juce::uint32 leftAt = 0;                 // then, on the link's clock
        std::vector<std::byte> bytes;            // the message: which slots it carries
    };
    /** Pushes the ring may still acknowledge, oldest first. The ring answers in the order the pushes
        came, so an acknowledgement belongs to the oldest of them, even one that already counted as
        lost (its acknowledgement came late). The last push counts as taken by it when it is that push,
        or when that push and every one after it carry the last push's slots (the ring holds them
        then, whichever it acknowledged). A push leaves the list when acknowledged, when the link
        refused it (it did not arrive), or slotAcknowledgeLateMs after it left the link. */
    std::deque<SlotPushWait> slotPushesOwed;
    RingLink::DataBridge::Ticket followedPush = 0; // the last push sent, while neither taken nor lost
    RingLink::DataBridge::Ticket takenUntold = 0;  // the last push, taken before the link told its outcome
    std::unique_ptr<TimerSource::Timer> timer;
    std::function<void()> whenEditsSent;            // sendEditsBeforeClosing waits
    std::unique_ptr<TimerSource::Timer> editsBound; // its bound
    std::uint8_t lastState = 0;
    int ticksInState = 0;
    int writeLength = 0;
    bool gaveUpReported = false, firmwareReported = false;
    bool changesLogged = false; // what the ring had not confirmed was logged (at a quit's bound)

    JUCE_DECLARE_WEAK_REFERENCEABLE (PotentialZerra)
    JUCE_DECLARE_NON_COPYABLE (PotentialZerra)
};
