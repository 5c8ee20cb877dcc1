#include "processor/MidiLearn.h"
#include "vocabulary/Identifiers.h"

#include "GraphFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

using namespace tessel::test;

namespace
{
constexpr auto learnDevice = "Learn Out";

struct LearnFixture
{
    LearnFixture()
    {
        preset.setProperty (ID::id, "p", nullptr);
        mapping.setProperty (ID::id, "m", nullptr);
        preset.appendChild (mapping, nullptr);
        learn.setLearnDeviceName (learnDevice);
    }

    void send (const juce::MidiMessage& message, const juce::String& device = learnDevice)
    {
        learn.handleIncomingMidiMessage (device, message);
        learn.handlePendingLearnMessages();
    }

    int queued()
    {
        auto count = 0;
        thru.drain ([&] (const auto*, int) { ++count; });
        return count;
    }

    juce::ValueTree preset { ID::PRESET };
    juce::ValueTree mapping { ID::MAPPING };
    MidiThruQueue thru;
    MidiLearn learn { thru, [this] { return preset; } };
};
} // namespace

TEST (MidiLearn, PresetLearnsBankSelectAndProgramAndLeavesLearnModeWithTheProgram)
{
    LearnFixture f;
    f.preset.setProperty (ID::midi_learn, true, nullptr);

    f.send (juce::MidiMessage::controllerEvent (3, 0, 2));
    f.send (juce::MidiMessage::controllerEvent (3, 32, 5));
    EXPECT_TRUE (f.preset.hasProperty (ID::midi_learn)) << "bank select does not end learning";
    f.send (juce::MidiMessage::programChange (3, 10));

    EXPECT_EQ (static_cast<int> (f.preset[ID::midi_bank_msb]), 2);
    EXPECT_EQ (static_cast<int> (f.preset[ID::midi_bank_lsb]), 5);
    EXPECT_EQ (static_cast<int> (f.preset[ID::midi_program]), 10);
    EXPECT_FALSE (f.preset.hasProperty (ID::midi_learn));
    EXPECT_FALSE (f.preset.hasProperty (ID::midi_channel));
    EXPECT_EQ (f.queued(), 0) << "the learn device's messages are never passed through";
}

TEST (MidiLearn, FunctionLearnsItsExtraMidiMessage)
{
    struct Case
    {
        const char* name;
        bool presetLearns;
        std::vector<juce::MidiMessage> messages;
        const char* auxMidi; // null: nothing learned, the function stays in learn mode
    };

    const Case cases[] = {
        { "note then controller",
          false,
          { juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), juce::MidiMessage::controllerEvent (3, 74, 100) },
          "b2 4a 64" },
        { "pitch bend keeps both data bytes", false, { juce::MidiMessage::pitchWheel (1, 0x2345) }, "e0 45 46" },
        { "bank select goes to the learning preset", true, { juce::MidiMessage::controllerEvent (1, 0, 9) }, nullptr },
        { "any other controller reaches the function",
          true,
          { juce::MidiMessage::controllerEvent (1, 7, 9) },
          "b0 07 09" },
        { "a program change is dropped", false, { juce::MidiMessage::programChange (1, 4) }, nullptr },
    };

    for (const auto& c : cases)
    {
        LearnFixture f;
        f.mapping.setProperty (ID::midi_learn, true, nullptr);
        if (c.presetLearns)
            f.preset.setProperty (ID::midi_learn, true, nullptr);

        for (const auto& message : c.messages)
            f.send (message);

        if (c.auxMidi != nullptr)
        {
            EXPECT_EQ (f.mapping[ID::aux_midi].toString(), c.auxMidi) << c.name;
            EXPECT_FALSE (f.mapping.hasProperty (ID::midi_learn)) << c.name;
        }
        else
        {
            EXPECT_FALSE (f.mapping.hasProperty (ID::aux_midi)) << c.name;
            EXPECT_TRUE (f.mapping.hasProperty (ID::midi_learn)) << c.name;
        }
    }
}

TEST (MidiLearn, OtherInputsPassThroughAndReachTheOutput)
{
    HostFixture host;
    host.addPreset ("0.25");
    host.prepare();
    host.render();

    MidiLearn learn { host.graph.getThruQueue(), [&] { return host.getCurrentPreset(); } };
    learn.setLearnDeviceName (learnDevice);

    learn.handleIncomingMidiMessage ("Keyboard", juce::MidiMessage::noteOn (2, 61, (juce::uint8) 99));
    learn.handleIncomingMidiMessage (learnDevice, juce::MidiMessage::noteOn (2, 62, (juce::uint8) 99));
    learn.setLearnDeviceName ({}); // no MIDI output open: everything passes through
    learn.handleIncomingMidiMessage (learnDevice, juce::MidiMessage::controllerEvent (1, 74, 1));

    juce::MidiBuffer midi;
    host.render (midi);

    std::vector<juce::MidiMessage> out;
    for (const auto metadata : midi)
        out.push_back (metadata.getMessage());

    ASSERT_EQ (out.size(), 2u);
    EXPECT_EQ (out[0].getNoteNumber(), 61);
    EXPECT_EQ (out[1].getControllerNumber(), 74);
}

TEST (MidiLearn, InputAudioAndMessageThreadsRunAtTheSameTime)
{
    // The MIDI input thread sorts while the audio thread drains the pass-through queue and the
    // message thread learns: every passed message arrives once and in order or is counted as dropped,
    // and the preset learns the last bank select.
    LearnFixture f;
    f.preset.setProperty (ID::midi_learn, true, nullptr);
    constexpr int sent = 12000, learnEvery = 100; // fewer learn messages than the learn queue holds
    std::atomic<bool> inputDone { false }, audioDone { false };

    std::thread input (
        [&]
        {
            for (int i = 0; i < sent; ++i)
            {
                if (i % learnEvery == 0)
                    f.learn.handleIncomingMidiMessage (learnDevice, juce::MidiMessage::controllerEvent (1, 0, (i / learnEvery) % 128));
                else // the message's index in its controller number and value
                    f.learn.handleIncomingMidiMessage ("Keyboard", juce::MidiMessage::controllerEvent (1, i / 128, i % 128));
            }
            inputDone = true;
        });

    std::vector<int> passed;
    passed.reserve ((size_t) sent);
    std::thread audio (
        [&]
        {
            const auto drain = [&]
            { f.thru.drain ([&] (const juce::uint8* data, int size) { passed.push_back (size == 3 ? data[1] * 128 + data[2] : -1); }); };
            while (! inputDone)
                drain();
            drain();
            audioDone = true;
        });

    while (! audioDone)
        f.learn.handlePendingLearnMessages();
    input.join();
    audio.join();
    f.learn.handlePendingLearnMessages();

    EXPECT_TRUE (std::is_sorted (passed.begin(), passed.end()));
    EXPECT_EQ (std::adjacent_find (passed.begin(), passed.end()), passed.end()) << "no message twice";
    EXPECT_GE (passed.front(), 1);
    EXPECT_EQ ((int) passed.size() + f.thru.takeDroppedCount(), sent - sent / learnEvery);
    EXPECT_EQ ((int) f.preset[ID::midi_bank_msb], (sent / learnEvery - 1) % 128);
}

TEST (MidiThruQueue, KeepsLongMessagesWholeAndDropsWhatDoesNotFit)
{
    MidiThruQueue queue;
    std::vector<juce::uint8> sysex (MidiThruQueue::capacityBytes / 2, 0x11);
    const auto big = juce::MidiMessage::createSysExMessage (sysex.data(), (int) sysex.size());

    EXPECT_TRUE (queue.push (big));
    EXPECT_FALSE (queue.push (big));
    EXPECT_TRUE (queue.push (juce::MidiMessage::noteOn (1, 1, (juce::uint8) 1)));
    EXPECT_EQ (queue.takeDroppedCount(), 1);

    std::vector<int> sizes;
    queue.drain (
        [&] (const juce::uint8* data, int size)
        {
            sizes.push_back (size);
            EXPECT_TRUE (size == 3 || data[size / 2] == 0x11);
        });
    EXPECT_EQ (sizes, (std::vector<int> { big.getRawDataSize(), 3 }));

    // After wrapping round the end of the ring, records still come out whole.
    for (int round = 0; round < 3; ++round)
    {
        EXPECT_TRUE (queue.push (big));
        queue.drain (
            [&] (const juce::uint8* data, int size)
            {
                EXPECT_EQ (size, big.getRawDataSize());
                EXPECT_EQ (data[size - 1], 0xf7);
            });
    }
}
