// The processor's ring connections: one PotentialZerra per ring address (canonical form), from the
// change of a remembered ring's last_seen that opens it until removeDevice or the processor's end.
// Everything runs on the message thread; the deferred checks are the processor's own delayed calls.

#include "processor/TesselAudioProcessor.h"

#include "platform/Logging.h"
#include "platform/ThreadChecks.h"
#include "vocabulary/RingAddress.h"

#include <memory>

void TesselAudioProcessor::openConnection (const juce::ValueTree& entry)
{
    const auto address = RingAddress::canonical (entry[ID::address].toString());

    if (address.isEmpty() || connections.count (address) > 0 || quitting)
        return;

    PotentialZerra::Callbacks callbacks;
    callbacks.onMotion = [this] (const Zerra::MotionPairs& pairs) { handleTesselPayload (pairs); };

    // Connections go before the processor: this is never called on a processor gone.
    callbacks.onSlotPush = [this, address] (bool taken) { slotPushEnded (address, taken); };

    // A set-up that gave up by its own time-outs closes the ring on a later turn.
    callbacks.onGiveUp = [weakThis = juce::WeakReference<TesselAudioProcessor> (this), address]
    {
        if (weakThis != nullptr && weakThis->hasConnection (address))
        {
            Logging::logMessage ("Giving up connecting to device: {}", address);
            weakThis->removeDevice (address);
        }
    };

    auto transport = std::unique_ptr<BleTransport> (new BleTransport { adapter, address, {} });
    connections.emplace (address, std::make_unique<PotentialZerra> (std::move (transport), state, std::move (callbacks)));
    tellChangesNotConfirmed (address);

    // The check is one of the processor's delayed calls: a processor gone within the 3000 ms drops it.
    delayedCalls.callAfterDelay (connectionCheckMs,
                                 [this, address, name = entry[ID::name].toString()] { checkConnection (address, name); });
}

void TesselAudioProcessor::tellChangesNotConfirmed (const juce::String& address)
{
    const auto found = changesNotConfirmed.find (address);

    if (found == changesNotConfirmed.end())
        return;

    const auto [name, changes] = std::move (found->second);
    changesNotConfirmed.erase (found);

    juce::String list;
    for (const auto& change : changes)
        list << "\n  - " << change;

    Logging::logMessage ("{} is seen again; the user is told of the {} changes it had not confirmed", name, changes.size());
    showWarning ("Changes did not reach " + name,
                 name + " was disconnected before it confirmed these changes:\n" + list + "\n\nIts preset bank is "
                 "shown as the ring holds it; make again what is missing.");
}

void TesselAudioProcessor::checkConnection (const juce::String& address, const juce::String& name)
{
    const auto found = connections.find (address);

    if (found == connections.end())
        return;

    if (found->second->checkConnectTimeout() == PotentialZerra::ConnectCheck::remove)
    {
        Logging::logMessage ("Timed out connecting to device: {} ({})", name, address);
        removeDevice (address);
    }
}

void TesselAudioProcessor::closeConnection (const juce::String& address)
{
    // Taken out of the map before it is destroyed: what its closing changes finds no connection.
    const auto found = connections.find (address);

    if (found == connections.end())
        return;

    auto closing = std::move (found->second);
    connections.erase (found);

    // The changes the ring had not confirmed are lost to it (the connection logs each as it goes): the
    // user is told when the ring is seen again, whose bank is then read afresh as the ring holds it.
    if (! quitting)
        if (auto changes = closing->describeChangesNotDelivered(); ! changes.isEmpty())
            changesNotConfirmed[address] = { closing->getRingNode()[ID::name].toString(), std::move (changes) };

    closing.reset();

    // What its slot push was waiting for goes with it; a new connection of the ring starts afresh.
    ringSlotPushes.erase (address);
}

void TesselAudioProcessor::closeAllConnections()
{
    for (const auto& address : getConnectedAddresses())
        closeConnection (address);
}

void TesselAudioProcessor::closeRingsForQuit (std::function<void()> whenClosed)
{
    TESSEL_ASSERT_MESSAGE_THREAD;
    Logging::logMessage ("Closing {} ring connection(s) before quitting", connections.size());
    quitting = true;

    // The rings take their queued edits side by side, each within its connection's bound, and each
    // closes once it has taken them (or its bound passed); the quit waits for the last.
    struct Waiting
    {
        std::size_t rings = 0;
        std::function<void()> whenClosed;
    };

    auto waiting = std::make_shared<Waiting> (Waiting { connections.size(), std::move (whenClosed) });
    const auto closed = [weakThis = juce::WeakReference<TesselAudioProcessor> (this), waiting]
    {
        // A processor gone meanwhile has disconnected its rings as it went.
        if (weakThis == nullptr)
            waiting->whenClosed();
        else // the closing connections wait for their closing writes side by side: the bound is that of one
            weakThis->adapter.whenClosingDone (PotentialZerra::closeBoundMs, std::move (waiting->whenClosed));
    };

    // Each ring is marked while it takes its edits, before the root: whoever follows the quit finds the
    // rings it waits for as soon as it begins.
    for (const auto& [address, connection] : connections)
        juce::ValueTree (connection->getRingNode()).setProperty (ID::is_sending_edits, true, nullptr);

    state.setProperty (ID::is_quitting, true, nullptr);

    if (connections.empty())
    {
        closed();
        return;
    }

    // Each connection answers once, on a later turn of the message loop (also when it went meanwhile).
    for (const auto& [address, connection] : connections)
        connection->sendEditsBeforeClosing (
            [weakThis = juce::WeakReference<TesselAudioProcessor> (this), address = address,
             ring = connection->getRingNode(), waiting, closed]() mutable
            {
                ring.removeProperty (ID::is_sending_edits, nullptr);

                if (weakThis != nullptr)
                    weakThis->closeConnection (address);

                if (--waiting->rings == 0)
                    closed();
            });
}

bool TesselAudioProcessor::hasConnection (const juce::String& address) const
{
    return connections.count (RingAddress::canonical (address)) > 0;
}

PotentialZerra* TesselAudioProcessor::findConnection (const juce::String& address) const
{
    const auto found = connections.find (RingAddress::canonical (address));
    return found != connections.end() ? found->second.get() : nullptr;
}

std::vector<juce::String> TesselAudioProcessor::getConnectedAddresses() const
{
    std::vector<juce::String> addresses;

    for (const auto& [address, connection] : connections)
        addresses.push_back (address);

    return addresses;
}

juce::ValueTree TesselAudioProcessor::getConnectedRing (const juce::String& address) const
{
    const auto found = connections.find (RingAddress::canonical (address));
    return found != connections.end() ? found->second->getRingNode() : juce::ValueTree();
}

bool TesselAudioProcessor::isFirmwareUpdateShown() const { return firmwareUpdater != nullptr; }
