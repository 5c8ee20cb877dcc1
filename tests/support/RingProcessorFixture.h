#pragma once

#include "ManualTimers.h"
#include "MessagePump.h"
#include "ProcessorFixture.h"
#include "SlotAcknowledgement.h"

#include "bluetooth/SimulatedBleBackend.h"
#include "bluetooth/SimulatedRing.h"
#include "processor/KeyPresser.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>
#include <vector>

namespace tessel::test
{
/** Records the key presses that ring gestures make, in order. */
struct RecordingKeys final : KeyPresser
{
    struct Press
    {
        juce::String key;
        bool down;

        friend bool operator== (const Press& a, const Press& b) { return a.key == b.key && a.down == b.down; }
    };

    explicit RecordingKeys (std::vector<Press>& log) : presses (log) {}

    void simulateKeyPress (const juce::KeyPress& key, bool keyDown) override
    {
        presses.push_back ({ key.getTextDescription(), keyDown });
    }

    std::vector<Press>& presses;
};

inline void PrintTo (const RecordingKeys::Press& press, std::ostream* os)
{
    *os << press.key << (press.down ? " down" : " up");
}

/** The processor over a simulated Bluetooth stack that the test holds (rings are added with addRing
    before the processor is made, or later), its key presses recorded. */
class RingRegistryTest : public ProcessorTest
{
protected:
    void SetUp() override
    {
        ProcessorTest::SetUp();
        processor.reset();
        runPendingMessages();
        remakeProcessor();
    }

    /** A new processor over a new simulated stack with the given number of rings, its link's timers
        on the given clock. */
    void remakeProcessor (int rings = 0, TimerSource& linkTimers = TimerSource::messageThread())
    {
        processor.reset();
        runPendingMessages();
        auto made = std::make_unique<SimulatedBleBackend> (linkTimers);
        backend = made.get();
        for (int n = 1; n <= rings; ++n)
            backend->add (std::make_unique<SimulatedRing> (n));
        processor = std::make_unique<TesselAudioProcessor> (std::move (made));
        auto presenter = std::make_unique<RecordingAlerts>();
        alerts = presenter.get();
        processor->setAlertPresenter (std::move (presenter));
        processor->setKeyPresser (std::make_unique<RecordingKeys> (presses));
        runPendingMessages();
    }

    juce::ValueTree remembered() const { return processor->state.getChildWithName (ID::BLUETOOTH_DEVICES); }
    juce::ValueTree devices() const { return processor->state.getChildWithName (ID::DEVICES); }
    juce::ValueTree available() const { return processor->state.getChildWithName (ID::AVAILABLE_DEVICES); }

    /** Lets motion through after a preset switch while no ring sits in a slot. */
    void clearSlotsBusy()
    {
        acknowledgeSlotsOfAnyRing (processor->state);
        ASSERT_FALSE (processor->areSlotsBusy());
    }

    SimulatedBleBackend* backend = nullptr;
    std::vector<RecordingKeys::Press> presses;
};

/** The ring processor with a bank of three presets that host the built-in synthesizer, prepared to
    play. Functions are added with addMapping; parameter 5 onwards of the synthesizer are plain 0..1
    parameters in steps of 0.01. */
class RingProcessorTest : public RingRegistryTest
{
protected:
    void SetUp() override
    {
        RingRegistryTest::SetUp();
        installSynthesizerBank();
    }

    void installSynthesizerBank()
    {
        juce::ValueTree ownBank (ID::PRESET_BANK);
        for (int i = 0; i < 3; ++i)
        {
            juce::ValueTree preset (ID::PRESET);
            preset.setProperty (ID::id, "preset" + juce::String (i), nullptr);
            juce::ValueTree plugin (ID::PLUGIN);
            plugin.setProperty (ID::id, "Internal-Velora-77d77619-9882d241", nullptr);
            plugin.setProperty (ID::name, "Velora", nullptr);
            preset.appendChild (plugin, nullptr);
            ownBank.appendChild (preset, nullptr);
        }

        processor->state.removeChild (bank(), nullptr);
        processor->state.addChild (ownBank, 0, nullptr);
        processor->prepareToPlay (48000.0, 256);
        ASSERT_TRUE (pumpUntil ([this] { return processor->findNode (preset()) != nullptr; }));
        runPendingMessages();
        clearSlotsBusy();
    }

    juce::ValueTree preset() const { return bank().getChild (0); }

    juce::ValueTree addMapping (int type, std::initializer_list<std::pair<juce::Identifier, juce::var>> properties,
                                juce::ValueTree parent = {})
    {
        if (! parent.isValid())
            parent = preset();

        juce::ValueTree mapping (ID::MAPPING);
        mapping.setProperty (ID::id, juce::Uuid().toString(), nullptr);
        mapping.setProperty (ID::type, type, nullptr);

        for (const auto& [name, value] : properties)
            mapping.setProperty (name, value, nullptr);

        parent.appendChild (mapping, nullptr);
        return mapping;
    }

    float parameterOf (const juce::ValueTree& mapping) const
    {
        auto* parameter = processor->getPluginParam (mapping);
        return parameter != nullptr ? parameter->getValue() : -1.0f;
    }

    void setParameter (const juce::ValueTree& mapping, float value) const
    {
        if (auto* parameter = processor->getPluginParam (mapping))
            parameter->setValue (value);
    }

    void motion (std::initializer_list<Zerra::SimplePair> pairs) const
    {
        Zerra::MotionPairs payload;
        for (const auto& pair : pairs)
            payload.push_back (pair);
        processor->handleTesselPayload (payload);
    }
};

/** The ring processor over a simulated stack of two rings with real timers and ring connections, the
    synthesizer bank installed and both rings remembered; connect puts a ring into a slot. */
class RingEndToEndTest : public RingProcessorTest
{
protected:
    void SetUp() override
    {
        RingProcessorTest::SetUp();
        remakeProcessor (2);
        installSynthesizerBank();
        ASSERT_TRUE (pumpUntil ([this] { return remembered().getNumChildren() == 2; }));
    }

    /** What SetUp does, but with the ring link's timers on a clock that the test moves (for a SetUp
        of its own to call in place of this class's). */
    void setUpOnClock (ManualTimers& linkTimers)
    {
        RingProcessorTest::SetUp();
        remakeProcessor (2, linkTimers);
        installSynthesizerBank();
        ASSERT_TRUE (linkTimers.runUntil ([this] { return remembered().getNumChildren() == 2; }));
    }

    /** The simulated ring with the given number; throws (failing the test) for a number the stack lacks. */
    SimulatedRing& ring (int number) const
    {
        const auto address = "5a455252-4100-4000-8000-" + juce::String::toHexString (number).paddedLeft ('0', 12);
        auto* peripheral = backend->find (address);

        if (peripheral == nullptr)
            throw std::out_of_range ("no simulated ring " + std::to_string (number));

        return dynamic_cast<SimulatedRing&> (*peripheral);
    }

    juce::ValueTree entryOf (int number) const
    {
        return remembered().getChildWithProperty (ID::address, ring (number).getAddress());
    }

    /** Marks the ring for automatic connection and waits until it sits in a ring slot, configured, its
        first slots acknowledged. */
    juce::ValueTree connect (int number)
    {
        entryOf (number).setProperty (ID::autoconnect, true, nullptr);
        const auto address = ring (number).getAddress();
        EXPECT_TRUE (pumpUntil ([&] { return devices().getChildWithProperty (ID::address, address).isValid(); }, 10000));
        EXPECT_TRUE (pumpUntil ([&] { return ! ring (number).lastSlotPush.empty() && ! processor->areSlotsBusy(); }, 10000));
        return devices().getChildWithProperty (ID::address, address);
    }

    /** Waits for the slot push that follows an edit to be acknowledged. */
    void waitForSlots (int number, std::size_t pushesBefore)
    {
        EXPECT_TRUE (pumpUntil ([&] { return countPushes (number) > pushesBefore && ! processor->areSlotsBusy(); }, 5000));
    }

    std::size_t countPushes (int number) const
    {
        const auto& ids = ring (number).receivedIds;
        return (std::size_t) std::count (ids.begin(), ids.end(), std::uint8_t { 0x65 });
    }

    void send (int number, std::initializer_list<Zerra::SimplePair> pairs)
    {
        std::array<Zerra::SimplePair, 8> all {};
        std::copy (pairs.begin(), pairs.end(), all.begin());
        ring (number).sendMotion (all);
    }
};
} // namespace tessel::test
