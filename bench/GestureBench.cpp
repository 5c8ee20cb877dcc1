// One ring motion message from its notification bytes to the hosted plug-in's parameters: the frame
// taken out of 20-byte notifications, the message dispatched, eight functions looked up in the current
// preset, their curves evaluated, the parameters set and the display values written. The budget is
// the ring's connection interval (7.5 ms at the shortest); the goal is 5 us and no allocation.

#include "AllocationCounter.h"
#include "SlotAcknowledgement.h"

#include "common/zerra/FramePacking.h"
#include "common/zerra/FrameReceiver.h"
#include "devicelink/MessageDispatch.h"
#include "processor/TesselAudioProcessor.h"
#include "vocabulary/Identifiers.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
/** A processor whose one preset hosts the built-in synthesizer with eight functions on eight of its
    parameters: tilt, pan and roll with line, cubic and quadratic curves, a vibrato and a tap. */
struct GestureBenchProcessor
{
    GestureBenchProcessor()
    {
        setenv ("XDG_CONFIG_HOME", folder.getChildFile ("config").getFullPathName().toRawUTF8(), 1);
        setenv ("XDG_STATE_HOME", folder.getChildFile ("state").getFullPathName().toRawUTF8(), 1);
        setenv ("TESSEL_SIMULATED_RINGS", "0", 1);
        processor = std::make_unique<TesselAudioProcessor>();

        juce::ValueTree bank (ID::PRESET_BANK);
        juce::ValueTree preset (ID::PRESET);
        preset.setProperty (ID::id, "bench", nullptr);
        juce::ValueTree plugin (ID::PLUGIN);
        plugin.setProperty (ID::id, "Internal-Velora-77d77619-9882d241", nullptr);
        plugin.setProperty (ID::name, "Velora", nullptr);
        preset.appendChild (plugin, nullptr);

        const int types[] { 16, 17, 18, 16, 17, 18, 19, 20 };
        const char* points[] { "0|0|0.5|0.5|0.5|0.5|1|1", "0.1|0|0.3|0.8|0.6|0.2|0.9|1", "0|0|0|0|0|0|1|1" };

        for (int i = 0; i < 8; ++i)
        {
            juce::ValueTree mapping (ID::MAPPING);
            mapping.setProperty (ID::id, juce::Uuid().toString(), nullptr);
            mapping.setProperty (ID::type, types[i], nullptr);
            mapping.setProperty (ID::points, points[i % 3], nullptr);
            mapping.setProperty (ID::curve_type, 1 + i % 3, nullptr);
            mapping.setProperty (ID::parameter_id, 5 + i, nullptr);
            preset.appendChild (mapping, nullptr);
        }

        bank.appendChild (preset, nullptr);
        processor->state.removeChild (processor->state.getChildWithName (ID::PRESET_BANK), nullptr);
        processor->state.addChild (bank, 0, nullptr);
        processor->prepareToPlay (48000.0, 256);

        for (int turns = 0; turns < 100000 && processor->findNode (preset) == nullptr; ++turns)
            if (! juce::dispatchNextMessageOnSystemQueue (true))
                juce::Thread::sleep (1);

        // The preset switch held motion back until slots are acknowledged.
        tessel::test::acknowledgeSlotsOfAnyRing (processor->state);

        while (juce::dispatchNextMessageOnSystemQueue (true))
        {
        }

        ready = processor->findNode (preset) != nullptr && ! processor->areSlotsBusy();
    }

    juce::ScopedJuceInitialiser_GUI juce;
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("tessel-gesture-bench");
    std::unique_ptr<TesselAudioProcessor> processor;
    bool ready = false;
};

/** The notifications of one motion message (eight pairs with the ids 16..23), framed as the ring
    frames it and cut into 20-byte notifications. */
std::vector<std::vector<std::byte>> motionNotifications (float phase)
{
    std::vector<std::byte> message (4 + 64);
    message[0] = std::byte { 0x01 };
    message[1] = std::byte { 0x78 };
    message[2] = std::byte { 64 };

    for (int i = 0; i < 8; ++i)
    {
        message[(size_t) (4 + i * 8)] = std::byte (16 + i);
        const auto value = std::fmod (phase + 0.11f * (float) i, 1.0f);
        std::memcpy (message.data() + 4 + i * 8 + 4, &value, sizeof (value));
    }

    const auto groups = Zerra::Frame::groupCount (message.size());
    std::vector<std::byte> frame { Zerra::Frame::start };
    frame.insert (frame.end(), std::begin (Zerra::Frame::manufacturer), std::end (Zerra::Frame::manufacturer));
    frame.resize (frame.size() + groups);
    Zerra::Frame::pack (message, frame.data() + 4);
    frame.push_back (Zerra::Frame::end);

    std::vector<std::vector<std::byte>> notifications;
    for (std::size_t at = 0; at < frame.size(); at += 20)
        notifications.emplace_back (frame.begin() + (std::ptrdiff_t) at,
                                    frame.begin() + (std::ptrdiff_t) std::min (frame.size(), at + 20));
    return notifications;
}

void MotionMessageToPluginParameters (benchmark::State& state)
{
    static GestureBenchProcessor bench;

    if (! bench.ready)
    {
        state.SkipWithError ("the synthesizer was not made");
        return;
    }

    auto& processor = *bench.processor;
    Zerra::MessageDispatch dispatch (processor.state, juce::ValueTree (ID::ZERRA),
                                     { [&processor] (const Zerra::MotionPairs& pairs) { processor.handleTesselPayload (pairs); } },
                                     [] (const fsm::events::response&) {});
    Zerra::DeferredLog log;
    Zerra::FrameReceiver receiver (log, [&dispatch] (gsl::span<const std::byte> bytes) { dispatch.handleIncomingPacket (bytes); });

    // Different values every message, so every display value changes and its listeners run.
    std::vector<std::vector<std::vector<std::byte>>> messages;
    for (int i = 0; i < 64; ++i)
        messages.push_back (motionNotifications ((float) i / 64.0f));

    // The first round records the display value's identifier once; from then on the path is steady.
    for (const auto& notifications : messages)
        for (const auto& n : notifications)
            receiver.receive (n);

    std::size_t handled = 0;
    const auto allocationsBefore = tessel::test::allocationCount();

    for (auto _ : state)
    {
        for (const auto& n : messages[handled % messages.size()])
            receiver.receive (n);

        ++handled;
    }

    const auto allocations = tessel::test::allocationCount() - allocationsBefore;
    state.counters["allocs_per_message"] = handled > 0 ? (double) allocations / (double) handled : 0.0;
    state.SetItemsProcessed ((int64_t) handled);
}
} // namespace

BENCHMARK (MotionMessageToPluginParameters);
