// Presets as they enter the tree: repaired ids, presets of the older synthesizer moved over to the
// built-in one, and the plug-in state restored into the instrument made for them.

#include "ProcessorFixture.h"

#include "instruments/VeloraProcessor.h"
#include "processor/Helpers.h"

using tessel::test::ProcessorTest;
using tessel::test::pumpUntil;

namespace
{
juce::ValueTree preset (const juce::String& id)
{
    auto made = Helpers::createNewPreset ("Preset " + id);
    made.setProperty (ID::id, id, nullptr);
    return made;
}

juce::ValueTree withPlugin (juce::ValueTree presetNode, const juce::String& pluginId, const juce::String& version)
{
    presetNode.appendChild (
        juce::ValueTree (ID::PLUGIN, { { ID::id, pluginId }, { ID::name, "Synth" }, { ID::version, version } }),
        nullptr);
    return presetNode;
}

juce::ValueTree mapping (std::optional<int> parameter)
{
    juce::ValueTree node (ID::MAPPING, { { ID::name, "Tilt" } });
    if (parameter)
    {
        node.setProperty (ID::parameter_id, *parameter, nullptr);
        node.setProperty (ID::parameter_name, "Parameter " + juce::String (*parameter), nullptr);
    }
    return node;
}

struct PresetRepair : ProcessorTest
{
    /** Replaces the application bank with one holding the given presets, as loading a bank does. */
    juce::ValueTree load (std::initializer_list<juce::ValueTree> presets)
    {
        juce::ValueTree loaded (ID::PRESET_BANK, { { ID::name, "Loaded" } });
        for (const auto& p : presets)
            loaded.appendChild (p, nullptr);

        processor->state.removeChild (bank(), nullptr);
        processor->state.addChild (loaded, 0, nullptr);
        return loaded;
    }
};
} // namespace

TEST_F (PresetRepair, DuplicateIdsGetFreshOnesAndTheFirstOfAPairGivesWay)
{
    auto lacking = [] (const juce::String& name)
    {
        auto made = Helpers::createNewPreset (name);
        made.removeProperty (ID::id, nullptr);
        return made;
    };
    auto loaded =
        load ({ preset ("aaaa"), preset ("aaaa"), preset ("bbbb"), lacking ("No id 1"), lacking ("No id 2") });

    // Loaded as a bank: each preset is compared with all the others as it is repaired, so of two
    // equal ids (two missing ones among them) the first is replaced.
    const auto idAt = [&] (int index) { return loaded.getChild (index)[ID::id].toString(); };
    EXPECT_NE (idAt (0), "aaaa");
    EXPECT_EQ (idAt (0).length(), 32);
    EXPECT_TRUE (idAt (0).containsOnly ("0123456789abcdef"));
    EXPECT_EQ (idAt (1), "aaaa");
    EXPECT_EQ (idAt (2), "bbbb");
    EXPECT_EQ (idAt (3).length(), 32);
    EXPECT_FALSE (loaded.getChild (4).hasProperty (ID::id));

    // A preset added later with an id already in the bank gets a fresh one; a new id stays.
    loaded.appendChild (preset ("bbbb"), nullptr);
    loaded.appendChild (preset ("cccc"), nullptr);
    EXPECT_NE (idAt (5), "bbbb");
    EXPECT_EQ (idAt (5).length(), 32);
    EXPECT_EQ (idAt (2), "bbbb");
    EXPECT_EQ (idAt (6), "cccc");

    juce::StringArray unique;
    for (const auto& p : loaded)
        unique.addIfNotAlreadyThere (p[ID::id].toString());
    EXPECT_EQ (unique.size(), loaded.getNumChildren());
}

TEST_F (PresetRepair, PresetsOfTheOlderSynthesizerMoveToTheBuiltInOneWithTheirMappings)
{
    const struct
    {
        juce::String pluginId, version;
        bool moved;
    } cases[] {
        { "VST3-Tessel Synth-1a2b3c-44", "0.4.0", true },  { "AudioUnit:Synths/aumu,Tessel", "0.4.1", true },
        { "VST3-Tessel Synth-1a2b3c-44", "0.5.0", true },  { "VST3-Tessel Synth-1a2b3c-44", "0.5.1", true },
        { "VST3-Tessel Synth-1a2b3c-44", "0.5.2", true },  { "VST3-Tessel Synth-1a2b3c-44", "0.6.0", false },
        { "VST3-Tessel Synth-1a2b3c-44", "0.5", false },   { "VST3-Other Synth-1a2b3c-44", "0.5.2", false },
        { "VST3-tessel Synth-1a2b3c-44", "0.5.2", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ((c.pluginId + " " + c.version).toStdString());
        auto older = withPlugin (preset ("dddd"), c.pluginId, c.version);
        for (const auto parameter :
             { std::optional<int> { 2 }, std::optional<int> { 4 }, std::optional<int> { 11 }, std::optional<int> {} })
            older.appendChild (mapping (parameter), nullptr);

        auto loaded = load ({ older });
        const auto plugin = loaded.getChild (0).getChildWithName (ID::PLUGIN);
        const auto mappings = loaded.getChild (0);

        if (! c.moved)
        {
            EXPECT_EQ (plugin[ID::id].toString(), c.pluginId);
            EXPECT_EQ (plugin[ID::version].toString(), c.version);
            EXPECT_EQ ((int) mappings.getChild (3)[ID::parameter_id], 11);
            continue;
        }

        const auto description = VeloraProcessor::getPluginDescription();
        EXPECT_EQ (plugin[ID::id].toString(), "Internal-Velora-77d77619-9882d241");
        EXPECT_EQ (plugin[ID::id].toString(), description.createIdentifierString());
        EXPECT_EQ (plugin[ID::name].toString(), "Velora");
        EXPECT_EQ (plugin[ID::version].toString(), "0.12.3");

        // Parameters below 4 of the older synthesizer have no counterpart; the rest move down by 4.
        EXPECT_FALSE (mappings.getChild (1).hasProperty (ID::parameter_id));
        EXPECT_FALSE (mappings.getChild (1).hasProperty (ID::parameter_name));
        EXPECT_EQ ((int) mappings.getChild (2)[ID::parameter_id], 0);
        EXPECT_EQ (mappings.getChild (2)[ID::parameter_name].toString(), "Parameter 4");
        EXPECT_EQ ((int) mappings.getChild (3)[ID::parameter_id], 7);
        EXPECT_EQ (mappings.getChild (3)[ID::parameter_name].toString(), "Parameter 11");
        EXPECT_FALSE (mappings.getChild (4).hasProperty (ID::parameter_id));
        EXPECT_EQ (mappings.getChild (4)[ID::name].toString(), "Tilt");
    }
}

TEST_F (PresetRepair, APresetWithoutStoredStateStartsTheDefaultSoundQuietly)
{
    const auto velora = VeloraProcessor::getPluginDescription().createIdentifierString();
    auto damaged = withPlugin (preset ("ffff"), velora, "0.12.3");
    damaged.getChild (0).setProperty (ID::state, "not a saved state", nullptr);
    auto loaded = load ({ withPlugin (preset ("eeee"), velora, "0.12.3"), damaged });
    processor->prepareToPlay (48000.0, 512);

    ASSERT_TRUE (pumpUntil (
        [&]
        {
            return processor->findNode (loaded.getChild (0)) != nullptr
                   && processor->findNode (loaded.getChild (1)) != nullptr;
        }));

    // Only the preset whose stored state cannot be read is reported; both instruments start with
    // their own defaults.
    const auto log = logText();
    EXPECT_EQ (log.indexOf ("Failed to restore plugin state"), log.lastIndexOf ("Failed to restore plugin state"));
    EXPECT_TRUE (log.fromFirstOccurrenceOf ("Failed to restore plugin state", false, false).contains ("ffff"));
    EXPECT_FALSE (log.fromFirstOccurrenceOf ("Failed to restore plugin state", false, false).contains ("eeee"));

    for (const auto& p : loaded)
    {
        auto* instance = processor->findNode (p)->getProcessor();
        EXPECT_EQ (instance->getParameters()[5]->getValue(), instance->getParameters()[5]->getDefaultValue());
    }
}
