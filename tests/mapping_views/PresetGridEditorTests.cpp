#include "views/mapping/MappingView.h"
#include "views/mapping/PresetGridEditor.h"
#include "views/mapping/TapView.h"
#include "views/mapping/VibratoView.h"
#include "views/mapping/ClickView.h"

#include "processor/TesselAudioProcessor.h"

#include "GridTest.h"

#include <gtest/gtest.h>

namespace
{
using namespace mapping_test;
using tessel::test::ComponentSnapshot;
using tessel::test::runPendingMessages;

class PresetGridEditorTest : public GridTest
{
protected:
    void SetUp() override
    {
        GridTest::SetUp();
        // As the application fills it in at start-up.
        TesselAudioProcessor::setEditorFactory ([] (juce::AudioProcessor& owner, ProcessorFace& face)
                                                { return new PresetGridEditor (owner, face); });
    }

    void TearDown() override
    {
        GridTest::TearDown();
        TesselAudioProcessor::setEditorFactory ({});
    }

    PresetGridEditor& openEditor()
    {
        auto* editor = dynamic_cast<PresetGridEditor*> (processor->createEditorIfNeeded());
        viewUnderTest.reset (editor);
        return *editor;
    }

    static std::vector<juce::Component*> gridViews (const PresetGridEditor& editor)
    {
        return editor.getGrid() != nullptr ? editor.getGrid()->list.getViews() : std::vector<juce::Component*>();
    }

    // The first preset of the bank whose plug-in is the synthesizer, selected.
    juce::ValueTree selectVeloraPreset()
    {
        for (const auto& preset : bank())
        {
            if (preset.getChildWithName (ID::PLUGIN)[ID::name].toString() == "Velora")
            {
                bank().setProperty (ID::selected_id, preset[ID::id], nullptr);
                return preset;
            }
        }

        return {};
    }
};
} // namespace

TEST_F (PresetGridEditorTest, TheEditorShowsTheGridOfTheCurrentPresetAndFollowsTheSelection)
{
    auto functions = fillPreset ({ tilt, tap, click });
    auto& editor = openEditor();
    auto snapshot = show (editor, 830, 670);

    ASSERT_NE (editor.getGrid(), nullptr);
    EXPECT_EQ (editor.getGrid()->list.node, preset());
    ASSERT_EQ (gridViews (editor).size(), 4u);
    EXPECT_EQ (gridViews (editor)[0]->getComponentID(), functions[0][ID::id].toString());

    const auto other = Model::Bank (bank()).getPreset (Model::Bank (bank()).indexOf (Model::Preset (preset())) == 0 ? 1 : 0);
    bank().setProperty (ID::selected_id, other.getId(), nullptr);
    runPendingMessages();
    EXPECT_EQ (editor.getGrid()->list.node, other.getTree());
    EXPECT_EQ (gridViews (editor).size(), (size_t) other.getNumMappings() + (other.getNumMappings() < 8 ? 1u : 0u));
}

TEST_F (PresetGridEditorTest, AFullGridOfAPresetHostingTheSynthesizerShowsItsLiveValues)
{
    const auto velora = selectVeloraPreset();
    ASSERT_TRUE (velora.isValid()) << "the default bank hosts the synthesizer";
    processor->prepareToPlay (48000.0, 512); // the plug-in nodes are made once the graph is prepared
    runPendingMessages();
    ASSERT_TRUE (tessel::test::pumpUntil ([this] { return processor->getPluginParameters().has_value(); }, 10000))
        << "the synthesizer's node is made";
    const auto names = *processor->getPluginParameters();
    ASSERT_GT (names.size(), 8);

    auto functions = fillPreset ({ tilt, pan, roll, vibrato, tap, click, tilt, pan });

    for (size_t i = 0; i < functions.size(); ++i)
    {
        functions[i].setProperty (ID::parameter_id, (int) i + 1, nullptr);
        functions[i].setProperty (ID::parameter_name, names[(int) i + 1], nullptr);
    }

    functions[6].setProperty (ID::curve_view_visible, true, nullptr);
    functions[6].setProperty (ID::curve_type, 2, nullptr);
    functions[6].setProperty (ID::points, "0.1|0|0.1|1|0.9|0|0.9|1", nullptr);
    functions[1].setProperty (ID::aux_midi, "b0 4a 00", nullptr);
    functions[4].setProperty (ID::aux_midi, "90 24 00", nullptr);
    functions[5].setProperty (ID::key_command, "ctrl + K", nullptr);
    undo().clearUndoHistory();

    auto& editor = openEditor();
    auto snapshot = show (editor, 830, 830);
    const auto views = gridViews (editor);
    ASSERT_EQ (views.size(), 8u) << "eight functions, no add cell";
    EXPECT_FALSE (undo().canUndo()) << "showing the grid writes nothing";

    auto* first = dynamic_cast<MappingView*> (views[0]);
    ASSERT_NE (first, nullptr);
    EXPECT_TRUE (first->parameterSelector.isVisible());
    EXPECT_EQ (first->parameterSelector.getText(), names[1]);

    // Live values as the processor writes them for each function (`display_norm_t`, without undo).
    const double live[] = { 0.8, 0.3, 0.65, 0.9, 1.0, 1.0, 0.5, 0.7 };

    for (size_t i = 0; i < functions.size(); ++i)
        Model::Mapping (functions[i]).setDisplayValue (live[i]);

    runPendingMessages();

    EXPECT_NEAR (first->movementSlider.displaySlider.getValue(), 0.8, 0.01) << "a line: the slider shows the input";
    EXPECT_FLOAT_EQ (dynamic_cast<MappingView&> (*views[6]).curve.displayValue, 0.5f);
    EXPECT_NEAR (dynamic_cast<VibratoView&> (*views[3]).vibratoCurve.points.x1, 0.82f, 1.0e-5f);
    EXPECT_GT (dynamic_cast<TapView&> (*views[4]).circle.level, 0.9f);
    EXPECT_FLOAT_EQ (dynamic_cast<ClickView&> (*views[5]).level, 0.7f);
    EXPECT_FALSE (undo().canUndo()) << "live values make no undo step";

    snapshot.save ("mapping/grid-velora-live");
}
