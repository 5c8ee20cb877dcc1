// The processor's bank loads when they take several turns of the message loop: a bank put in place
// while the one before is still being made, and the undo history they leave.

#include "processor/ProcessorMessages.h"

#include "GraphFixture.h"
#include "ProcessorFixture.h"

using namespace tessel::test;

namespace
{
class ProcessorBankLoadTest : public ProcessorTest
{
protected:
    void SetUp() override
    {
        ProcessorTest::SetUp();
        processor->formatManager.addFormat (new FixtureFormat());
        processor->knownPluginList.addType (FixtureFormat::describe ("0.25:slow"));
        processor->prepareToPlay (48000.0, 256);
        ASSERT_TRUE (pumpUntil ([this] { return ! loading(); }));
    }

    bool loading() const { return processor->getBankLoadProgress().isLoading(); }
    juce::UndoManager& undo() const { return processor->getUndoManager(); }

    /** A bank of presets whose fixture plug-ins each take FixtureFormat::slowCreationMs to make. */
    static juce::ValueTree slowBank (int presets)
    {
        const auto description = FixtureFormat::describe ("0.25:slow");
        juce::ValueTree bank (ID::PRESET_BANK);

        for (int i = 0; i < presets; ++i)
        {
            juce::ValueTree preset (ID::PRESET);
            preset.setProperty (ID::id, juce::Uuid().toString().removeCharacters ("-"), nullptr);
            juce::ValueTree plugin (ID::PLUGIN);
            plugin.setProperty (ID::id, description.createIdentifierString(), nullptr);
            plugin.setProperty (ID::name, description.name, nullptr);
            preset.appendChild (plugin, nullptr);
            bank.appendChild (preset, nullptr);
        }

        return bank;
    }

    /** "Load new" of the bank, confirmed. */
    void loadNew (const juce::ValueTree& newBank)
    {
        alerts->questions.clear();
        processor->postMessage (new LoadNewPresetBank (newBank));
        ASSERT_TRUE (pumpUntil ([this] { return ! alerts->questions.empty(); }));
        alerts->answer (true);
    }

    int presetsWithNodes() const
    {
        int count = 0;

        for (const auto& preset : bank())
            if (processor->findNode (preset) != nullptr)
                ++count;

        return count;
    }
};
} // namespace

TEST_F (ProcessorBankLoadTest, ABankPutInPlaceWhileTheOneBeforeIsBeingMadeIsTheOnlyOneMade)
{
    loadNew (slowBank (12));
    ASSERT_TRUE (loading());

    const auto second = slowBank (3);
    loadNew (second);
    ASSERT_TRUE (pumpUntil ([this] { return ! loading(); }));

    EXPECT_EQ (bank(), second);
    EXPECT_EQ (presetsWithNodes(), 3);
    EXPECT_EQ (processor->pluginGraph.getGraph().getNumNodes(), 3 + 3) << "nothing is left of the first bank";
    EXPECT_EQ (processor->pluginHost.getPluginWindows().size(), 3);
}

// The link between a preset and its node was written with undo: an undo after loading a bank took it
// away, and the preset played nothing from then on.
TEST_F (ProcessorBankLoadTest, UndoAfterABankLoadLeavesEveryPresetWithItsInstrument)
{
    undo().clearUndoHistory();
    loadNew (slowBank (12));
    ASSERT_TRUE (pumpUntil ([this] { return ! loading(); }));
    ASSERT_EQ (presetsWithNodes(), 12);

    for (int i = 0; i < 50 && undo().canUndo(); ++i)
        undo().undo();

    EXPECT_EQ (presetsWithNodes(), 12);
}
