#include "views/mapping/ClickView.h"
#include "views/mapping/MappingView.h"
#include "views/mapping/TapView.h"
#include "views/mapping/VibratoView.h"

#include "model/Mapping.h"

#include "GridTest.h"

#include <gtest/gtest.h>

namespace
{
using namespace mapping_test;
using tessel::test::ComponentSnapshot;
using tessel::test::runPendingMessages;

class FunctionViewTest : public GridTest
{
protected:
    const juce::StringArray parameters { "Engine", "Harmonics", "Timbre", "Cutoff", "Resonance" };

    juce::ValueTree devices() const { return root().getChildWithName (ID::DEVICES); }

    // A ring in slot A with a stored bank of one preset holding the functions.
    juce::ValueTree ringPresetWith (std::initializer_list<int> types)
    {
        juce::ValueTree ring (ID::ZERRA);
        juce::ValueTree ringBank (ID::PRESET_BANK);
        juce::ValueTree ringPreset (ID::PRESET);

        for (auto type : types)
            ringPreset.appendChild (Helpers::createNewMapping (type), nullptr);

        ringBank.appendChild (ringPreset, nullptr);
        ring.appendChild (ringBank, nullptr);
        auto slots = devices();
        slots.removeChild (0, nullptr);
        slots.addChild (ring, 0, nullptr);
        runPendingMessages();
        undo().clearUndoHistory();
        return ringPreset;
    }
};
} // namespace

TEST_F (FunctionViewTest, AParameterDrivesOneFunctionAndUndoGivesItBack)
{
    auto functions = fillPreset ({ tilt, click });

    // Both views side by side in one window.
    struct Pair : juce::Component
    {
        Pair (const std::vector<juce::ValueTree>& f, juce::UndoManager& u, const juce::StringArray& names)
            : first (f[0], u, names), second (f[1], u, names)
        {
            addAndMakeVisible (first);
            addAndMakeVisible (second);
        }
        void resized() override
        {
            first.setBounds (0, 0, 260, 260);
            second.setBounds (260, 0, 260, 260);
        }
        MappingView first;
        ClickView second;
    };

    auto& pair = makeView<Pair> (functions, undo(), parameters);
    auto& first = pair.first;
    auto* second = &pair.second;
    auto snapshot = show (pair, 520, 260);
    auto& secondShown = snapshot;

    EXPECT_FALSE (first.nameLabel.isVisible());
    EXPECT_TRUE (first.parameterSelector.isVisible());
    EXPECT_EQ (first.parameterSelector.getTextWhenNothingSelected(), "Select parameter");
    EXPECT_FALSE (first.parameterSelector.isItemEnabled (1)) << "\"None\" only while a parameter is chosen";

    // The click view takes "Cutoff" (parameter 3) by its menu, then the tilt takes it too.
    secondShown.click (second->parameterSelector);
    ASSERT_TRUE (chooseMenuRows ({ 4 }));
    EXPECT_EQ (static_cast<int> (functions[1][ID::parameter_id]), 3);
    EXPECT_EQ (functions[1][ID::parameter_name].toString(), "Cutoff");
    EXPECT_TRUE (second->parameterSelector.isItemEnabled (1));

    nextStep();
    snapshot.click (first.parameterSelector);
    ASSERT_TRUE (chooseMenuRows ({ 4 }));
    EXPECT_EQ (static_cast<int> (functions[0][ID::parameter_id]), 3);
    EXPECT_FALSE (functions[1].hasProperty (ID::parameter_id)) << "one parameter drives one function";
    EXPECT_FALSE (functions[1].hasProperty (ID::parameter_name));
    EXPECT_EQ (second->parameterSelector.getSelectedId(), 0);
    snapshot.save ("mapping/movement-parameter");

    // One undo gives both functions their parameters back.
    ASSERT_TRUE (undo().undo());
    EXPECT_FALSE (functions[0].hasProperty (ID::parameter_id));
    EXPECT_EQ (static_cast<int> (functions[1][ID::parameter_id]), 3);
    EXPECT_EQ (functions[1][ID::parameter_name].toString(), "Cutoff");
    EXPECT_EQ (second->parameterSelector.getText(), "Cutoff");

    ASSERT_TRUE (undo().redo());
    EXPECT_EQ (static_cast<int> (functions[0][ID::parameter_id]), 3);
    EXPECT_FALSE (functions[1].hasProperty (ID::parameter_id));

    // "None" takes the parameter from this function only.
    nextStep();
    snapshot.click (first.parameterSelector);
    ASSERT_TRUE (chooseMenuRows ({ 0 }));
    EXPECT_FALSE (functions[0].hasProperty (ID::parameter_id));
    EXPECT_FALSE (functions[0].hasProperty (ID::parameter_name));
    EXPECT_FALSE (functions[1].hasProperty (ID::parameter_id));
}

TEST_F (FunctionViewTest, APluginWithoutParametersOffersNone)
{
    auto functions = fillPreset ({ pan });
    auto& view = makeView<MappingView> (functions[0], undo(), juce::StringArray());
    EXPECT_EQ (view.parameterSelector.getNumItems(), 0);
    EXPECT_EQ (view.parameterSelector.getTextWhenNoChoicesAvailable(), "No parameters available");
}

TEST_F (FunctionViewTest, ANameGivenBeforeAPluginCameIsKeptUnseenAndBuildingMakesNoUndoStep)
{
    auto functions = fillPreset ({ vibrato, tilt });
    functions[0].setProperty (ID::custom_mapping_name, "Wobble", nullptr);
    undo().clearUndoHistory();

    // Something to redo, which a rebuild must not drop.
    functions[1].setProperty (ID::curve_type, 2, &undo());
    undo().undo();
    ASSERT_TRUE (undo().canRedo());

    auto& view = makeView<VibratoView> (functions[0], undo(), parameters);
    EXPECT_EQ (functions[0][ID::custom_mapping_name].toString(), "Wobble");
    EXPECT_FALSE (view.nameLabel.isVisible());
    EXPECT_FALSE (undo().canUndo());
    EXPECT_TRUE (undo().canRedo());
}

TEST_F (FunctionViewTest, WithoutAPluginTheNameIsEditedByAClick)
{
    auto functions = fillPreset ({ tap });
    auto& view = makeView<TapView> (functions[0], undo(), std::nullopt);
    auto snapshot = show (view, 260, 260);

    EXPECT_TRUE (view.nameLabel.isVisible());
    EXPECT_FALSE (view.parameterSelector.isVisible());
    EXPECT_EQ (view.nameLabel.getText(), "Tap");

    snapshot.click (view.nameLabel);
    auto* editor = view.nameLabel.getCurrentTextEditor();
    ASSERT_NE (editor, nullptr);
    editor->setText ("Snare hit", false);
    view.nameLabel.hideEditor (false);
    EXPECT_EQ (functions[0][ID::custom_mapping_name].toString(), "Snare hit");
    EXPECT_EQ (undoAll(), 1);
}

TEST_F (FunctionViewTest, TheRingBadgeSwitchesBetweenAAndBWithoutUndo)
{
    auto functions = fillPreset ({ tilt, vibrato });
    functions[1].setProperty (ID::zerra_id, 5, nullptr); // a slot that does not exist
    functions[0].removeProperty (ID::zerra_id, nullptr);
    undo().clearUndoHistory();

    auto& view = makeView<MappingView> (functions[0], undo(), std::nullopt);
    auto snapshot = show (view, 260, 260);
    EXPECT_EQ (static_cast<int> (functions[0][ID::zerra_id]), 0) << "a function without a ring gets ring A";
    EXPECT_FALSE (undo().canUndo());

    for (auto expected : { 1, 0, 1 })
    {
        snapshot.click (view.zerraSelector);
        EXPECT_EQ (static_cast<int> (functions[0][ID::zerra_id]), expected);
    }

    EXPECT_FALSE (undo().canUndo());

    auto other = std::make_unique<VibratoView> (functions[1], undo(), std::nullopt);
    EXPECT_EQ (static_cast<int> (functions[1][ID::zerra_id]), 5) << "shown, not rewritten";
    EXPECT_FALSE (other->getZerra().isValid());
    other->zerraSelector.triggerClick();
    runPendingMessages();
    EXPECT_EQ (static_cast<int> (functions[1][ID::zerra_id]), 0) << "a badge naming no slot goes to A";
    other.reset();
}

TEST_F (FunctionViewTest, TheTypeListFoldsOnAPressElsewhere)
{
    auto functions = fillPreset ({ click });
    auto& view = makeView<ClickView> (functions[0], undo(), std::nullopt);
    auto snapshot = show (view, 260, 260);

    snapshot.click (view.typeSelector.currentButton);
    EXPECT_TRUE (view.typeSelector.isExpanded());
    EXPECT_FALSE (view.zerraSelector.isVisible()) << "the open list covers the badge";
    snapshot.save ("mapping/click-type-list");

    snapshot.click (view.deleteButton, juce::Point<int> (-40, 40)); // a press on the view's empty middle
    EXPECT_FALSE (view.typeSelector.isExpanded());
    EXPECT_TRUE (view.zerraSelector.isVisible());
}

TEST_F (FunctionViewTest, ARingPresetFunctionShowsNoBadgeAndNoParameters)
{
    auto ringPreset = ringPresetWith ({ tilt, click });
    const auto before = ringPreset.createXml()->toString();

    auto& view = makeView<ClickView> (ringPreset.getChild (1), undo(), parameters);
    auto snapshot = show (view, 260, 260);

    EXPECT_FALSE (view.zerraSelector.isVisible());
    EXPECT_FALSE (view.parameterSelector.isVisible());
    EXPECT_FALSE (view.keyCommand.isVisible());
    EXPECT_EQ (view.nameLabel.getText(), "");

    snapshot.click (view.typeSelector.currentButton);
    snapshot.click (view.typeSelector.currentButton);
    EXPECT_FALSE (view.zerraSelector.isVisible()) << "also after the type list closes";
    EXPECT_EQ (ringPreset.createXml()->toString(), before) << "building writes nothing into the ring's preset";
    EXPECT_FALSE (undo().canUndo());
    EXPECT_EQ (view.getZerra(), ringPreset.getParent().getParent());
    snapshot.save ("mapping/click-ring-preset");
}

TEST_F (FunctionViewTest, DeleteRemovesTheFunctionInOneUndoStep)
{
    auto functions = fillPreset ({ tilt, pan });
    auto& view = makeView<MappingView> (functions[1], undo(), std::nullopt);
    auto snapshot = show (view, 260, 260);

    snapshot.click (view.deleteButton);
    EXPECT_FALSE (functions[1].getParent().isValid());
    EXPECT_EQ (undoAll(), 1);
    EXPECT_EQ (preset().indexOf (functions[1]), preset().indexOf (functions[0]) + 1);
}
