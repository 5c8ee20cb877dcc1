#include "GraphFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace tessel::test;

namespace
{
juce::ValueTree addMapping (juce::ValueTree preset, const juce::String& id, int type = 16)
{
    juce::ValueTree mapping (ID::MAPPING);
    mapping.setProperty (ID::id, id, nullptr);
    mapping.setProperty (ID::type, type, nullptr);
    preset.appendChild (mapping, nullptr);
    return mapping;
}

int menuIdOf (const HostFixture& f, const juce::String& name)
{
    const auto types = f.knownPlugins.getTypes();
    for (int i = 0; i < types.size(); ++i)
        if (types.getReference (i).name == name)
            return PluginHost::firstPluginMenuItemId + i;
    return 0;
}
} // namespace

TEST (PluginHost, RestoredPresetGetsItsStateNodeAndHiddenWindow)
{
    HostFixture f;
    auto withState = f.addPreset ("0.25");
    auto withoutState = f.addPreset ("0.5");
    juce::MemoryBlock state;
    juce::MemoryOutputStream (state, false).writeFloat (0.75f);
    withState.getChildWithName (ID::PLUGIN).setProperty (ID::state, state.toBase64Encoding(), nullptr);

    f.prepare();

    EXPECT_FLOAT_EQ (f.pluginOf (withState)->first->getValue(), 0.75f);
    EXPECT_FALSE (withState.getChildWithName (ID::PLUGIN).hasProperty (ID::state));
    EXPECT_NE (static_cast<int> (withState.getChildWithName (ID::PLUGIN)[ID::node_id]), 0);
    EXPECT_NE (f.pluginOf (withoutState), nullptr) << "a missing state still gives a node";
    EXPECT_FALSE (f.logText().contains ("Failed to restore plugin state")) << "nothing stored is no failure";
    ASSERT_EQ (f.host.getPluginWindows().size(), 2);
    EXPECT_FALSE (f.host.getPluginWindows().getUnchecked (0)->isVisible());
    EXPECT_TRUE (f.host.storePluginState (withState));
    EXPECT_TRUE (withState.getChildWithName (ID::PLUGIN).hasProperty (ID::state));
}

TEST (PluginHost, ANewPluginReplacesTheOldOneOnlyOnceCreated)
{
    HostFixture f;
    auto preset = f.addPreset ("0.25");
    f.prepare();
    const auto oldPlugin = preset.getChildWithName (ID::PLUGIN);
    f.pluginOf (preset)->first->setValue (0.125f);
    f.undo.beginNewTransaction();

    f.host.choosePlugin (menuIdOf (f, "fail"));
    ASSERT_TRUE (pumpUntil ([&f] { return f.logText().contains ("Error creating filter"); }));
    EXPECT_EQ (preset.getChildWithName (ID::PLUGIN), oldPlugin) << "a failed creation leaves the old plug-in in place";
    EXPECT_NE (f.pluginOf (preset), nullptr);
    EXPECT_TRUE (f.logText().contains ("Error creating filter: No fixture of that name"));
    EXPECT_EQ (f.warnings, juce::StringArray { "Couldn't create filter: No fixture of that name" });

    f.host.choosePlugin (menuIdOf (f, "0.5"));
    ASSERT_TRUE (pumpUntil ([&] { return preset.getChildWithName (ID::PLUGIN)[ID::name] == "0.5"; }));
    EXPECT_EQ (preset.getNumChildren(), 1);
    EXPECT_EQ (f.graph.getGraph().getNumNodes(), 5) << "the old node is still there until the tree lets it go";

    // The processor's reaction to the removed PLUGIN takes its node away; undo brings it back with its state.
    f.host.removePlugin (oldPlugin);
    EXPECT_EQ (f.graph.getGraph().getNumNodes(), 4);
    EXPECT_TRUE (oldPlugin.hasProperty (ID::state)) << "the state is kept before the node leaves the graph";

    f.undo.undo();
    const auto restored = preset.getChildWithName (ID::PLUGIN);
    ASSERT_EQ (restored, oldPlugin);
    f.host.addPluginAndPatch (*f.host.getPluginDescription (restored), preset);
    ASSERT_TRUE (pumpUntil ([&] { return f.pluginOf (preset) != nullptr && f.pluginOf (preset)->level == 0.25f; }));
    EXPECT_FLOAT_EQ (f.pluginOf (preset)->first->getValue(), 0.125f);
}

TEST (PluginHost, AddingAPluginToAPresetWithoutOneWritesItsPluginNodeWithUndo)
{
    HostFixture f;
    f.prepare();
    auto preset = f.addPreset();
    f.undo.beginNewTransaction();
    f.host.addPluginAndPatch (FixtureFormat::describe ("0.5"), preset);
    ASSERT_TRUE (pumpUntil ([&] { return f.pluginOf (preset) != nullptr; }));

    const auto plugin = preset.getChild (0);
    EXPECT_TRUE (plugin.hasType (ID::PLUGIN));
    EXPECT_EQ (plugin[ID::id].toString(), FixtureFormat::describe ("0.5").createIdentifierString());
    EXPECT_EQ (plugin.getPropertyName (3), ID::node_id);
    EXPECT_TRUE (f.graph.isPatchPending());
    EXPECT_EQ (f.changes, 1);

    f.undo.undo();
    EXPECT_FALSE (preset.getChildWithName (ID::PLUGIN).isValid());
}

TEST (PluginHost, RemovingATypeFromTheKnownListKeepsThePresetsPlugins)
{
    HostFixture f;
    f.internalTypes.add (new juce::PluginDescription (FixtureFormat::describe ("built-in")));
    auto preset = f.addPreset ("0.25");
    auto mapping = addMapping (preset, "m");
    mapping.setProperty (ID::parameter_id, 1, nullptr);
    mapping.setProperty (ID::parameter_name, "Beta", nullptr);
    f.prepare();

    f.knownPlugins.removeType (FixtureFormat::describe ("0.25"));
    f.knownPlugins.removeType (FixtureFormat::describe ("built-in"));
    f.host.knownPluginListChanged();

    EXPECT_TRUE (preset.getChildWithName (ID::PLUGIN).isValid());
    EXPECT_NE (f.pluginOf (preset), nullptr);
    EXPECT_EQ (static_cast<int> (mapping[ID::parameter_id]), 1);
    EXPECT_NE (
        f.knownPlugins.getTypeForIdentifierString (FixtureFormat::describe ("built-in").createIdentifierString()),
        nullptr)
        << "a built-in type comes back at once";

    juce::PropertiesFile saved (f.folder.getChildFile ("Tessel"), juce::PropertiesFile::Options());
    const auto xml = saved.getXmlValue ("pluginList");
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "KNOWNPLUGINS");
    EXPECT_EQ (xml->getNumChildElements(), f.knownPlugins.getNumTypes());
}

TEST (PluginHost, ArmedFunctionsLearnTheMovedParameter)
{
    HostFixture f;
    auto preset = f.addPreset ("0.25");
    auto armed = addMapping (preset, "a");
    auto alsoArmed = addMapping (preset, "b");
    auto idle = addMapping (preset, "c");
    f.prepare();
    auto* plugin = f.pluginOf (preset);

    plugin->bypass->setValueNotifyingHost (1.0f); // nothing is armed yet: nothing learns
    armed.setProperty (ID::speed_mapping, true, nullptr);
    alsoArmed.setProperty (ID::speed_mapping, true, nullptr);
    f.render(); // the patch moves bypass parameters; those are never learned

    // Reports are handled in order: had the bypass moves been learned, the arming would have ended
    // before parameter 2 moved.
    plugin->getParameters()[2]->setValueNotifyingHost (0.9f);
    ASSERT_TRUE (pumpUntil ([&armed] { return armed.hasProperty (ID::parameter_id); }));

    for (const auto& mapping : { armed, alsoArmed })
    {
        EXPECT_EQ (static_cast<int> (mapping[ID::parameter_id]), 2);
        EXPECT_EQ (mapping[ID::parameter_name].toString(), "Gamma");
        EXPECT_FALSE (static_cast<bool> (mapping[ID::speed_mapping]));
    }
    EXPECT_FALSE (idle.hasProperty (ID::parameter_id));

    EXPECT_EQ (f.host.getPluginParameters(), (juce::StringArray { "Alpha", "Beta", "Gamma", "Bypass" }));
}

TEST (PluginHost, AChangedPluginMovesParameterReferencesByName)
{
    HostFixture f;
    auto preset = f.addPreset ("0.25");
    auto moved = addMapping (preset, "a");
    moved.setProperty (ID::parameter_id, 0, nullptr);
    moved.setProperty (ID::parameter_name, "Gamma", nullptr);
    auto gone = addMapping (preset, "b");
    gone.setProperty (ID::parameter_id, 1, nullptr);
    gone.setProperty (ID::parameter_name, "Delta", nullptr);
    f.prepare();
    const auto changesBefore = f.changes;

    // A report from another thread goes through the queue that the message thread empties.
    std::thread ([&] { f.pluginOf (preset)->updateHostDisplay(); }).join();
    f.host.handlePendingReports();

    EXPECT_EQ (static_cast<int> (moved[ID::parameter_id]), 2);
    EXPECT_FALSE (gone.hasProperty (ID::parameter_id));
    EXPECT_FALSE (gone.hasProperty (ID::parameter_name));
    EXPECT_EQ (f.changes, changesBefore + 1);
}

TEST (PluginHost, ReportsFromTwoPluginThreadsArriveWhileTheMessageThreadHandlesThem)
{
    // A plug-in's audio thread moves a parameter and its worker thread reports changes of its own,
    // both at once and while the message thread empties the queue; an armed function learns the
    // parameter from those reports.
    HostFixture f;
    auto preset = f.addPreset ("0.25");
    auto armed = addMapping (preset, "a");
    armed.setProperty (ID::speed_mapping, true, nullptr);
    f.prepare();
    auto* plugin = f.pluginOf (preset);
    std::atomic<int> running { 2 };

    std::thread audio ([&]
                       {
                           for (int i = 0; i < 3000; ++i)
                               plugin->getParameters()[2]->setValueNotifyingHost ((float) (i % 10) / 10.0f);
                           --running;
                       });
    std::thread worker ([&]
                        {
                            for (int i = 0; i < 3000; ++i)
                                plugin->updateHostDisplay();
                            --running;
                        });

    while (running > 0)
        f.host.handlePendingReports();
    audio.join();
    worker.join();
    f.host.handlePendingReports();

    EXPECT_EQ (static_cast<int> (armed[ID::parameter_id]), 2);
    EXPECT_EQ (armed[ID::parameter_name].toString(), "Gamma");
}

TEST (PluginHost, OpenByDefaultShowsTheCurrentPresetsWindowAfterAddNodes)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs an X display";

    HostFixture f;
    auto preset = f.addPreset ("0.25");
    preset.setProperty (ID::open_by_default, true, nullptr);
    f.prepare();

    ASSERT_EQ (f.host.getPluginWindows().size(), 1);
    EXPECT_TRUE (f.host.getPluginWindows().getUnchecked (0)->isVisible());
    EXPECT_EQ (f.windowEvents, juce::StringArray { "0.25" });

    f.host.hidePluginWindows();
    EXPECT_FALSE (f.host.getPluginWindows().getUnchecked (0)->isVisible());
}
