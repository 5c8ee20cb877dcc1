#pragma once

#include "ByteSupport.h"
#include "LogCapture.h"
#include "ManualTimers.h"
#include "TestSupport.h"

#include "bluetooth/BleAdapter.h"
#include "bluetooth/SimulatedBleBackend.h"
#include "bluetooth/SimulatedRing.h"
#include "devicelink/PotentialZerra.h"
#include "devicelink/VirtualMidiPorts.h"
#include "vocabulary/Identifiers.h"
#include "vocabulary/TreeHelpers.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace tessel::test
{
/** Virtual MIDI ports in memory: which exist, what was sent out, and a way to play into an input. */
class RecordingMidiPorts final : public VirtualMidiPorts
{
public:
    struct Output final : VirtualMidiPorts::Output
    {
        Output (RecordingMidiPorts& ownerToUse, juce::String nameToUse)
            : owner (ownerToUse)
            , name (std::move (nameToUse))
        {
            owner.outputs.insert (name);
        }
        ~Output() override { owner.outputs.erase (name); }
        juce::String getName() const override { return name; }
        void send (const juce::MidiMessage& message) override { owner.sent.push_back (message); }

        RecordingMidiPorts& owner;
        juce::String name;
    };

    struct Input final : VirtualMidiPorts::Input
    {
        Input (RecordingMidiPorts& ownerToUse, juce::String nameToUse, Handler handlerToUse)
            : owner (ownerToUse)
            , name (std::move (nameToUse))
            , handler (std::move (handlerToUse))
        {
            owner.inputs[name] = this;
        }
        ~Input() override { owner.inputs.erase (name); }
        juce::String getName() const override { return name; }
        void start() override { started = true; }
        void stop() override { started = false; }

        RecordingMidiPorts& owner;
        juce::String name;
        Handler handler;
        bool started = false;
    };

    bool isAvailable() const override { return available; }

    juce::StringArray getInputDeviceNames() const override
    {
        auto names = otherInputs;
        for (const auto& entry : inputs)
            names.add (entry.first);
        return names;
    }

    std::unique_ptr<VirtualMidiPorts::Output> createOutput (const juce::String& name) override
    {
        return available ? std::make_unique<Output> (*this, name) : nullptr;
    }

    std::unique_ptr<VirtualMidiPorts::Input> createInput (const juce::String& name, Handler handler) override
    {
        return available ? std::make_unique<Input> (*this, name, std::move (handler)) : nullptr;
    }

    /** Plays a message into the input of that name, as another application would. */
    void play (const juce::String& inputName, const juce::MidiMessage& message)
    {
        if (auto it = inputs.find (inputName); it != inputs.end() && it->second->started)
            it->second->handler (message);
    }

    bool available = true;
    juce::StringArray otherInputs; // inputs of other programs
    std::set<juce::String> outputs;
    std::map<juce::String, Input*> inputs;
    std::vector<juce::MidiMessage> sent;
};

/** Records the command nodes sent to the state root, with the ring node's state at that moment. */
struct RootRecorder final : juce::ValueTree::Listener
{
    struct Command
    {
        juce::Identifier type;
        juce::ValueTree ring;
        juce::ValueTree ringCopy; // the ring node as it was when the command came
    };

    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree& child) override
    {
        const auto ring = child.getChildWithName (ID::ZERRA);
        commands.push_back ({ child.getType(), ring, ring.createCopy() });
    }

    int count (const juce::Identifier& type) const
    {
        return (int) std::count_if (commands.begin(), commands.end(), [&] (const Command& c) { return c.type == type; });
    }

    std::vector<Command> commands;
};

/** A simulated ring sighted by the real adapter over the simulated backend, and the connection object
    under test. All timers of the link (the backend's, the connection's tick, the ring's motion and
    slow answers) run on a clock the test moves; answers still come through the message loop. */
struct RingFixture : ::testing::Test, juce::ValueTree::Listener
{
    explicit RingFixture (SimulatedRing::Offer offer = SimulatedRing::Offer::both)
    {
        auto owned = std::make_unique<SimulatedBleBackend> (timers);
        backend = owned.get();
        ring = &backend->add (std::make_unique<SimulatedRing> (1, offer));
        adapter = std::make_unique<BleAdapter> (*this, std::move (owned));
        root.addListener (&recorder);
    }

    ~RingFixture() override
    {
        connection.reset();
        settle (PotentialZerra::closeBoundMs + 50);
        root.removeListener (&recorder);
        adapter.reset();
        runPendingMessages();
    }

    void scan (bool start)
    {
        juce::ValueTree command (ID::SCAN, { { ID::should_start, start } });
        command.appendChild (juce::ValueTree (ID::SERVICE, { { ID::uuid, SimulatedRing::dataService } }), nullptr);
        command.appendChild (juce::ValueTree (ID::SERVICE, { { ID::uuid, SimulatedRing::midiService } }), nullptr);
        adapter->tree.appendChild (command, nullptr);
        adapter->tree.removeChild (command, nullptr);
    }

    juce::ValueTree device() const { return adapter->tree.getChildWithProperty (ID::address, ring->getAddress()); }

    /** The ring shows up in a scan, as the processor's registry would see it. */
    void sight()
    {
        runPendingMessages();
        scan (true);
        advance (SimulatedBleBackend::advertisingIntervalMs);
        scan (false);
        ASSERT_TRUE (device().isValid());
    }

    void open (PotentialZerra::Callbacks callbacks = {})
    {
        if (! callbacks.onMotion)
            callbacks.onMotion = [this] (const Zerra::MotionPairs& pairs) { motions.push_back (pairs); };
        if (! callbacks.onGiveUp)
            callbacks.onGiveUp = [this] { ++gaveUp; };

        connection = std::make_unique<PotentialZerra> (
            std::make_unique<BleTransport> (BleTransport { *adapter, ring->getAddress(), {} }), root, callbacks, ports);
    }

    /** Moves the clock on in steps, running what the message loop holds after each. */
    void advance (int milliseconds, int step = 5)
    {
        for (int elapsed = 0; elapsed < milliseconds; elapsed += step)
        {
            runPendingMessages();
            timers.advance (std::min (step, milliseconds - elapsed));
        }

        runPendingMessages();
    }

    void settle (int milliseconds) { advance (milliseconds); }

    /** Runs the link until the condition holds, at most the given virtual time; returns the condition. */
    bool runUntil (const std::function<bool()>& condition, int maximumMs = 20000)
    {
        return timers.runUntil (condition, maximumMs);
    }

    bool configured()
    {
        return connection != nullptr && connection->isConfigured() && connection->getLoader() != nullptr
               && connection->getLoader()->isIdle();
    }

    juce::ValueTree ringNode() const { return connection->getRingNode(); }
    juce::ValueTree ringBank() const { return ringNode().getChildWithName (ID::PRESET_BANK); }

    /** The connection opened and configured, with the ring's bank loaded into the tree. */
    void openConfigured()
    {
        sight();
        open();
        ASSERT_TRUE (runUntil ([this] { return configured(); }));
        settle (600); // the settings write-back goes out
    }

    ManualTimers timers;
    SimulatedBleBackend* backend = nullptr;
    SimulatedRing* ring = nullptr;
    std::unique_ptr<BleAdapter> adapter;
    juce::ValueTree root { ID::TESSEL };
    RootRecorder recorder;
    RecordingMidiPorts ports;
    std::unique_ptr<PotentialZerra> connection;
    std::vector<Zerra::MotionPairs> motions;
    int gaveUp = 0;
};

/** The ids of the messages the ring took, as text ("03 05 72 ..."). */
inline std::string idsText (const std::vector<std::uint8_t>& ids)
{
    std::string text;
    for (auto id : ids)
        text += (text.empty() ? "" : " ") + juce::String::toHexString ((int) id).paddedLeft ('0', 2).toUpperCase().toStdString();
    return text;
}
} // namespace tessel::test
