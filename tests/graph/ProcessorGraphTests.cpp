#include "processor/ProcessorMessages.h"

#include "ProcessorFixture.h"
#include "GraphFixture.h"

#include <thread>

using namespace tessel::test;

namespace
{
/** The processor with a bank of fixture presets ("0.25", "0.5") in place of the default bank. */
class ProcessorGraphTest : public ProcessorTest
{
protected:
    void SetUp() override
    {
        ProcessorTest::SetUp();
        processor->formatManager.addFormat (new FixtureFormat());

        for (const auto* name : { "0.25", "0.5", "fail" })
            processor->knownPluginList.addType (FixtureFormat::describe (name));

        juce::ValueTree fixtureBank (ID::PRESET_BANK);
        for (const auto* name : { "0.25", "0.5" })
        {
            juce::ValueTree preset (ID::PRESET);
            preset.setProperty (ID::id, juce::String ("preset") + name, nullptr);
            juce::ValueTree plugin (ID::PLUGIN);
            plugin.setProperty (ID::id, FixtureFormat::describe (name).createIdentifierString(), nullptr);
            plugin.setProperty (ID::name, name, nullptr);
            preset.appendChild (plugin, nullptr);
            fixtureBank.appendChild (preset, nullptr);
        }

        processor->state.removeChild (bank(), nullptr);
        processor->state.addChild (fixtureBank, 0, nullptr);
        processor->prepareToPlay (48000.0, blockSize);
    }

    juce::AudioBuffer<float> process (juce::MidiBuffer& midi)
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        buffer.clear();
        processor->processBlock (buffer, midi);
        return buffer;
    }

    juce::AudioBuffer<float> process (juce::MidiBuffer&& midi = {}) { return process (midi); }

    static constexpr int blockSize = 256;
};
} // namespace

TEST_F (ProcessorGraphTest, PresetSwitchSilencesHeldNotesAndOnlyTheCurrentPresetSounds)
{
    EXPECT_EQ (processor->pluginGraph.getGraph().getNumNodes(), 5);
    process(); // the patch after the bank's plug-ins were made
    EXPECT_NEAR (peak (process (noteOn()), 0), 0.25f, 1.0e-6f);

    bank().setProperty (ID::selected_id, idAt (1), nullptr);
    EXPECT_TRUE (processor->isPatchPending());
    process();
    EXPECT_EQ (peak (process(), 0), 0.0f) << "the held note was silenced";
    EXPECT_NEAR (peak (process (noteOn()), 1), 0.5f, 1.0e-6f) << "only the second preset sounds";

    ASSERT_TRUE (
        pumpUntil ([&] { return logText().contains ("Preset patched successfully: <PRESET id=\"preset0.5\""); }));
    EXPECT_TRUE (logText().contains ("Sample rate updated: 48000, samples per block: 256"));
}

TEST_F (ProcessorGraphTest, MidiFromOtherInputsPassesThroughAndTheLearnDeviceTeaches)
{
    process();
    processor->midiLearn.setLearnDeviceName ("Learn Out");
    processor->handleIncomingMidiMessage (nullptr, juce::MidiMessage::controllerEvent (1, 7, 100));
    juce::MidiBuffer midi;
    process (midi);
    ASSERT_EQ (midi.getNumEvents(), 1);
    EXPECT_EQ ((*midi.begin()).getMessage().getControllerNumber(), 7);

    auto current = processor->getCurrentPreset();
    current.setProperty (ID::midi_learn, true, nullptr);
    processor->midiLearn.handleIncomingMidiMessage ("Learn Out", juce::MidiMessage::programChange (1, 12));
    ASSERT_TRUE (pumpUntil ([&] { return current.hasProperty (ID::midi_program); }));
    EXPECT_EQ (static_cast<int> (current[ID::midi_program]), 12);
}

TEST_F (ProcessorGraphTest, ChosenPluginReplacesTheOldOneOnceMadeAndStateIsSaved)
{
    const auto preset = processor->getCurrentPreset();
    const auto types = processor->knownPluginList.getTypes();
    auto idOf = [&] (const juce::String& name)
    {
        for (int i = 0; i < types.size(); ++i)
            if (types.getReference (i).name == name)
                return PluginHost::firstPluginMenuItemId + i;
        return 0;
    };

    processor->postMessage (new AddPluginMessage (idOf ("fail")));
    ASSERT_TRUE (pumpUntil ([&] { return ! alerts->warnings.empty(); }));
    EXPECT_EQ (alerts->warnings.front().title, "Couldn't create filter");
    EXPECT_EQ (preset.getChildWithName (ID::PLUGIN)[ID::name].toString(), "0.25") << "the old plug-in stays";

    processor->postMessage (new AddPluginMessage (idOf ("0.5")));
    ASSERT_TRUE (pumpUntil ([&] { return preset.getChildWithName (ID::PLUGIN)[ID::name] == "0.5"; }));
    EXPECT_EQ (processor->pluginGraph.getGraph().getNumNodes(), 5) << "the old node left with its PLUGIN";

    juce::MemoryBlock saved;
    processor->getStateInformation (saved);
    EXPECT_TRUE (preset.getChildWithName (ID::PLUGIN).hasProperty (ID::state));
}

// A device that stops by itself (a JACK server that went away) has the player release the processor on
// a thread of the device's own. What the release does to the tree and the graph is done on the message
// thread; a preparation that comes before the message thread gets there withdraws it, so the graph the
// preparation readied keeps playing.
TEST_F (ProcessorGraphTest, AReleaseOnADeviceThreadIsMadeOnTheMessageThreadUnlessAPreparationCameFirst)
{
    process();
    const auto node = processor->findNode (processor->getCurrentPreset());
    ASSERT_NE (node, nullptr);
    auto* plugin = dynamic_cast<FixturePlugin*> (node->getProcessor());
    ASSERT_NE (plugin, nullptr);
    const auto storedState = [this] { return processor->getCurrentPreset().getChildWithName (ID::PLUGIN)[ID::state].toString(); };
    const auto releaseOnADeviceThread = [this] { std::thread ([this] { processor->releaseResources(); }).join(); };

    plugin->first->setValue (0.75f);
    const auto before = storedState();
    releaseOnADeviceThread();
    EXPECT_EQ (storedState(), before) << "nothing is written off the message thread";
    runPendingMessages();
    EXPECT_NE (storedState(), before) << "the plug-in's state is kept in its preset";

    plugin->first->setValue (0.5f);
    const auto kept = storedState();
    releaseOnADeviceThread();
    processor->prepareToPlay (48000.0, blockSize);
    runPendingMessages();
    EXPECT_EQ (storedState(), kept) << "the release was withdrawn";
    process();
    EXPECT_NEAR (peak (process (noteOn()), 0), 0.25f, 1.0e-6f) << "the prepared graph plays";
}
