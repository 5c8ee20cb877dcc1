// The grid of the current preset over the real processor with a simulated ring in slot A: the ring's
// motion goes through the processor and every function view shows its live value.

#include "views/mapping/ClickView.h"
#include "views/mapping/MappingListView.h"
#include "views/mapping/MappingView.h"
#include "views/mapping/TapView.h"
#include "views/mapping/VibratoView.h"
#include "views/main/PresetTreeView.h"

#include "look/TesselLookAndFeel.h"
#include "model/NewMapping.h"

#include "ByteSupport.h"
#include "ComponentSnapshot.h"
#include "DragSupport.h"
#include "RingProcessorFixture.h"

#include <gtest/gtest.h>

#include <array>

namespace
{
using namespace tessel::test;

constexpr int tilt = 16, pan = 17, roll = 18, vibrato = 19, tap = 20, click = 21;
constexpr int slots = 8;

class LiveGridTest : public RingEndToEndTest
{
protected:
    void TearDown() override
    {
        grid.reset();
        RingEndToEndTest::TearDown();
    }

    struct Function
    {
        int type;
        const char* points = nullptr;
        int curveType = 1;
        bool curveView = false;
    };

    /** Fills the current preset with these functions, made as the add-function cell makes them, each
        on ring A and driving its own parameter of the synthesizer; waits until the ring has them. */
    std::vector<juce::ValueTree> fillCurrentPreset (const std::array<Function, slots>& functions)
    {
        auto preset = processor->getCurrentPreset();
        const auto names = processor->getPluginParameters();
        std::vector<juce::ValueTree> made;
        const auto pushes = countPushes (1);

        for (const auto& f : functions)
        {
            auto mapping = Helpers::createNewMapping (f.type);
            const auto parameter = 5 + (int) made.size();
            mapping.setProperty (ID::zerra_id, 0, nullptr);
            mapping.setProperty (ID::parameter_id, parameter, nullptr);
            mapping.setProperty (ID::parameter_name, names.has_value() ? (*names)[parameter] : juce::String(), nullptr);

            if (f.points != nullptr)
            {
                mapping.setProperty (ID::points, f.points, nullptr);
                mapping.setProperty (ID::curve_type, f.curveType, nullptr);
                mapping.setProperty (ID::curve_view_visible, f.curveView, nullptr);
            }

            if (f.type == vibrato)
                mapping.setProperty (ID::sensitivity, 0.75, nullptr); // the bar's half-length 0.4

            preset.appendChild (mapping, nullptr);
            made.push_back (mapping);
        }

        waitForSlots (1, pushes);
        processor->getUndoManager().clearUndoHistory();
        return made;
    }

    /** What a cell of the grid shows of its function's live value: the display slider of a movement
        (the input through the curve, in input units), the curve marker's input while the curve editor
        is shown, the bend of the vibrato bar, the tap circle's level, the click light. */
    static float shownValue (juce::Component* cell)
    {
        if (auto* movement = dynamic_cast<MappingView*> (cell))
            return movement->curve.isVisible() ? movement->curve.displayValue
                                               : (float) movement->movementSlider.displaySlider.getValue();

        if (auto* bar = dynamic_cast<VibratoView*> (cell))
            return bar->vibratoCurve.points.x1;

        if (auto* circle = dynamic_cast<TapView*> (cell))
            return circle->circle.level;

        if (auto* light = dynamic_cast<ClickView*> (cell))
            return light->level;

        ADD_FAILURE() << "a cell without a function view";
        return -1.0f;
    }

    ScopedDefaultLookAndFeel<TesselLookAndFeel> look;
    std::unique_ptr<MappingListView> grid;
};
} // namespace

TEST_F (LiveGridTest, RingMotionMovesEveryFunctionViewsLiveValueThroughItsCurve)
{
    connect (1);
    ASSERT_TRUE (processor->getPluginParameters().has_value()) << "the current preset hosts the synthesizer";

    const auto functions = fillCurrentPreset ({ {
        { tilt, "0.2|0|0.5|0.5|0.5|0.5|0.8|1", 1 }, // a line over the middle of the input range
        { pan, "0|0|0|0|0|0|1|1", 3 },              // quadratic
        { roll, "0|0|0|1|1|0|1|1", 2 },             // cubic
        { vibrato },
        { tap },
        { click },
        { tilt, "0|0|0|1|1|0|1|1", 2, true }, // the curve editor instead of the slider
        { pan, "0|1|0.5|0.5|0.5|0.5|1|0", 1 }, // a falling line
    } });

    grid = std::make_unique<MappingListView> (processor->getCurrentPreset(), processor->getUndoManager(),
                                              processor->getPluginParameters());
    ComponentSnapshot snapshot (*grid, 830, 830);
    const auto cells = grid->list.getViews();
    ASSERT_EQ (cells.size(), (size_t) slots) << "eight functions, no add cell";

    struct Row
    {
        std::array<float, slots> gesture, shown;
    };

    // Below x0 a rising line shows x0, above x3 it shows x3; a falling line shows 1 - v; the vibrato bar
    // bends from 0.1 to 0.9; the tap level is the value; a click never shows a motion value.
    const Row rows[] {
        { { 0.1f, 0.5f, 0.2f, 0.0f, 1.0f, 1.0f, 0.2f, 0.3f }, { 0.2f, 0.25f, 0.39f, 0.1f, 1.0f, 0.0f, 0.2f, 0.7f } },
        { { 0.65f, 1.0f, 0.5f, 0.5f, 0.4f, 1.0f, 0.5f, 0.9f }, { 0.65f, 1.0f, 0.5f, 0.5f, 0.4f, 0.0f, 0.5f, 0.1f } },
        { { 0.95f, 0.0f, 0.0f, 0.9f, 0.7f, 1.0f, 1.0f, 0.0f }, { 0.8f, 0.0f, 0.0f, 0.82f, 0.7f, 0.0f, 1.0f, 1.0f } },
    };

    // The tap level fades from its peak at once: the peak seen while the loop runs is what it showed.
    float tapPeak = 0.0f;
    const auto matches = [&] (const Row& row, size_t i)
    {
        const auto shown = i == 4 ? tapPeak : shownValue (cells[i]);
        return std::abs (shown - row.shown[i]) <= (i == 4 ? 0.1f : 0.01f);
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE ("row " + std::to_string (&row - rows));
        tapPeak = 0.0f;

        std::array<Zerra::SimplePair, slots> pairs {};
        for (size_t i = 0; i < slots; ++i)
            pairs[i] = { (unsigned char) (16 + i), row.gesture[i] };
        ring (1).sendMotion (pairs);

        EXPECT_TRUE (pumpUntil ([&]
                                {
                                    tapPeak = juce::jmax (tapPeak, shownValue (cells[4]));
                                    for (size_t i = 0; i < slots; ++i)
                                        if (! matches (row, i))
                                            return false;
                                    return true;
                                },
                                3000));

        for (size_t i = 0; i < slots; ++i)
            EXPECT_TRUE (matches (row, i)) << "cell " << i << " shows " << (i == 4 ? tapPeak : shownValue (cells[i]))
                                           << ", expected " << row.shown[i];

        EXPECT_FALSE (functions[5].hasProperty (ID::display_norm_t)) << "a click carries no live value";

        if (&row == &rows[std::size (rows) - 1])
            snapshot.save ("mapping/grid-ring-motion-live");

        EXPECT_TRUE (pumpUntil ([&] { return shownValue (cells[4]) == 0.0f; }, 2000)) << "the tap light fades out";
    }

    EXPECT_FALSE (processor->getUndoManager().canUndo()) << "live values make no undo step";
}

// The ring's own tap setting says 0.3, left from another preset; the preset made current has a tap
// function of 0.8. The ring taps with what the circle shows from the moment the preset is current,
// before its view is ever built, and follows the circle's edits.
TEST_F (LiveGridTest, TheRingTapsWithTheSensitivityTheCircleShows)
{
    auto ringNode = connect (1);
    ringNode.setProperty (ID::tap_sensitivity, 0.3, nullptr);
    auto second = bank().getChild (1);
    auto function = Helpers::createNewMapping (tap);
    function.setProperty (ID::zerra_id, 0, nullptr);
    function.setProperty (ID::tap_sensitivity, 0.8, nullptr);
    second.appendChild (function, nullptr);
    runPendingMessages();
    processor->getUndoManager().clearUndoHistory();

    const auto threshold = [this] { return toHex (gsl::span<const std::byte> (ring (1).lastSlotPush).subspan (14, 4)); };

    {
        // The second preset chosen in the sidebar's list; no function view is built.
        PresetTreeView presets (bank(), processor->getUndoManager());
        ComponentSnapshot list (presets, 240, 150);
        const auto pushes = countPushes (1);
        list.click (*presets.getItemFor (second)->getRow(), juce::Point<int> { 20, 12 });
        ASSERT_EQ (processor->getCurrentPreset(), second);
        waitForSlots (1, pushes);
        EXPECT_EQ (threshold(), toHex (hex ("EC 51 38 3E"))) << "0.8, the function's";
    }

    grid = std::make_unique<MappingListView> (second, processor->getUndoManager(), processor->getPluginParameters());
    ComponentSnapshot snapshot (*grid, 830, 830);
    auto* view = dynamic_cast<TapView*> (grid->list.getViews().at (0));
    ASSERT_NE (view, nullptr);
    EXPECT_FLOAT_EQ (TapCircle::sensitivityFor (view->circle.radius), 0.8f);

    // The circle dragged to its largest: the ring taps with 1.0.
    auto& circle = view->circle;
    const auto pushes = countPushes (1);
    pumpMessages (juce::MouseEvent::getDoubleClickTimeout() + 50);
    const auto centre = circle.getLocalBounds().getCentre();
    snapshot.press (circle, centre);
    mapping_test::dragStep (circle, centre.translated (0, -circle.getHeight() / 2), centre);
    snapshot.release();
    EXPECT_FLOAT_EQ (circle.radius, 1.0f);
    waitForSlots (1, pushes);
    EXPECT_EQ (threshold(), toHex (hex ("CD CC 4C 3D"))) << "1.0";
    EXPECT_DOUBLE_EQ (static_cast<double> (ringNode[ID::tap_sensitivity]), 1.0) << "the ring's setting follows the edit";
}
