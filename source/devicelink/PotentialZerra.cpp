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
    // the one who waits for them. Whatever it has not confirmed is logged, however it went.
    if (whenEditsSent != nullptr)
        editsSent ("before the connection closed");
    else if (! changesLogged)
        logChangesNotDelivered ("before the connection closed");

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

    if ((std::uint8_t) response.header[1] == Zerra::Query::slots)
        slotPushAcknowledged();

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

    // The ring closes within editsBoundMs: a record waiting after writes that did not arrive goes now,
    // and its waits start again from a tick.
    for (auto* write : { &settingsWrite, &outputModuleWrite })
        if (write->missedInRow > 0)
        {
            write->missedInRow = 1;
            write->dueAtMs = link->elapsedMs;
        }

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

void PotentialZerra::logChangesNotDelivered (const juce::String& when)
{
    changesLogged = true;
    const auto name = nodes.ring[ID::name].toString();

    if (loader != nullptr && ! loader->areEditsDone())
    {
        Logging::logMessage ("Closing Bluetooth device {}: its preset bank edits were not all confirmed {}", name, when);
        loader->logEditsNotSent (name);
    }

    if (! areRecordsWritten())
        Logging::logMessage ("Closing Bluetooth device {}: its {} did not reach it {}", name,
                             isSettingsDirty() && isOutputModuleDirty() ? "settings and output-module configuration"
                             : isSettingsDirty()                        ? "settings"
                                                                        : "output-module configuration",
                             when);
}

juce::StringArray PotentialZerra::describeChangesNotDelivered() const
{
    TESSEL_ASSERT_MESSAGE_THREAD;
    juce::StringArray changes;

    if (loader != nullptr)
        changes = loader->describeEditsNotConfirmed();

    // Only what the user changed once the ring was set up: the write-back of what was read from it
    // loses nothing, and settings cannot be written before the ring's name and orientation are read.
    const auto settingsCanGo = link->data != nullptr && nodes.ring.hasProperty (ID::name)
                               && nodes.ring.hasProperty (ID::orientation);

    if (settingsCanGo && isSettingsDirty() && settingsWrite.byUser)
        changes.add ("its settings (name, orientation and buttons)");

    if (isOutputModuleDirty() && outputModuleWrite.byUser)
        changes.add ("its output-module configuration");

    return changes;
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

    if (whenNotAll.isNotEmpty())
        logChangesNotDelivered (whenNotAll);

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

    // After writes that did not arrive, the next waits its turn, a change made meanwhile too: a link
    // that refuses every write, or answers none, is not written to at every tick.
    if (write.missedInRow > 0 && (juce::int32) (link->elapsedMs - write.dueAtMs) < 0)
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
        recordWriteOutcome (settingsWrite, settingsDirty, "ring settings", outcome);
    else if (ticket == outputModuleWrite.ticket)
        recordWriteOutcome (outputModuleWrite, outputModuleDirty, "output-module configuration", outcome);

    if (ticket != 0 && ticket == takenUntold)
    {
        takenUntold = 0;

        if (outcome == Zerra::FrameOutcome::refused)
            slotPushEnded (false, "was refused at the link");
    }

    if (const auto push = std::find_if (slotPushesOwed.begin(), slotPushesOwed.end(),
                                        [ticket] (const SlotPushWait& p) { return p.ticket == ticket && ! p.told; });
        push != slotPushesOwed.end())
    {
        push->told = true;

        // A push that did not arrive whole was not taken, and the ring owes no acknowledgement for it.
        if (outcome == Zerra::FrameOutcome::refused)
        {
            slotPushesOwed.erase (push);

            if (ticket == followedPush)
                slotPushEnded (false, "was refused at the link");
        }
        else
        {
            push->left = true;
            push->leftAt = link->elapsedMs;
        }
    }

    if (loader != nullptr)
        loader->linkOutcome (ticket, outcome);

    checkEditsSent();
}

void PotentialZerra::markSettings()
{
    settingsDirty.store (true);
    settingsWrite.byUser = settingsWrite.byUser || isConfigured();
}

void PotentialZerra::markOutputModule()
{
    outputModuleDirty.store (true);
    outputModuleWrite.byUser = outputModuleWrite.byUser || isConfigured();
}

void PotentialZerra::recordWriteOutcome (RecordWrite& write, const std::atomic<bool>& dirty, const char* what,
                                         Zerra::FrameOutcome outcome)
{
    write.ticket = 0;
    const auto name = nodes.ring[ID::name].toString();

    if (outcome == Zerra::FrameOutcome::delivered)
    {
        write.byUser = write.byUser && dirty.load();
        if (write.missedInRow > 1)
            Logging::logMessage ("{}: its {} arrived; {} more writes of it had not arrived after the first", name,
                                 what, write.missedInRow - 1);
        write.missedInRow = 0;
        return;
    }

    // The whole record goes again, built from the tree as it is then: a record may arrive twice, but
    // never be missing (one whose write was given up may have arrived). It goes at the next tick, and
    // after each such write in a row it waits twice as long. The first of a row is logged.
    write.again = true;
    const auto waitMs = juce::jmin (tickIntervalMs << juce::jmin (write.missedInRow, 16), longestRecordWaitMs);
    write.dueAtMs = link->elapsedMs + (juce::uint32) waitMs;

    if (write.missedInRow++ == 0)
        Logging::logMessage ("{}: the write of its {} {}; it goes again in {} s, and twice as long after each write "
                             "of it in a row that does not arrive (up to {} s)",
                             name, what,
                             outcome == Zerra::FrameOutcome::refused ? "was refused at the link"
                                                                     : "may not have arrived (the link cannot tell)",
                             waitMs / 1000.0, longestRecordWaitMs / 1000);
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

    const auto bytes = push.bytes();
    slotPushesOwed.push_back ({ ticket, false, false, 0, { bytes.begin(), bytes.end() } });
    followedPush = ticket;

    // A ring that answers nothing leaves its pushes owed until they are old; only so many are kept.
    while (slotPushesOwed.size() > 16)
        slotPushesOwed.pop_front();

    return true;
}

void PotentialZerra::slotPushAcknowledged()
{
    // The acknowledgement of the oldest push still owed one: the last push is taken only when it is
    // that one, not by a late acknowledgement of a push before it.
    if (slotPushesOwed.empty())
    {
        Logging::logMessage ("{}: a slot acknowledgement no push waits for is passed over", nodes.ring[ID::name].toString());
        return;
    }

    const auto acknowledged = slotPushesOwed.front();
    slotPushesOwed.pop_front();

    if (followedPush == 0)
        return;

    const auto last = std::find_if (slotPushesOwed.begin(), slotPushesOwed.end(),
                                    [this] (const SlotPushWait& p) { return p.ticket == followedPush; });
    const auto sameSlots = [&] (const SlotPushWait& p) { return last != slotPushesOwed.end() && p.bytes == last->bytes; };

    // The acknowledged push arrived; the ring holds the last push's slots when it carried them and
    // every push between carries them too.
    if (acknowledged.ticket == followedPush
        || (sameSlots (acknowledged) && std::all_of (slotPushesOwed.begin(), last, sameSlots)))
    {
        // Should the link still tell it refused, it did not arrive whole: that acknowledgement was
        // another push's.
        takenUntold = acknowledged.ticket == followedPush && ! acknowledged.told ? followedPush : 0;
        slotPushEnded (true, {});
        return;
    }

    Logging::logMessage ("{}: a late slot acknowledgement is an earlier push's; the last push still waits for its own",
                         nodes.ring[ID::name].toString());
}

void PotentialZerra::checkSlotAcknowledgement()
{
    const auto now = link->elapsedMs;
    const auto since = [now] (const SlotPushWait& p) { return now - p.leftAt; };

    // The bound runs from the moment the link let go of the push: while it waits behind other writes
    // (or a write the link gives up), the ring cannot have answered it.
    for (const auto& push : slotPushesOwed)
        if (push.ticket == followedPush && push.left && since (push) >= (juce::uint32) slotAcknowledgeBoundMs)
        {
            slotPushEnded (false, "was not acknowledged within " + juce::String (slotAcknowledgeBoundMs) + " ms of its writing");
            break;
        }

    // A push whose acknowledgement has not come this long after it left is not owed one any more.
    while (! slotPushesOwed.empty() && slotPushesOwed.front().left
           && since (slotPushesOwed.front()) >= (juce::uint32) slotAcknowledgeLateMs)
        slotPushesOwed.pop_front();
}

void PotentialZerra::slotPushEnded (bool taken, const juce::String& why)
{
    followedPush = 0;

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
            markOutputModule();
    }
    else if (tree.hasType (ID::BUTTON))
    {
        markSettings();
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
            markSettings();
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
            markSettings();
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
        markOutputModule();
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
