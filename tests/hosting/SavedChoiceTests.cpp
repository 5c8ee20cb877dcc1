// The saved state and the crash guard's mark are on disk before a plug-in is made: a plug-in that
// crashes Tessel while it is made leaves behind a state whose preset names it and a mark that names it,
// so the next start can name it, skip it and keep the preset.

#include "HostingFixture.h"

#include "platform/XdgFolders.h"

namespace
{
using namespace tessel::test;

/** The shell's side: every save it is asked for, as the next start would read it, with the crash
    guard's file at that moment. */
struct RecordingHost final : ProcessorHost
{
    juce::AudioDeviceManager& getDeviceManager() override { return devices; }

    void saveStateNow() override
    {
        juce::MemoryBlock blob;
        processor->getStateInformation (blob);
        saves.push_back ({ juce::ValueTree::readFromData (blob.getData(), blob.getSize()).getChildWithName (ID::PRESET_BANK),
                           guardFile.loadFileAsString() });
    }

    struct Save
    {
        juce::ValueTree bank;
        juce::String guard;
    };

    juce::AudioDeviceManager devices;
    TesselAudioProcessor* processor = nullptr;
    juce::File guardFile;
    std::vector<Save> saves;
};

class SavedChoice : public HostingTest
{
protected:
    void SetUp() override
    {
        HostingTest::SetUp();
        host.guardFile = home.getChildFile ("state").getChildFile (XdgFolders::vendorFolderName).getChildFile ("PluginCreationGuard");
    }

    void attach (TesselAudioProcessor& processor)
    {
        host.processor = &processor;
        processor.setHost (host);
        runPendingMessages();
    }

    static juce::String pluginIdOf (const juce::ValueTree& bank, int preset)
    {
        return bank.getChild (preset).getChildWithName (ID::PLUGIN)[ID::id].toString();
    }

    RecordingHost host;
};
} // namespace

TEST_F (SavedChoice, APluginChosenForAPresetIsSavedWithItsMarkBeforeItIsMadeAndAFailedOneLeavesThePresetAsItWas)
{
    auto processor = start (makeBank ({ tambrel(), tambrel() }));
    attach (*processor);
    auto preset = processor->state.getChildWithName (ID::PRESET_BANK).getChild (0);
    juce::ValueTree mapping (ID::MAPPING);
    mapping.setProperty (ID::parameter_id, 1, nullptr);
    mapping.setProperty (ID::parameter_name, "Cutoff", nullptr);
    preset.appendChild (mapping, nullptr);

    // Chosen: the save comes while choosing, before the plug-in is made, and holds the preset as the
    // choice will leave it: the new plug-in, its functions no longer on the old plug-in's parameters.
    const auto chosen = fault ("no-widget");
    processor->pluginHost.choosePlugin (menuItemIdOf (*processor, chosen));
    ASSERT_EQ (host.saves.size(), 1u);
    EXPECT_EQ (processor->findNode (preset)->getProcessor()->getName(), "Tambrel") << "not made yet";
    const auto& atChoice = host.saves.back();
    EXPECT_EQ (pluginIdOf (atChoice.bank, 0), chosen.createIdentifierString());
    EXPECT_EQ (pluginIdOf (atChoice.bank, 1), tambrel().createIdentifierString());
    EXPECT_FALSE (atChoice.bank.getChild (0).getChildWithName (ID::MAPPING).hasProperty (ID::parameter_id));
    EXPECT_FALSE (atChoice.bank.getChild (0).getChildWithName (ID::PLUGIN).hasProperty (ID::state));
    EXPECT_EQ (atChoice.guard, "making " + chosen.createIdentifierString() + "\n");

    ASSERT_TRUE (pumpUntil ([&] { return preset.getChildWithName (ID::PLUGIN)[ID::id] == chosen.createIdentifierString()
                                         && processor->findNode (preset) != nullptr; }));

    // A plug-in that cannot be made: saved while it is being made, gone from the next save.
    juce::PluginDescription missing (chosen);
    missing.pluginFormatName = "Nowhere";
    missing.name = "Missing";
    processor->knownPluginList.addType (missing);
    processor->pluginHost.choosePlugin (menuItemIdOf (*processor, missing));
    ASSERT_EQ (host.saves.size(), 2u);
    EXPECT_EQ (pluginIdOf (host.saves.back().bank, 0), missing.createIdentifierString());
    ASSERT_TRUE (pumpUntil ([&] { return ! alerts->warnings.empty(); }));
    host.saveStateNow();
    EXPECT_EQ (pluginIdOf (host.saves.back().bank, 0), chosen.createIdentifierString());
    EXPECT_EQ (host.saves.back().guard, "");
    processor.reset();
}

TEST_F (SavedChoice, ABankOpenedWhileTesselRunsIsSavedBeforeItsPluginsAreMade)
{
    auto processor = start (makeBank ({ tambrel() }));
    attach (*processor);

    const auto opened = makeBank ({ fault ("no-widget"), tambrel() });
    processor->state.removeChild (processor->state.getChildWithName (ID::PRESET_BANK), nullptr);
    processor->state.addChild (opened.createCopy(), 0, nullptr);

    ASSERT_EQ (host.saves.size(), 1u);
    EXPECT_EQ (host.saves[0].bank.getNumChildren(), 2);
    EXPECT_EQ (pluginIdOf (host.saves[0].bank, 0), fault ("no-widget").createIdentifierString());
    EXPECT_EQ (host.saves[0].guard, "") << "saved before the first plug-in is marked";
    processor.reset();
}
