// A bank whose plug-ins take longer to make than one slice of the message loop is made a slice per
// turn of the loop, so that the window keeps painting and answering meanwhile (a bank of 424
// built-in instruments once froze the window for 65 s).

#include "GraphFixture.h"

#include <gtest/gtest.h>

using namespace tessel::test;

namespace
{
constexpr float tolerance = 1.0e-6f;

/** Presets whose fixture plug-ins each take FixtureFormat::slowCreationMs to make. */
std::vector<juce::ValueTree> addSlowPresets (HostFixture& f, int count)
{
    std::vector<juce::ValueTree> presets;

    for (int i = 0; i < count; ++i)
        presets.push_back (f.addPreset ("0.25:slow"));

    return presets;
}

int presetsWithNodes (const HostFixture& f)
{
    int count = 0;

    for (const auto& preset : f.bank)
        if (f.host.findNode (preset) != nullptr)
            ++count;

    return count;
}

bool loadEnded (const HostFixture& f) { return ! f.host.getLoadProgress().isLoading(); }
} // namespace

TEST (BankLoad, ABankLongerThanASliceIsMadeOverSeveralTurnsWithTheCurrentPresetFirst)
{
    HostFixture f;
    const auto presets = addSlowPresets (f, 12);
    const auto current = presets[7];
    f.select (current);

    f.startPreparing(); // as the audio device's preparation does: the first slice is made at once

    const auto first = f.host.getLoadProgress();
    EXPECT_EQ (first.total, 12);
    EXPECT_GE (first.made, 1);
    EXPECT_LT (first.made, 12) << "180 ms of plug-ins are more than one slice";
    EXPECT_NE (f.host.findNode (current), nullptr) << "the current preset's plug-in comes first";
    EXPECT_EQ (presetsWithNodes (f), first.made);
    EXPECT_EQ (f.host.getPluginWindows().size(), first.made) << "each node comes with its window";

    // The current preset plays while the others are being made.
    f.render();
    EXPECT_NEAR (peak (f.render (noteOn()), 0), 0.25f, tolerance);

    ASSERT_TRUE (pumpUntil ([&] { return loadEnded (f); }));
    EXPECT_EQ (presetsWithNodes (f), 12);
    EXPECT_EQ (f.host.getPluginWindows().size(), 12);
    EXPECT_EQ (f.graph.getGraph().getNumNodes(), 3 + 12);

    // Every step was told: the count goes up to all of them, then the load ends.
    ASSERT_GE (f.progress.size(), 3);
    EXPECT_EQ (f.progress.getFirst(), (BankLoadProgress { 0, 12 }));
    for (int i = 1; i + 1 < f.progress.size(); ++i)
        EXPECT_GT (f.progress[i].made, f.progress[i - 1].made) << i;
    EXPECT_EQ (f.progress[f.progress.size() - 2], (BankLoadProgress { 12, 12 }));
    EXPECT_EQ (f.progress.getLast(), BankLoadProgress {});
}

TEST (BankLoad, TheEndOfTheLoadPatchesAndOpensTheCurrentPresetsWindowOnce)
{
    HostFixture f;
    auto presets = addSlowPresets (f, 8);
    presets[0].setProperty (ID::open_by_default, true, nullptr);
    f.startPreparing();
    ASSERT_TRUE (f.host.getLoadProgress().isLoading());
    EXPECT_TRUE (f.windowEvents.isEmpty()) << "the window opens once the bank is made";

    ASSERT_TRUE (pumpUntil ([&] { return loadEnded (f); }));
    EXPECT_EQ (f.windowEvents, juce::StringArray { "0.25:slow" });

    if (hasDisplay())
    {
        EXPECT_TRUE (f.host.getPluginWindows().getUnchecked (0)->isVisible());
    }
}

TEST (BankLoad, PresetsThatLeaveWhileWaitingAreNotMadeAndASecondStartTakesTheBankAsItIs)
{
    HostFixture f;
    auto presets = addSlowPresets (f, 12);
    f.startPreparing();
    ASSERT_TRUE (f.host.getLoadProgress().isLoading());

    // The last four leave the bank before their turn.
    for (int i = 8; i < 12; ++i)
        f.bank.removeChild (presets[(size_t) i], nullptr);

    ASSERT_TRUE (pumpUntil ([&] { return loadEnded (f); }));
    EXPECT_EQ (presetsWithNodes (f), 8);
    EXPECT_EQ (f.host.getPluginWindows().size(), 8);
    EXPECT_EQ (f.graph.getGraph().getNumNodes(), 3 + 8);

    // Presets that come later are taken by the next start, which counts only what it has to make.
    addSlowPresets (f, 4);
    f.progress.clearQuick();
    f.host.addNodes();
    ASSERT_TRUE (pumpUntil ([&] { return loadEnded (f); }));
    EXPECT_EQ (f.progress.getFirst(), (BankLoadProgress { 0, 4 }));
    EXPECT_EQ (presetsWithNodes (f), 12);
    EXPECT_EQ (f.graph.getGraph().getNumNodes(), 3 + 12) << "no preset gets a second node";
}

TEST (BankLoad, NodesAddedInABatchJoinTheAudioWhenItClosesAtAPatchNamingThemOrOnTheNextTurn)
{
    HostFixture f;
    f.prepare();

    const auto first = f.addPreset ("0.25");
    f.select (first);
    {
        const PluginGraph::Batch batch (f.graph, PluginGraph::Batch::Rebuild::whenClosed);
        f.host.addNodes();
    }
    f.render();
    EXPECT_NEAR (peak (f.render (noteOn()), 0), 0.25f, tolerance) << "rendered once the batch has closed";

    // The end of the load names the new node in a patch, which therefore takes it in at once.
    const auto second = f.addPreset ("0.5");
    f.select (second);
    {
        const PluginGraph::Batch batch (f.graph, PluginGraph::Batch::Rebuild::onNextTurn);
        f.host.addNodes();
    }
    ASSERT_NE (f.pluginOf (second), nullptr);
    f.render();
    EXPECT_NEAR (peak (f.render (noteOn()), 0), 0.5f, tolerance) << "a patch plays the node it names";

    // A node that no patch names waits for the next turn of the loop.
    PluginGraph::Node::Ptr third;
    {
        const PluginGraph::Batch batch (f.graph, PluginGraph::Batch::Rebuild::onNextTurn);
        third = f.graph.addPluginNode (std::make_unique<FixturePlugin> ("third", 0.125f, false, false));
    }
    ASSERT_NE (third, nullptr);
    auto& plugin = dynamic_cast<FixturePlugin&> (*third->getProcessor());
    f.render();
    EXPECT_EQ (plugin.prepares, 0) << "not taken in before the next turn of the loop";
    runPendingMessages();
    EXPECT_GT (plugin.prepares, 0);
}

// A patch waiting for the audio thread while a batch adds a node: the audio thread reset the new node
// before the graph had prepared it (the message thread prepares it later, maybe at the same time).
TEST (BankLoad, TheAudioThreadTouchesNoNodeOfABatchBeforeTheGraphHasPreparedIt)
{
    HostFixture f;
    const auto playing = f.addPreset ("0.25");
    f.select (playing);
    f.prepare();
    f.render();

    f.host.requestPatch(); // not yet seen by the audio thread
    PluginGraph::Node::Ptr added;
    {
        const PluginGraph::Batch batch (f.graph, PluginGraph::Batch::Rebuild::onNextTurn);
        added = f.graph.addPluginNode (std::make_unique<FixturePlugin> ("added", 0.5f, false, false));
    }
    ASSERT_NE (added, nullptr);
    auto& plugin = dynamic_cast<FixturePlugin&> (*added->getProcessor());
    f.render();
    EXPECT_NEAR (peak (f.render (noteOn()), 0), 0.25f, tolerance);
    EXPECT_EQ (plugin.touchedUnprepared, 0);

    // Once the graph has taken it in on the next turn, a patch resets it with the others.
    runPendingMessages();
    EXPECT_GT (plugin.prepares, 0);
    const auto resets = plugin.resets.load();
    f.host.requestPatch();
    f.render();
    EXPECT_GT (plugin.resets, resets);
    EXPECT_EQ (plugin.touchedUnprepared, 0);
}

// A removal in a batch left to the next turn: the removed node went on playing until then.
TEST (BankLoad, ANodeRemovedInABatchIsNotRenderedOnceTheBatchHasClosed)
{
    HostFixture f;
    const auto playing = f.addPreset ("0.25");
    f.select (playing);
    f.prepare();
    f.render();
    f.render (noteOn());
    auto* removed = f.pluginOf (playing);
    ASSERT_NE (removed, nullptr);
    const juce::AudioProcessorGraph::Node::Ptr keep (f.host.findNode (playing)); // to count its blocks

    {
        const PluginGraph::Batch batch (f.graph, PluginGraph::Batch::Rebuild::onNextTurn);
        f.host.removePlugin (playing.getChildWithName (ID::PLUGIN));
    }
    const auto blocks = removed->blocks.load();
    EXPECT_NEAR (peak (f.render(), 0), 0.0f, tolerance);
    EXPECT_EQ (removed->blocks, blocks);
}

// Without an audio device no instrument is loaded, whether none has run yet or the one that ran has
// closed: the instruments go with the device, a load in progress stops, and the next device's
// preparation makes them again, each with the sound it had.
TEST (BankLoad, InstrumentsGoWithTheAudioDeviceEvenMidLoadAndComeBackAsTheyWere)
{
    HostFixture f;
    const auto presets = addSlowPresets (f, 12);
    f.select (presets[0]);
    f.startPreparing();
    ASSERT_TRUE (f.host.getLoadProgress().isLoading());
    f.pluginOf (presets[0])->first->setValue (0.75f);
    f.host.selectPluginWindow (presets[0], true);
    const auto changesBefore = f.changes;

    f.host.releaseInstruments();

    EXPECT_FALSE (f.graph.hasIoNodes());
    EXPECT_EQ (f.graph.getGraph().getNumNodes(), 0);
    EXPECT_TRUE (f.host.getPluginWindows().isEmpty());
    EXPECT_FALSE (f.host.getPluginParameters().has_value());
    EXPECT_EQ (f.host.getLoadProgress(), BankLoadProgress {});
    EXPECT_GT (f.changes, changesBefore) << "the views are told";
    EXPECT_TRUE (presets[0].getChildWithName (ID::PLUGIN).hasProperty (ID::state));

    for (const auto& preset : presets)
        EXPECT_FALSE (preset.getChildWithName (ID::PLUGIN).hasProperty (ID::node_id));

    pumpMessages (100);
    EXPECT_EQ (presetsWithNodes (f), 0) << "the load stopped";

    f.prepare();
    ASSERT_TRUE (pumpUntil ([&] { return loadEnded (f); }));
    EXPECT_EQ (presetsWithNodes (f), 12);
    EXPECT_EQ (f.host.getPluginWindows().size(), 12);
    EXPECT_FLOAT_EQ (f.pluginOf (presets[0])->first->getValue(), 0.75f);
    f.render();
    EXPECT_NEAR (peak (f.render (noteOn()), 0), 0.25f, tolerance);
}
