#include "devicelink/PotentialZerra.h"

#include "common/zerra/SendQuery.h"
#include "bluetooth/TimerSource.h"
#include "devicelink/AdapterTreeGuards.h"
#include "devicelink/RingMessages.h"
#include "devicelink/RingPresetTree.h"
#include "platform/Logging.h"
#include "platform/ThreadChecks.h"
#include "vocabulary/Identifiers.h"
#include "vocabulary/TreeHelpers.h"

#include <algorithm>
#include <utility>

namespace
{
constexpr int ringBankCapacity = 12;
constexpr std::uint8_t unknownIndex = 255;

std::uint8_t indexByte (int index) { return index < 0 ? unknownIndex : (std::uint8_t) (index & 0xff); }

/** Queues a built message on the ring-data bridge; its ticket, or 0 when nothing was queued. */
RingLink::DataBridge::Ticket transmitFollowed (RingLink::DataBridge& bridge, const Zerra::OutgoingMessage& message)
{
    return message.empty() ? 0 : bridge.transmit (message.bytes());
}

/** Finishes a closing connection: waits until the closing write has been answered (the ring-data
    bridge has nothing queued or unanswered) or closeBoundMs have passed, then disconnects the device
    and drops the link. The adapter keeps this object, as the device's callbacks point at its link: it
    goes when the disconnection removes those callbacks; an adapter that goes first disconnects the
    device then. The bound runs on the adapter's clock, so a test that moves that clock by hand sees
    the closer finish. */
class LinkCloser final : public BleAdapter::Closing
{
public:
    static void start (std::unique_ptr<RingLink> link)
    {
        auto& adapter = link->transport->adapter;
        const auto device = link->device();
        adapter.keepClosing (std::unique_ptr<LinkCloser> (new LinkCloser (std::move (link))), device);
    }

private:
    explicit LinkCloser (std::unique_ptr<RingLink> linkToClose)
        : link (std::move (linkToClose))
        , adapter (link->transport->adapter)
    {
        if (link->data == nullptr || link->data->isIdle())
        {
            finish();
            return;
        }

        link->onDataIdle = [this] { finish(); };
        bound = adapter.getTimers().startRepeating (PotentialZerra::closeBoundMs, [this] { boundReached(); });
    }

    void boundReached()
    {
        if (finished)
            return;

        Logging::logMessage ("Closing Bluetooth device: the closing write was not answered within {} ms",
                             PotentialZerra::closeBoundMs);
        finish();
    }

    void finish()
    {
        if (finished)
            return;

        // The bound's timer stays until this object goes: this may run inside its own callback.
        finished = true;

        // The rest runs on a later turn: this may be called inside the adapter's write callback. An
        // adapter gone by then has destroyed this object already.
        juce::MessageManager::callAsync (
            [weakAdapter = juce::WeakReference<BleAdapter> (&adapter), self = this]
            {
                if (weakAdapter != nullptr)
                    weakAdapter->finishClosing (*self);
            });
    }

    std::unique_ptr<RingLink> link;
    BleAdapter& adapter;
    std::unique_ptr<TimerSource::Timer> bound;
    bool finished = false;
};
} // namespace

//==============================================================================
PotentialZerra::PotentialZerra (std::unique_ptr<BleTransport> transport, juce::ValueTree root, Callbacks callbacksToUse,
                                VirtualMidiPorts& ports)
    : callbacks (std::move (callbacksToUse))
    , midiPorts (ports)
    , link (std::make_unique<RingLink> (std::move (transport)))
    , nodes { std::move (root), juce::ValueTree (ID::ZERRA) }
    , machine (*link, nodes, setup)
{
    TESSEL_ASSERT_MESSAGE_THREAD;

    for (int button = 0; button < 3; ++button)
        nodes.ring.appendChild (juce::ValueTree (ID::BUTTON, { { ID::id, button } }), nullptr);

    // Until its loader has read the ring's count, every place of the ring's bank counts as taken.
    nodes.ring.appendChild (juce::ValueTree (ID::PRESET_BANK, { { ID::name, "Standalone preset bank" },
                                                                { ID::unread_presets, ringBankCapacity },
                                                                { ID::is_being_read, true },
                                                                { ID::preset_count_unknown, true } }),
                            nullptr);

    link->onPacket = [this] (gsl::span<const std::byte> message) { handleIncomingPacket (message); };
    dispatch = std::make_unique<Zerra::MessageDispatch> (nodes.root, nodes.ring, callbacks,
                                                         [this] (const fsm::events::response& response)
                                                         { deliverResponse (response); });
    nodes.ring.addListener (this);

    auto& adapter = link->transport->adapter;
    juce::ValueTree device;

    for (const auto& child : adapter.tree)
        if (child[ID::address].toString().equalsIgnoreCase (link->transport->address))
        {
            device = child;
            break;
        }

    auto* target = link.get();
    const BleDevice::Callbacks deviceCallbacks {
        [target] (const juce::Uuid& uuid, gsl::span<const std::byte> bytes) { target->onValue (uuid, bytes); },
        [target] (const juce::Uuid& uuid, bool ok, std::uint32_t writeId) { target->onWrite (uuid, ok, writeId); }
    };

    link->transport->device = adapter.connect (device, deviceCallbacks);
    deviceHandle = link->transport->device.getNode();
    deviceHandle.addListener (this);

    Logging::logMessage ("Opening Bluetooth device: {}", device[ID::name].toString());

    nodes.ring.setProperty (ID::address, device[ID::address], nullptr);
    nodes.ring.setProperty (ID::name, device[ID::name], nullptr);

    // A ring already connected (by the system, or picked up by the scan's look-up of connected
    // devices) reports no change of is_connected: its set-up starts here.
    if (device.isValid() && (bool) device[ID::is_connected])
    {
        setMaximumWriteLength (device.hasProperty (ID::max_pdu_size) ? (int) device[ID::max_pdu_size]
                                                                       : (int) adapter.getMaximumValueLength (link->transport->device));
        auto isConnected = ID::is_connected;
        machine.process_event (fsm::events::property_changed { device, isConnected });
        afterMachineEvent();
    }

    lastState = machine.current_state_index();
    timer = adapter.getTimers().startRepeating (tickIntervalMs, [this] { timerCallback(); });
}

PotentialZerra::~PotentialZerra()
{
    TESSEL_ASSERT_MESSAGE_THREAD;
    timer.reset();
    Logging::logMessage ("Closing Bluetooth device: {}\n", nodes.ring[ID::name].toString());

    nodes.ring.removeListener (this);
    deviceHandle.removeListener (this);

    if (link->data != nullptr)
        fsm::send_query (*link->data, Zerra::Api::Query { 1, Zerra::Api::Query::device_mode, 1 },
                         Zerra::DeviceMode::standalone);

    if (midiInput != nullptr)
        midiInput->stop();

    // A ring that goes while its edits are still being sent (it dropped the link, say) still answers
    // the one who waits for them.
    editsSent ("before the connection closed");

    // Nothing of this object is reached any more: deliveries still posted find their dispatch gone.
    link->onPacket = nullptr;

    if (link->data != nullptr)
        link->data->setOutcomeHandler (nullptr);

    link->dropMidiBridge();
    loader.reset();
    dispatch.reset();
    masterReference.clear();
    midiInput.reset();
    midiOutput.reset();

    if ((bool) deviceHandle[ID::is_connected])
        LinkCloser::start (std::move (link));
    else
        link.reset();
}

//==============================================================================
bool PotentialZerra::setBluetoothMidiOnly()
{
    TESSEL_ASSERT_MESSAGE_THREAD;

    if (! isRequestingInfo() || fsm::has_service (fsm::potential_zerra::ringDataService) (*link))
        return false;

    machine.set_current_state<fsm::potential_zerra::bluetooth_midi_only>();
    afterMachineEvent();
    return true;
}

PotentialZerra::ConnectCheck PotentialZerra::checkConnectTimeout()
{
    TESSEL_ASSERT_MESSAGE_THREAD;

    if (machine.is_terminated() || isBluetoothMidiOnly())
        return ConnectCheck::keep;

    if (isRequestingInfo() && setBluetoothMidiOnly())
        return ConnectCheck::keep;

    if (hasGivenUp() || machine.is<fsm::potential_zerra::idle>())
    {
        Logging::logMessage ("Bluetooth device {}: connection timed out", nodes.ring[ID::name].toString());
        return ConnectCheck::remove;
    }

    return ConnectCheck::keep;
}

bool PotentialZerra::recenter()
{
    if (link->data == nullptr)
    {
        Logging::logMessage ("Recenter asked of {} before its ring link exists: nothing sent", nodes.ring[ID::name].toString());
        return false;
    }

    return fsm::send_query (*link->data, Zerra::Query { 1, Zerra::Query::recenter, 0 });
}

bool PotentialZerra::identify()
{
    if (link->data == nullptr)
    {
        Logging::logMessage ("Identify asked of {} before its ring link exists: nothing sent", nodes.ring[ID::name].toString());
        return false;
    }

    return fsm::send_query (*link->data, Zerra::Api::Query { 1, Zerra::Api::Query::identify, 0 });
}

void PotentialZerra::handleIncomingPacket (gsl::span<const std::byte> message)
{
    if (dispatch != nullptr)
        dispatch->handleIncomingPacket (message);
}

void PotentialZerra::handleIncomingMidiMessage (const juce::MidiMessage& message)
{
    auto copy = message;
    copy.setTimeStamp (0.0);
    link->pushMidi (copy);
}

void PotentialZerra::deliverResponse (const fsm::events::response& response)
{
    TESSEL_ASSERT_MESSAGE_THREAD;

    if ((std::uint8_t) response.header[1] == Zerra::Query::slots && slotPush.awaited)
        slotPushEnded (true, {});

    machine.process_event (response);
    afterMachineEvent();

    if (loader != nullptr)
        loader->processResponse (response);

    checkEditsSent();
}

void PotentialZerra::afterMachineEvent()
{
    if (const auto state = machine.current_state_index(); state != lastState)
    {
        lastState = state;
        ticksInState = 0;
        setup.attempts = 0;
    }

    if (hasGivenUp() && ! gaveUpReported)
    {
        gaveUpReported = true;

        if (callbacks.onGiveUp)
            juce::MessageManager::callAsync (
                [self = juce::WeakReference<PotentialZerra> (this)]
                {
                    if (self != nullptr && self->callbacks.onGiveUp)
                        self->callbacks.onGiveUp();
                });
    }

    if (setup.firmwareRefused && ! firmwareReported)
    {
        firmwareReported = true;

        if (callbacks.onFirmwareRefused)
            callbacks.onFirmwareRefused();
    }
}

void PotentialZerra::checkSetupTimeout()
{
    afterMachineEvent();

    if (machine.is_terminated() || isBluetoothMidiOnly() || hasGivenUp())
        return;

    if (++ticksInState * tickIntervalMs < fsm::potential_zerra::timeoutPeriodMs)
        return;

    ticksInState = 0;
    ++setup.attempts; // kept while the state stays, reset by afterMachineEvent when it changes
    machine.process_event (fsm::events::setup_timeout {});
    afterMachineEvent();
}

void PotentialZerra::timerCallback()
{
    TESSEL_ASSERT_MESSAGE_THREAD;

    // The link's clock: a write not answered for the bridge's time-out is given up on it.
    link->elapsedMs += (juce::uint32) tickIntervalMs;

    if (link->data != nullptr)
        link->data->checkWriteTimeout();

    writeSettings();
    writeOutputModule();
    checkSlotAcknowledgement();

    if (loader != nullptr)
        loader->tick();

    checkEditsSent();
    checkSetupTimeout();
}

//==============================================================================
void PotentialZerra::sendEditsBeforeClosing (std::function<void()> whenDone)
{
    TESSEL_ASSERT_MESSAGE_THREAD;
    jassert (whenEditsSent == nullptr);
    whenEditsSent = std::move (whenDone);

    writeSettings();
    writeOutputModule();

    if (loader != nullptr)
        loader->sendQueuedEdits();

    editsBound = link->transport->adapter.getTimers().startRepeating (
        editsBoundMs, [this] { editsSent ("within " + juce::String (editsBoundMs) + " ms"); });
    checkEditsSent();
}

void PotentialZerra::checkEditsSent()
{
    if (whenEditsSent != nullptr && (loader == nullptr || loader->areEditsDone()) && areRecordsWritten())
        editsSent ({});
}

bool PotentialZerra::areRecordsWritten() const
{
    // The settings wait for the ring's name and orientation before they can be written at all.
    const auto settingsCanGo = link->data != nullptr && nodes.ring.hasProperty (ID::name)
                               && nodes.ring.hasProperty (ID::orientation);
    return ! isOutputModuleDirty() && ! (settingsCanGo && isSettingsDirty());
}

void PotentialZerra::editsSent (const juce::String& whenNotAll)
{
    if (whenEditsSent == nullptr)
        return;

    if (whenNotAll.isNotEmpty() && loader != nullptr && ! loader->areEditsDone())
    {
        const auto name = nodes.ring[ID::name].toString();
        Logging::logMessage ("Closing Bluetooth device {}: its preset bank edits were not all confirmed {}", name,
                             whenNotAll);
        loader->logEditsNotSent (name);
    }

    if (whenNotAll.isNotEmpty() && ! areRecordsWritten())
        Logging::logMessage ("Closing Bluetooth device {}: its {} did not reach it {}", nodes.ring[ID::name].toString(),
                             isSettingsDirty() && isOutputModuleDirty() ? "settings and output-module configuration"
                             : isSettingsDirty()                        ? "settings"
                                                                        : "output-module configuration",
                             whenNotAll);

    // The one who waits may close this connection: it hears on a later turn. The bound's timer stays
    // until this object goes, as this may run inside its callback.
    juce::MessageManager::callAsync (std::exchange (whenEditsSent, nullptr));
}

//==============================================================================
void PotentialZerra::setMaximumWriteLength (int maximum)
{
    if (link->data != nullptr)
    {
        // The ring-data bridge keeps what it has queued and in flight; only later chunks change length.
        if (maximum != writeLength)
        {
            writeLength = maximum;
            link->data->setMaximumWriteLength (maximum);
            buildMidiBridge();
        }

        return;
    }

    writeLength = maximum;
    auto* target = link.get();
    link->data = std::make_unique<RingLink::DataBridge> (*link->transport, maximum,
                                                         [target] (gsl::span<const std::byte> message)
                                                         { target->deliverPacket (message); });
    link->data->setClock ([target] { return target->elapsedMs; });
    link->data->setOutcomeHandler ([this] (RingLink::DataBridge::Ticket ticket, Zerra::FrameOutcome outcome)
                                   { frameOutcome (ticket, outcome); });
    buildMidiBridge();
}

void PotentialZerra::buildMidiBridge()
{
    auto* target = link.get();
    auto bridge = std::make_unique<RingLink::MidiBridge> (
        *link->transport, [target] (gsl::span<const std::byte> message) { target->deliverPacket (message); },
        [this] (const juce::MidiMessage& message)
        {
            if (midiOutput != nullptr)
                midiOutput->send (message);
        },
        writeLength);

    const auto characteristic = fsm::find_service (link->device(), juce::Uuid (fsm::potential_zerra::midiCharacteristic));
    bridge->setWithResponse ((bool) characteristic[ID::can_write_with_response]);
    link->replaceMidiBridge (std::move (bridge));
}

void PotentialZerra::renewMidiPorts()
{
    const auto name = nodes.ring[ID::name].toString();

    if (! midiPorts.isAvailable())
    {
        midiInput.reset();
        midiOutput.reset();
        Logging::logMessage ("No MIDI service on this machine: {} gets no virtual MIDI ports", name);
        return;
    }

    const auto taken = midiPorts.getInputDeviceNames();
    auto candidate = name;

    for (int n = 1; taken.contains (candidate); ++n)
        candidate = name + " (" + juce::String (n) + ")";

    midiOutput = midiPorts.createOutput (candidate);
    midiInput = midiPorts.createInput (candidate, [this] (const juce::MidiMessage& message)
                                       { handleIncomingMidiMessage (message); });

    Logging::logMessage ("Create MIDI ports for device: {}, in: {}, out: {}", name,
                         midiInput != nullptr ? midiInput->getName() : juce::String(),
                         midiOutput != nullptr ? midiOutput->getName() : juce::String());

    if (midiInput != nullptr)
        midiInput->start();
}

//==============================================================================
void PotentialZerra::writeSettings()
{
    if (! isRecordDue (settingsDirty, settingsWrite))
        return;

    if (! nodes.ring.hasProperty (ID::name) || ! nodes.ring.hasProperty (ID::orientation))
        return;

    auto record = Util::ringSettingsFromValueTree (nodes.ring);

    // The ring's own brightness and second value go back as they were read.
    if (setup.brightness)
        record.brightness = *setup.brightness;
    if (setup.second)
        record.second = *setup.second;

    recordQueued (settingsDirty, settingsWrite, transmitFollowed (*link->data, Zerra::Messages::settings (record)));
}

void PotentialZerra::writeOutputModule()
{
    if (! isRecordDue (outputModuleDirty, outputModuleWrite))
        return;

    const auto record = Util::quintorFromValueTree (nodes.ring.getChildWithName (ID::QUINTOR));
    recordQueued (outputModuleDirty, outputModuleWrite, transmitFollowed (*link->data, Zerra::Messages::quintor (record)));
}

bool PotentialZerra::isRecordDue (const std::atomic<bool>& dirty, RecordWrite& write)
{
    // One write at a time: changes made while one is on its way go in the next, built once it is told.
    if (link->data == nullptr || write.ticket != 0)
        return false;

    if (dirty.load())
        return true;

    return write.again;
}

void PotentialZerra::recordQueued (std::atomic<bool>& dirty, RecordWrite& write, RingLink::DataBridge::Ticket ticket)
{
    // A write the transmit ring had no room for leaves the record marked: the next tick tries again.
    if (ticket == 0)
        return;

    write.ticket = ticket;
    write.again = false;
    dirty.store (false);
}

void PotentialZerra::frameOutcome (RingLink::DataBridge::Ticket ticket, Zerra::FrameOutcome outcome)
{
    TESSEL_ASSERT_MESSAGE_THREAD;

    if (ticket == settingsWrite.ticket)
        recordWriteOutcome (settingsWrite, "ring settings", outcome);
    else if (ticket == outputModuleWrite.ticket)
        recordWriteOutcome (outputModuleWrite, "output-module configuration", outcome);

    if (ticket == slotPush.ticket)
    {
        slotPush.ticket = 0;

        // A push that did not arrive whole was not taken, whatever acknowledgement was read meanwhile.
        if (outcome == Zerra::FrameOutcome::refused)
        {
            slotPushEnded (false, "was refused at the link");
        }
        else if (slotPush.awaited)
        {
            slotPush.left = true;
            slotPush.leftAt = link->elapsedMs;
        }
    }

    if (loader != nullptr)
        loader->linkOutcome (ticket, outcome);

    checkEditsSent();
}

void PotentialZerra::recordWriteOutcome (RecordWrite& write, const char* what, Zerra::FrameOutcome outcome)
{
    write.ticket = 0;

    if (outcome == Zerra::FrameOutcome::delivered)
        return;

    // The whole record goes again at the next tick, built from the tree as it is then: a record may
    // arrive twice, but never be missing (one whose write was given up may have arrived).
    write.again = true;

    Logging::logMessage ("{}: the write of its {} {}; it goes again", nodes.ring[ID::name].toString(), what,
                         outcome == Zerra::FrameOutcome::refused ? "was refused at the link"
                                                                 : "may not have arrived (the link cannot tell)");
}

//==============================================================================
bool PotentialZerra::sendSlotPush (const Zerra::OutgoingMessage& push)
{
    TESSEL_ASSERT_MESSAGE_THREAD;

    if (link->data == nullptr)
        return false;

    const auto ticket = transmitFollowed (*link->data, push);

    if (ticket == 0)
        return false;

    slotPush = { ticket, true, false, 0 };
    return true;
}

void PotentialZerra::checkSlotAcknowledgement()
{
    // The bound runs from the moment the link let go of the push: while it waits behind other writes
    // (or a write the link gives up), the ring cannot have answered it.
    if (slotPush.awaited && slotPush.left && link->elapsedMs - slotPush.leftAt >= (juce::uint32) slotAcknowledgeBoundMs)
        slotPushEnded (false, "was not acknowledged within " + juce::String (slotAcknowledgeBoundMs) + " ms of its writing");
}

void PotentialZerra::slotPushEnded (bool taken, const juce::String& why)
{
    slotPush.awaited = false;

    if (! taken)
        Logging::logMessage ("{}: the slot push {}", nodes.ring[ID::name].toString(), why);

    if (callbacks.onSlotPush)
        callbacks.onSlotPush (taken);
}

//==============================================================================
bool PotentialZerra::isBelowRing (const juce::ValueTree& tree) const
{
    for (auto parent = tree.getParent(); parent.isValid(); parent = parent.getParent())
        if (parent == nodes.ring)
            return true;

    return false;
}

bool PotentialZerra::isBelowDevice (const juce::ValueTree& tree) const
{
    for (auto parent = tree.getParent(); parent.isValid(); parent = parent.getParent())
        if (parent == deviceHandle)
            return true;

    return false;
}

void PotentialZerra::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    TESSEL_ASSERT_MESSAGE_THREAD;
    machine.process_event (fsm::events::property_changed { tree, property });
    afterMachineEvent();

    if (tree == deviceHandle || isBelowDevice (tree))
    {
        if (tree == deviceHandle && property == ID::max_pdu_size)
            setMaximumWriteLength ((int) tree[ID::max_pdu_size]);

        return;
    }

    if (tree != nodes.ring && ! isBelowRing (tree))
        return;

    const auto parent = tree.getParent();

    if (tree.hasType (ID::PRESET) || parent.hasType (ID::PRESET))
    {
        trackPropertyChange (tree, property);
    }
    else if (tree.hasType (ID::QUINTOR) || parent.hasType (ID::QUINTOR))
    {
        if (property != ID::display_norm_t)
            outputModuleDirty.store (true);
    }
    else if (tree.hasType (ID::BUTTON))
    {
        settingsDirty.store (true);
    }
    else if (tree.hasType (ID::PRESET_BANK))
    {
        // An add found the places of presets the bank does not show taken: the ring is asked for them.
        if (property == ID::read_requested && (bool) tree[property] && loader != nullptr)
            loader->askAgain();
    }
    else if (tree == nodes.ring)
    {
        if (property == ID::name)
        {
            renewMidiPorts();
            settingsDirty.store (true);
        }
        else if (property == ID::serial_number || property == ID::mac_address || property == ID::firmware_version)
        {
            if (tree.hasProperty (ID::serial_number) && tree.hasProperty (ID::mac_address)
                && tree.hasProperty (ID::firmware_version))
                Logging::logMessage ("Received device info:\n\tFirmware: {}\n\tSerial number: {}\n\tAddress: {}",
                                     tree[ID::firmware_version].toString(), tree[ID::serial_number].toString(),
                                     tree[ID::mac_address].toString());
        }
        else if (property == ID::orientation)
        {
            settingsDirty.store (true);
        }
    }
}

void PotentialZerra::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child)
{
    TESSEL_ASSERT_MESSAGE_THREAD;
    machine.process_event (fsm::events::child_added { parent, child });
    afterMachineEvent();

    trackChildAdded (parent, child);

    if (child.hasType (ID::LOAD_STANDALONE_BANK) && parent == nodes.ring)
    {
        loader = std::make_unique<PresetBankLoader> (
            nodes.ring.getChildWithName (ID::PRESET_BANK),
            [target = link.get()] (const Zerra::OutgoingMessage& message) -> std::uint32_t
            { return target->data != nullptr && ! message.empty() ? target->data->transmit (message.bytes()) : 0; });
    }
}

void PotentialZerra::valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int index)
{
    TESSEL_ASSERT_MESSAGE_THREAD;

    if (isBelowRing (parent) && parent.hasType (ID::QUINTOR) && child.hasType (ID::MAPPING))
    {
        outputModuleDirty.store (true);
        return;
    }

    trackChildRemoved (parent, child, index);
}

void PotentialZerra::valueTreeChildOrderChanged (juce::ValueTree& parent, int oldIndex, int newIndex)
{
    TESSEL_ASSERT_MESSAGE_THREAD;

    if (! isBelowRing (parent) || newIndex >= parent.getNumChildren() || ! parent.getChild (newIndex).hasType (ID::PRESET))
        return;

    pushUpdate ({ Zerra::PresetUpdate::move, indexByte (oldIndex), indexByte (newIndex) });
}

//==============================================================================
void PotentialZerra::pushUpdate (const Zerra::PresetUpdate& update)
{
    // Edits made before the ring's bank is loaded are not reported: the loader reads the ring's bank.
    if (loader != nullptr)
        loader->pushUpdate (update);
}

void PotentialZerra::trackPropertyChange (juce::ValueTree& tree, const juce::Identifier& property)
{
    const auto bank = nodes.ring.getChildWithName (ID::PRESET_BANK);

    if (tree.hasType (ID::MAPPING))
    {
        static const juce::Identifier ignored[] { ID::id,           ID::display_norm_t, ID::zerra_id,   ID::parameter_id,
                                                  ID::parameter_name, ID::speed_mapping, ID::key_command };

        if (std::find (std::begin (ignored), std::end (ignored), property) != std::end (ignored))
            return;

        pushUpdate ({ Zerra::PresetUpdate::update, indexByte (bank.indexOf (tree.getParent())), 0 });
    }
    else if (tree.hasType (ID::PRESET))
    {
        if (property == ID::id || property == ID::open_by_default)
            return;

        pushUpdate ({ Zerra::PresetUpdate::update, indexByte (bank.indexOf (tree)), 0 });
    }
}

void PotentialZerra::trackChildAdded (juce::ValueTree& parent, juce::ValueTree& child)
{
    // The loader's own insertion of a preset read from the ring is no edit; edits the user makes while
    // the bank is read are.
    const auto loaderStores = loader != nullptr && loader->isStoringRead();

    if (isBelowRing (child))
    {
        if (child.hasType (ID::PRESET) && ! loaderStores)
        {
            pushUpdate ({ Zerra::PresetUpdate::add, indexByte (parent.indexOf (child)), 0 });
            return;
        }

        if (child.hasType (ID::MAPPING) && Util::hasParentOfType (child, ID::PRESET) && ! loaderStores)
        {
            pushUpdate ({ Zerra::PresetUpdate::update, indexByte (parent.getParent().indexOf (parent)), 0 });
            return;
        }
    }

    if (child.hasType (ID::PRESET_BANK) && loader != nullptr)
        installBank (child);
}

void PotentialZerra::installBank (juce::ValueTree bank)
{
    while (bank.getNumChildren() > ringBankCapacity)
        bank.removeChild (bank.getNumChildren() - 1, nullptr);

    loader->setBank (bank);

    for (int i = 0; i < bank.getNumChildren(); ++i)
    {
        auto preset = bank.getChild (i);
        preset.removeProperty (ID::open_by_default, nullptr);
        preset.removeChild (preset.getChildWithName (ID::PLUGIN), nullptr);

        for (auto mapping : preset)
            if (mapping.hasType (ID::MAPPING))
                for (const auto& property : { ID::zerra_id, ID::parameter_id, ID::parameter_name, ID::speed_mapping,
                                              ID::key_command })
                    mapping.removeProperty (property, nullptr);

        pushUpdate ({ Zerra::PresetUpdate::add, indexByte (i), 0 });
    }
}

void PotentialZerra::trackChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int index)
{
    const auto belowRing = isBelowRing (parent);

    if (belowRing && child.hasType (ID::MAPPING))
    {
        if (parent.hasType (ID::PRESET))
            pushUpdate ({ Zerra::PresetUpdate::update,
                          indexByte (Util::getParentWithType (parent, ID::PRESET_BANK).indexOf (parent)), 0 });
        return;
    }

    if (belowRing && child.hasType (ID::PRESET))
    {
        if (index < ringBankCapacity)
            pushUpdate ({ Zerra::PresetUpdate::remove, indexByte (index), 0 });
        return;
    }

    if (child.hasType (ID::PRESET_BANK))
        pushUpdate ({ Zerra::PresetUpdate::clear, 0, 0 });
}
