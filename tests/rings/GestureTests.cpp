// Ring motion turned into plug-in parameter values, key presses and display values, over the real
// processor hosting the built-in synthesizer.

#include "RingProcessorFixture.h"

#include <cmath>
#include <limits>

using namespace tessel::test;

namespace
{
constexpr int harmonics = 5; // a 0..1 parameter of the synthesizer in steps of 0.01
constexpr float step = 0.006f;
const auto notANumber = std::numeric_limits<float>::quiet_NaN();
const auto inf = std::numeric_limits<float>::infinity();
} // namespace

TEST_F (RingProcessorTest, MovementsDriveTheirParameterAlongTheFunctionsCurve)
{
    struct Case
    {
        const char* what;
        int type;
        const char* points;
        int curveType;
        float value;
        float expected;
    };

    const Case cases[] {
        { "line, inside the range", 16, "0|0|0.5|0.5|0.5|0.5|1|1", 1, 0.3f, 0.3f },
        { "line, below the range", 17, "0|0|0.5|0.5|0.5|0.5|1|1", 1, -0.5f, 0.0f },
        { "line, above the range", 18, "0|0|0.5|0.5|0.5|0.5|1|1", 1, 1.5f, 1.0f },
        { "quadratic through the corner", 16, "0|0|0|0|0|0|1|1", 3, 0.5f, 0.25f },
        { "cubic s-curve, middle", 17, "0|0|0|1|1|0|1|1", 2, 0.5f, 0.5f },
        { "cubic s-curve, early", 17, "0|0|0|1|1|0|1|1", 2, 0.2f, 0.39f },
        { "narrow range, middle", 18, "0.2|0.1|0.5|0.5|0.5|0.5|0.8|0.9", 1, 0.5f, 0.5f },
        { "narrow range, three quarters", 18, "0.2|0.1|0.5|0.5|0.5|0.5|0.8|0.9", 1, 0.65f, 0.7f },
        { "narrow range, below its start", 16, "0.2|0.1|0.5|0.5|0.5|0.5|0.8|0.9", 1, 0.1f, 0.1f },
        { "no range: the start height", 16, "0.4|0.3|0.5|0.5|0.5|0.5|0.4|0.9", 1, 0.9f, 0.3f },
        { "reversed range, below the start", 16, "0.8|0.2|0.5|0.5|0.5|0.5|0.2|0.6", 1, 0.5f, 0.2f },
        { "reversed range, above the start", 16, "0.8|0.2|0.5|0.5|0.5|0.5|0.2|0.6", 1, 0.9f, 0.6f },
        { "unknown curve type 0", 16, "0|0|0.5|0.5|0.5|0.5|1|1", 0, 0.7f, 0.0f },
        { "unknown curve type 4", 16, "0|0|0.5|0.5|0.5|0.5|1|1", 4, 0.7f, 0.0f },
        { "end heights outside the square", 16, "0|-1|0.5|0.5|0.5|0.5|1|2", 1, 1.0f, 1.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto mapping = addMapping (c.type, { { ID::points, c.points }, { ID::curve_type, c.curveType },
                                                   { ID::parameter_id, harmonics } });
        setParameter (mapping, 0.5f);

        motion ({ { 16, c.value } });

        EXPECT_NEAR (parameterOf (mapping), c.expected, step);
        EXPECT_EQ (static_cast<double> (mapping[ID::display_norm_t]), static_cast<double> (c.value));
        preset().removeChild (mapping, nullptr);
    }
}

TEST_F (RingProcessorTest, ValuesThatAreNotNumbersOrLieOutsideTheRangeNeverReachAParameter)
{
    struct Case
    {
        int type;
        float value;
        float expectedParameter; // the parameter starts at 0.5
        bool displayed;
    };

    const Case cases[] {
        { 19, 0.42f, 0.42f, true }, { 20, 0.8f, 0.8f, true },  { 99, 0.33f, 0.33f, true },
        { 19, 1.7f, 1.0f, true },   { 20, -2.0f, 0.0f, true }, { 19, notANumber, 0.5f, false },
        { 19, inf, 0.5f, false },   { 20, -inf, 0.5f, false }, { 16, notANumber, 0.5f, false },
        { 21, notANumber, 0.5f, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.type) + " " + juce::String (c.value));
        const auto mapping = addMapping (c.type, { { ID::parameter_id, harmonics }, { ID::points, "0|0|0.5|0.5|0.5|0.5|1|1" },
                                                   { ID::curve_type, 1 }, { ID::button_event, "1|1" } });
        setParameter (mapping, 0.5f);

        motion ({ { 16, c.value } });
        runPendingMessages();

        EXPECT_NEAR (parameterOf (mapping), c.expectedParameter, step);
        EXPECT_EQ (mapping.hasProperty (ID::display_norm_t), c.displayed);
        if (c.displayed)
        {
            EXPECT_EQ (static_cast<double> (mapping[ID::display_norm_t]), static_cast<double> (c.value));
        }
        preset().removeChild (mapping, nullptr);
    }
}

TEST_F (RingProcessorTest, OnlyTheSlotIdOfAFunctionsPositionAmongTheFunctionsReachesIt)
{
    // The PLUGIN child comes first and does not count.
    const auto first = addMapping (19, { { ID::parameter_id, 5 } });
    const auto second = addMapping (19, { { ID::parameter_id, 6 } });
    const auto third = addMapping (19, { { ID::parameter_id, 7 } });
    for (const auto& m : { first, second, third })
        setParameter (m, 0.5f);

    motion ({ { 0, 0.1f }, { 15, 0.1f }, { 19, 0.1f }, { 17, 0.2f }, { 17, 0.7f } });

    EXPECT_NEAR (parameterOf (first), 0.5f, step);
    EXPECT_NEAR (parameterOf (second), 0.7f, step); // both pairs, in payload order
    EXPECT_NEAR (parameterOf (third), 0.5f, step);
    EXPECT_FALSE (first.hasProperty (ID::display_norm_t));
    EXPECT_EQ (static_cast<double> (second[ID::display_norm_t]), static_cast<double> (0.7f));
}

TEST_F (RingProcessorTest, MotionIsHeldBackWhileSlotsAreBeingSent)
{
    const auto mapping = addMapping (19, { { ID::parameter_id, harmonics }, { ID::key_command, "a" }, { ID::button_event, "1|6" } });
    setParameter (mapping, 0.5f);

    bank().setProperty (ID::selected_id, "preset1", nullptr);
    bank().setProperty (ID::selected_id, "preset0", nullptr);
    ASSERT_TRUE (processor->areSlotsBusy());

    motion ({ { 16, 6.0f } });
    runPendingMessages();

    EXPECT_NEAR (parameterOf (mapping), 0.5f, step);
    EXPECT_FALSE (mapping.hasProperty (ID::display_norm_t));
    EXPECT_TRUE (presses.empty());
}

TEST_F (RingProcessorTest, ClicksToggleByTheirButtonEventAndClickType)
{
    struct Case
    {
        const char* buttonEvent;
        int clickType;
        float value;
        float expected; // the parameter starts at 0
    };

    const Case cases[] {
        { "1|1", 0, 1.0f, 1.0f }, { "1|1", 0, 3.0f, 1.0f }, { "1|1", 0, 5.9f, 1.0f }, { "1|1", 0, 0.0f, 0.0f },
        { "1|1", 0, 2.0f, 0.0f }, { "1|3", 0, 0.0f, 1.0f }, { "1|3", 0, 1.0f, 1.0f }, { "1|3", 0, 2.0f, 0.0f },
        { "1|6", 2, 6.0f, 1.0f }, { "1|6", 2, 5.0f, 0.0f }, { "1|2", 2, 2.0f, 1.0f }, { "1|2", 2, 6.0f, 0.0f },
        { "1|6", 3, 6.0f, 0.0f }, { "1|4", 2, 4.0f, 0.0f }, { "x", 2, 6.0f, 0.0f },   { "1|1", 0, -1.0f, 0.0f },
        { "1|3", 0, 256.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.buttonEvent) + " type " + juce::String (c.clickType) + " value " + juce::String (c.value));
        const auto mapping = addMapping (21, { { ID::parameter_id, harmonics }, { ID::button_event, c.buttonEvent },
                                               { ID::click_type, c.clickType } });
        setParameter (mapping, 0.0f);

        motion ({ { 16, c.value } });
        EXPECT_NEAR (parameterOf (mapping), c.expected, step);

        // A toggle that acted toggles back on the same value; a click never shows a display value.
        if (c.expected > 0.0f)
        {
            motion ({ { 16, c.value } });
            EXPECT_NEAR (parameterOf (mapping), 0.0f, step);
        }

        EXPECT_FALSE (mapping.hasProperty (ID::display_norm_t));
        preset().removeChild (mapping, nullptr);
    }
}

TEST_F (RingProcessorTest, ATriggerSetsItsParameterAndLetsGoOfItAfterItsOwnDelay)
{
    const auto mapping = addMapping (21, { { ID::parameter_id, harmonics }, { ID::button_event, "1|6" }, { ID::click_type, 1 } });

    motion ({ { 16, 6.0f } });
    EXPECT_NEAR (parameterOf (mapping), 1.0f, step);
    runPendingMessages();
    EXPECT_NEAR (parameterOf (mapping), 1.0f, step); // not before its delay

    EXPECT_TRUE (pumpUntil ([&] { return parameterOf (mapping) == 0.0f; }, 2000));

    // A function that lost its parameter meanwhile keeps the value the trigger set.
    motion ({ { 16, 6.0f } });
    auto* parameter = processor->getPluginParam (mapping);
    ASSERT_NE (parameter, nullptr);
    preset().getChild (1).removeProperty (ID::parameter_id, nullptr);
    pumpMessages (3 * 100);
    EXPECT_NEAR (parameter->getValue(), 1.0f, step);
}

TEST_F (RingProcessorTest, ATriggerPendingWhenTheProcessorGoesDoesNothing)
{
    const auto mapping = addMapping (21, { { ID::parameter_id, harmonics }, { ID::button_event, "1|6" }, { ID::click_type, 1 } });
    motion ({ { 16, 6.0f } });

    processor.reset();
    pumpMessages (2 * 100); // the delay fires into a processor that is gone
    SUCCEED();
}

TEST_F (RingProcessorTest, FunctionsWithAKeyPressAndLetGoOfItByButtonEventAndValue)
{
    using P = RecordingKeys::Press;

    struct Case
    {
        const char* buttonEvent;
        float value;
        std::vector<P> expected;
    };

    const Case cases[] {
        { "1|1", 1.0f, { { "A", true } } },
        { "1|3", 1.0f, { { "A", true } } },
        { "1|1", 0.0f, { { "A", false } } },
        { "1|3", 3.0f, { { "A", false } } },
        { "1|1", 5.0f, { { "A", false } } },
        { "1|2", 2.0f, { { "A", true }, { "A", false } } },
        { "1|6", 6.0f, { { "A", true }, { "A", false } } },
        { "1|6", 1.0f, {} },
        { "1|2", 6.0f, {} },
        { "nonsense", 1.0f, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.buttonEvent) + " " + juce::String (c.value));
        presses.clear();
        // No parameter: the key is pressed all the same.
        const auto mapping = addMapping (20, { { ID::key_command, "a" }, { ID::button_event, c.buttonEvent } });

        motion ({ { 16, c.value } });
        EXPECT_TRUE (presses.empty()); // keys go after the handler has returned
        runPendingMessages();
        EXPECT_EQ (presses, c.expected);

        motion ({ { 16, 0.0f } }); // let go of what the case held
        runPendingMessages();
        preset().removeChild (mapping, nullptr);
    }
}

TEST_F (RingProcessorTest, AFunctionOfTheOutputModuleStillPressesItsKeyAndShowsItsValue)
{
    juce::ValueTree quintor (ID::QUINTOR);
    juce::ValueTree editedRing (ID::ZERRA);
    editedRing.setProperty (ID::selected, true, nullptr);
    editedRing.appendChild (quintor, nullptr);
    processor->state.getChildWithName (ID::DEVICES).addChild (editedRing, 0, nullptr);
    editedRing.setProperty (ID::editing, "QUINTOR", nullptr);
    clearSlotsBusy();

    const auto mapping = addMapping (16, { { ID::key_command, "b" }, { ID::button_event, "1|6" } }, quintor);
    motion ({ { 16, 6.0f } });
    runPendingMessages();

    EXPECT_EQ (presses, (std::vector<RecordingKeys::Press> { { "B", true }, { "B", false } }));
    EXPECT_EQ (static_cast<double> (mapping[ID::display_norm_t]), 6.0);
}

TEST_F (RingProcessorTest, HeldKeysAreLetGoOfWhenTheirFunctionOrPresetGoesOrTheProcessorEnds)
{
    using P = RecordingKeys::Press;

    auto holdKey = [this] (const char* key)
    {
        const auto mapping = addMapping (20, { { ID::key_command, key }, { ID::button_event, "1|1" } });
        motion ({ { (unsigned char) (16 + preset().indexOf (mapping) - 1), 1.0f } });
        runPendingMessages();
        return mapping;
    };

    // Removing a function lets go of its own key only.
    const auto a = holdKey ("a");
    const auto b = holdKey ("b");
    presses.clear();
    preset().removeChild (b, nullptr);
    EXPECT_EQ (presses, (std::vector<P> { { "B", false } }));

    // A preset switch lets go of every key.
    holdKey ("c");
    presses.clear();
    bank().setProperty (ID::selected_id, "preset1", nullptr);
    EXPECT_EQ (presses, (std::vector<P> { { "C", false }, { "A", false } }));

    // A key-down that arrives for a function no longer in the preset in use presses nothing.
    bank().setProperty (ID::selected_id, "preset0", nullptr);
    clearSlotsBusy();
    presses.clear();
    motion ({ { 16, 1.0f } });
    bank().setProperty (ID::selected_id, "preset1", nullptr);
    runPendingMessages();
    EXPECT_TRUE (presses.empty());

    // The processor going lets go of what is still held.
    bank().setProperty (ID::selected_id, "preset0", nullptr);
    clearSlotsBusy();
    motion ({ { 16, 1.0f } });
    runPendingMessages();
    presses.clear();
    processor.reset();
    EXPECT_EQ (presses, (std::vector<P> { { "A", false } }));
}
