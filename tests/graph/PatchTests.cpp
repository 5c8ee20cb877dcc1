#include "GraphFixture.h"

#include <gtest/gtest.h>

#include <thread>

using namespace tessel::test;

namespace
{
constexpr float tolerance = 1.0e-6f;
}

TEST (PluginGraphPatch, PresetSwitchSilencesHeldNotesAndOnlyTheCurrentPresetSounds)
{
    HostFixture f;
    const auto first = f.addPreset ("0.25");
    const auto second = f.addPreset ("0.5");
    f.addPreset ("0.125");
    f.prepare();
    ASSERT_EQ (f.graph.getGraph().getNumNodes(), 6);

    f.render(); // the first callback patches for the first preset
    EXPECT_NEAR (peak (f.render (noteOn()), 0), 0.25f, tolerance);
    EXPECT_NEAR (peak (f.render(), 1), 0.25f, tolerance) << "the note is held";

    f.select (second);
    f.host.requestPatch();
    juce::MidiBuffer patchMidi;
    patchMidi.addEvent (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 90), 0);
    f.render (patchMidi);

    // The patch block sends exactly the 16 All Notes Off, whatever came in, to the plug-in still playing.
    const auto& heard = f.pluginOf (first)->lastMidi;
    ASSERT_EQ (heard.getNumEvents(), 16);
    auto channel = 1;
    for (const auto metadata : heard)
    {
        const auto* data = metadata.data;
        EXPECT_EQ (metadata.samplePosition, 0);
        EXPECT_EQ (data[0], 0xb0 + channel - 1);
        EXPECT_EQ (data[1], 0x7b);
        EXPECT_EQ (data[2], 0x00);
        ++channel;
    }

    EXPECT_NEAR (peak (f.render(), 0), 0.0f, tolerance) << "the held note is silenced";
    EXPECT_NEAR (peak (f.render (noteOn()), 0), 0.5f, tolerance) << "only the second preset's plug-in sounds";
    EXPECT_EQ (f.pluginOf (first)->heldNotes, 0);
}

TEST (PluginGraphPatch, OnlyTheCurrentNodeAndTheIoNodesStayUnbypassed)
{
    HostFixture f;
    const auto first = f.addPreset ("0.25");
    const auto second = f.addPreset ("0.5");
    f.prepare();
    f.select (second);
    f.host.requestPatch();
    f.render();

    for (auto* node : f.graph.getGraph().getNodes())
        EXPECT_EQ (node->isBypassed(), node->nodeID == f.host.findNode (first)->nodeID) << node->nodeID.uid;

    EXPECT_TRUE (f.pluginOf (first)->bypass->getValue() >= 0.5f);
    EXPECT_FALSE (f.pluginOf (second)->bypass->getValue() >= 0.5f);
    EXPECT_GE (f.pluginOf (first)->resets.load(), 1) << "the graph is reset on a patch";
    EXPECT_TRUE (f.logText().contains ("Preset patched successfully: <PRESET id=\"p1\""));
    EXPECT_FALSE (f.graph.isPatchPending());
}

TEST (PluginGraphPatch, PresetWithoutNodeLeavesEveryPluginBypassed)
{
    struct Case
    {
        const char* name;
        std::function<void (HostFixture&)> makeCurrent;
        bool logsError;
    };

    const Case cases[] = {
        { "preset without plug-in", [] (HostFixture& f) { f.select (f.addPreset()); }, false },
        { "selection naming no preset",
          [] (HostFixture& f) { f.bank.setProperty (ID::selected_id, "nothing", nullptr); }, false },
        { "plug-in of an unknown type", [] (HostFixture& f) { f.select (f.addPreset ("unknown")); }, true },
    };

    for (const auto& c : cases)
    {
        HostFixture f;
        f.addPreset ("0.25");
        f.prepare();
        f.render();
        c.makeCurrent (f);
        f.host.requestPatch();
        EXPECT_NEAR (peak (f.render (noteOn()), 0), 0.0f, tolerance) << c.name;

        for (auto* node : f.graph.getGraph().getNodes())
            EXPECT_EQ (node->isBypassed(), ! f.graph.isIoNode (node->nodeID)) << c.name;

        EXPECT_EQ (f.logText().contains ("Error patching node for preset: "), c.logsError) << c.name;
    }
}

TEST (PluginGraphPatch, BypassedPluginsGiveSilenceAndAMonoPluginIsHeardOnBothSides)
{
    HostFixture f;
    f.addPreset ("0.25:effect");
    f.addPreset ("0.25:effect");
    f.addPreset ("0.25:effect");
    f.prepare();
    f.render();

    // The input is heard once, through the current preset's plug-in, not once per preset.
    const auto out = f.render (0.5f);
    EXPECT_NEAR (peak (out, 0), 0.5f, tolerance);
    EXPECT_NEAR (peak (out, 1), 0.5f, tolerance);
    EXPECT_EQ (f.pluginOf (f.bank.getChild (0))->blocks, 1);
    EXPECT_EQ (f.pluginOf (f.bank.getChild (1))->blocks, 0) << "a bypassed plug-in is not called at all";

    f.select (f.addPreset ("0.5:mono"));
    f.host.addPluginAndPatch (FixtureFormat::describe ("0.5:mono"), f.getCurrentPreset());
    ASSERT_TRUE (pumpUntil ([&] { return f.pluginOf (f.getCurrentPreset()) != nullptr; }));
    f.render();
    const auto mono = f.render (noteOn());
    EXPECT_NEAR (peak (mono, 0), 0.5f, tolerance);
    EXPECT_NEAR (peak (mono, 1), 0.5f, tolerance);
}

TEST (PluginGraphPatch, PassThroughMessagesComeOutInOrdinaryBlocksOnly)
{
    HostFixture f;
    f.addPreset ("0.25");
    f.prepare();

    for (int controller = 1; controller <= 3; ++controller)
        f.graph.getThruQueue().push (juce::MidiMessage::controllerEvent (1, controller, 64));

    juce::MidiBuffer patchBlock;
    f.render (patchBlock);
    EXPECT_FALSE (f.graph.getThruQueue().isEmpty()) << "a patch block leaves the queue alone";

    juce::MidiBuffer ordinary;
    ordinary.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 3);
    f.render (ordinary);

    auto expected = 1;
    for (const auto metadata : ordinary)
    {
        EXPECT_EQ (metadata.samplePosition, -1);
        EXPECT_EQ (metadata.getMessage().getControllerNumber(), expected++);
    }
    EXPECT_EQ (expected, 4) << "the graph's own MIDI is not passed on, the queue's three messages are";
    EXPECT_TRUE (f.graph.getThruQueue().isEmpty());
}

TEST (PluginGraphPatch, PrepareCreatesTheIoNodesOnceAndRequestsBeforeItWaitForThem)
{
    HostFixture f;
    auto preset = f.addPreset();
    f.host.addPluginAndPatch (FixtureFormat::describe ("0.5"), preset);
    runPendingMessages();

    // Nothing can be wired yet; the choice is kept in the tree and instantiated by the first prepare.
    EXPECT_EQ (f.graph.getGraph().getNumNodes(), 0);
    EXPECT_EQ (preset.getChildWithName (ID::PLUGIN)[ID::name].toString(), "0.5");

    f.prepare (44100.0, 512);
    const auto ioNodes =
        std::vector { f.graph.getAudioInputNode(), f.graph.getAudioOutputNode(), f.graph.getMidiInputNode() };
    ASSERT_NE (f.pluginOf (preset), nullptr);
    f.render();
    EXPECT_NEAR (peak (f.render (noteOn()), 0), 0.5f, tolerance);

    f.prepare (48000.0, 256);
    EXPECT_EQ (ioNodes,
               (std::vector { f.graph.getAudioInputNode(), f.graph.getAudioOutputNode(), f.graph.getMidiInputNode() }));
    EXPECT_EQ (f.graph.getGraph().getNumNodes(), 4) << "a second addNodes makes no second node";
}

TEST (PluginGraphPatch, NodesComeAndGoWhileTheAudioThreadPatches)
{
    // The audio thread renders and patches without pause while the message thread adds and removes
    // nodes and requests patches: nothing it reads may be deleted under it.
    HostFixture f;
    f.prepare (48000.0, 64);

    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };
    std::thread audio ([&]
                       {
                           juce::AudioBuffer<float> buffer (2, 64);
                           juce::MidiBuffer midi;
                           while (running)
                           {
                               midi.clear();
                               midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
                               buffer.clear();
                               f.graph.process (buffer, midi, 2);
                               ++blocks;
                           }
                       });

    std::vector<PluginGraph::NodeID> nodes;
    for (int round = 0; round < 200; ++round)
    {
        if (auto node = f.graph.addPluginNode (std::make_unique<FixturePlugin> ("0.25", 0.25f, false, false)))
            nodes.push_back (node->nodeID);

        f.graph.requestPatch (nodes[(size_t) round % nodes.size()], "patched");

        if (nodes.size() > 4)
        {
            f.graph.removePluginNode (nodes.front());
            nodes.erase (nodes.begin());
        }

        runPendingMessages();
    }

    running = false;
    audio.join();
    EXPECT_GT (blocks.load(), 0);
    EXPECT_TRUE (f.logText().contains ("patched"));
}
