// From a simulated ring to a hosted instrument's parameter: the processor over the simulated Bluetooth
// stack with two rings, its real timers and ring connections, the built-in synthesizer hosted.

#include "model/NewPreset.h"
#include "processor/ProcessorMessages.h"

#include "ByteSupport.h"
#include "ManualTimers.h"
#include "RingProcessorFixture.h"

using namespace tessel::test;

namespace
{
constexpr int harmonics = 5;
} // namespace

TEST_F (RingEndToEndTest, ARingIsFoundPlacedConfiguredAndItsMotionMovesTheInstrument)
{
    auto ringA = connect (1);
    EXPECT_EQ (devices().indexOf (ringA), 0);
    EXPECT_TRUE (devices().getChild (1).hasType (ID::EMPTY_SLOT));
    EXPECT_TRUE (static_cast<bool> (entryOf (1)[ID::is_connected]));

    // One tilt of the first preset for ring A: the ring receives its slots as bytes.
    ringA.setProperty (ID::active, true, nullptr);
    ringA.setProperty (ID::tap_sensitivity, 0.5, nullptr);
    auto pushes = countPushes (1);
    const auto tilt = addMapping (16, { { ID::zerra_id, 0 }, { ID::points, "0|0|0.5|0.5|0.5|0.5|1|1" }, { ID::curve_type, 1 },
                                        { ID::center_value, 0.0 }, { ID::parameter_id, harmonics } });
    waitForSlots (1, pushes);

    EXPECT_EQ (toHex (ring (1).lastSlotPush),
               toHex (hex ("01 01 00 00 | 00 00 | 00 00 | 00 00 | 0A D7 A3 3D | 00 00 C0 3E | CD CC 4C 3D"
                           "| 01 | 10 01 00 00 | 00 00 00 00"
                           "| 00 00 00 00 00 00 00 00 00 00 00 3F 00 00 00 3F"
                           "| 00 00 00 3F 00 00 00 3F 00 00 80 3F 00 00 80 3F"
                           "| 01 00 00 00 | 00 00 00 00 00 00 00 00 | DB 0F C9 BF")));

    // Motion moves the synthesizer's parameter along the function's curve.
    struct Case
    {
        const char* points;
        int curveType;
        float value, expected;
    };

    const Case cases[] {
        { "0|0|0.5|0.5|0.5|0.5|1|1", 1, 0.3f, 0.3f },
        { "0|0|0|0|0|0|1|1", 3, 0.5f, 0.25f },
        { "0|0|0|1|1|0|1|1", 2, 0.2f, 0.39f },
        { "0.2|0.1|0.5|0.5|0.5|0.5|0.8|0.9", 1, 0.65f, 0.7f },
        { "0.2|0.1|0.5|0.5|0.5|0.5|0.8|0.9", 1, 0.05f, 0.1f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.points) + " at " + juce::String (c.value));
        auto function = preset().getChild (1);
        const auto edited = function[ID::points].toString() != c.points || static_cast<int> (function[ID::curve_type]) != c.curveType;
        pushes = countPushes (1);
        function.setProperty (ID::points, c.points, nullptr);
        function.setProperty (ID::curve_type, c.curveType, nullptr);
        if (edited) // an edit reaches the ring before the ring's next motion
            waitForSlots (1, pushes);

        send (1, { { 16, c.value } });
        EXPECT_TRUE (pumpUntil ([&] { return std::abs (parameterOf (tilt) - c.expected) < 0.006f; }, 2000))
            << parameterOf (tilt);
        EXPECT_EQ (static_cast<double> (tilt[ID::display_norm_t]), static_cast<double> (c.value));
    }
}

TEST_F (RingEndToEndTest, RingButtonsStepThroughThePresetsAndWrap)
{
    connect (1);

    for (const auto& [button, expected] : { std::pair { Zerra::Query::next_preset, "preset1" },
                                            std::pair { Zerra::Query::previous_preset, "preset0" },
                                            std::pair { Zerra::Query::previous_preset, "preset2" },
                                            std::pair { Zerra::Query::next_preset, "preset0" } })
    {
        ring (1).pressButton (button);
        const juce::String wanted (expected); // a lambda may not capture a structured binding before C++20
        EXPECT_TRUE (pumpUntil ([&] { return selectedId() == wanted; }, 3000)) << wanted;
    }
}

TEST_F (RingEndToEndTest, ClicksAndKeysFollowTheRingsButtonValues)
{
    connect (1);
    auto pushes = countPushes (1);
    const auto trigger = addMapping (21, { { ID::zerra_id, 0 }, { ID::parameter_id, harmonics }, { ID::button_event, "1|6" }, { ID::click_type, 1 } });
    const auto toggle = addMapping (21, { { ID::zerra_id, 0 }, { ID::parameter_id, 6 }, { ID::button_event, "1|6" }, { ID::click_type, 2 } });
    addMapping (20, { { ID::zerra_id, 0 }, { ID::key_command, "k" }, { ID::button_event, "1|6" } });
    waitForSlots (1, pushes);
    setParameter (trigger, 0.0f);
    setParameter (toggle, 0.0f);

    send (1, { { 16, 6.0f }, { 17, 6.0f }, { 18, 6.0f } });
    ASSERT_TRUE (pumpUntil ([&] { return parameterOf (trigger) == 1.0f; }, 2000));
    EXPECT_NEAR (parameterOf (toggle), 1.0f, 0.006f);
    EXPECT_TRUE (pumpUntil ([&] { return parameterOf (trigger) == 0.0f; }, 2000)) << "the trigger lets go after 100 ms";
    EXPECT_NEAR (parameterOf (toggle), 1.0f, 0.006f);
    EXPECT_EQ (presses, (std::vector<RecordingKeys::Press> { { "K", true }, { "K", false } }));
}

TEST_F (RingEndToEndTest, AKeyHeldByARingIsLetGoOfWhenTheRingIsLost)
{
    connect (1);
    auto pushes = countPushes (1);
    addMapping (20, { { ID::zerra_id, 0 }, { ID::key_command, "k" }, { ID::button_event, "1|1" } });
    waitForSlots (1, pushes);

    send (1, { { 16, 1.0f } });
    ASSERT_TRUE (pumpUntil ([&] { return ! presses.empty(); }, 2000));
    EXPECT_EQ (presses, (std::vector<RecordingKeys::Press> { { "K", true } })) << "held down by the ring";

    // The ring goes out of range while it holds the key: no key may stay down on the desktop.
    ring (1).disconnectFromCentral (true);
    EXPECT_TRUE (pumpUntil ([&] { return presses.size() == 2; }, 3000));
    EXPECT_EQ (presses, (std::vector<RecordingKeys::Press> { { "K", true }, { "K", false } }));
}

TEST_F (RingEndToEndTest, ASecondRingTakesSlotBAndRemovingARingFreesItsSlot)
{
    const auto addressA = ring (1).getAddress(), addressB = ring (2).getAddress();
    connect (1);
    connect (2);
    EXPECT_EQ (devices().getChild (0)[ID::address].toString(), addressA);
    EXPECT_EQ (devices().getChild (1)[ID::address].toString(), addressB);

    // Recenter and identify reach the ring they name.
    processor->postMessage (new RecenterZerra (addressB));
    processor->postMessage (new IdentifyZerraMessage (addressB));
    EXPECT_TRUE (pumpUntil ([&] { return ring (2).recenterCount == 1 && ring (2).identifyCount == 1; }, 3000));
    EXPECT_EQ (ring (1).recenterCount, 0);

    // The user lets ring A go: its slot is free, ring B stays where it is.
    entryOf (1).setProperty (ID::autoconnect, false, nullptr);
    EXPECT_TRUE (devices().getChild (0).hasType (ID::EMPTY_SLOT));
    EXPECT_EQ (devices().getChild (1)[ID::address].toString(), addressB);
    EXPECT_FALSE (entryOf (1).hasProperty (ID::is_connected));

    // Switching the adapter off closes ring B too.
    backend->setPower (BleBackend::Power::off);
    EXPECT_TRUE (pumpUntil ([&] { return devices().getChild (1).hasType (ID::EMPTY_SLOT); }, 3000));
}

TEST_F (RingEndToEndTest, ARingThatNeverAcknowledgesItsSlotsHoldsMotionBackOnlyForAWhile)
{
    connect (1);
    const auto tilt = addMapping (16, { { ID::zerra_id, 0 }, { ID::parameter_id, harmonics } });
    ring (1).answersToDrop[0x65] = 1000; // from here on
    const auto pushes = countPushes (1);
    preset().getChild (1).setProperty (ID::points, "0|0|0|0|0|0|1|1", nullptr);
    ASSERT_TRUE (pumpUntil ([&] { return countPushes (1) > pushes && processor->areSlotsBusy(); }, 3000));

    // No acknowledgement comes: motion waits, then goes again once the wait has run out, logged (the
    // push goes again meanwhile, but holds motion back no more).
    send (1, { { 16, 0.5f } });
    runPendingMessages();
    EXPECT_FALSE (tilt.hasProperty (ID::display_norm_t));
    EXPECT_TRUE (pumpUntil ([&] { return ! processor->areSlotsBusy(); }, 3000));
    EXPECT_TRUE (logText().contains ("did not acknowledge its slots within 1000 ms"));

    send (1, { { 16, 0.5f } });
    EXPECT_TRUE (pumpUntil ([&] { return tilt.hasProperty (ID::display_norm_t); }, 2000));
}

TEST_F (RingEndToEndTest, ARingThatCannotBeReachedIsDroppedAfterItsConnectionCheck)
{
    ring (1).acceptsConnections = false;
    entryOf (1).setProperty (ID::autoconnect, true, nullptr);

    EXPECT_TRUE (pumpUntil ([&] { return logText().contains ("Timed out connecting to device: Zerra 1"); }, 8000));
    EXPECT_TRUE (devices().getChild (0).hasType (ID::EMPTY_SLOT));
    EXPECT_TRUE (available().getNumChildren() == 0);
}

TEST_F (RingEndToEndTest, ASecondRingReadingItsBankLeavesTheNoteThatSoundsAlone)
{
    connect (1);
    ring (2).setStoredPresetCount (12);

    juce::AudioBuffer<float> buffer (2, 256);
    int patchedBlocks = 0;
    const auto render = [&] (juce::MidiBuffer midi = {})
    {
        // A re-patch sends All Notes Off on every channel and resets the plug-ins before the block.
        patchedBlocks += processor->isPatchPending() ? 1 : 0;
        buffer.clear();
        processor->processBlock (buffer, midi);
        return buffer.getRMSLevel (0, 0, buffer.getNumSamples());
    };

    // Whatever ring A's connection left pending is patched, then a note is held on the synthesizer.
    for (int block = 0; block < 4; ++block)
        render();

    juce::MidiBuffer noteOn;
    noteOn.addEvent (juce::MidiMessage::noteOn (1, 57, (juce::uint8) 100), 0);
    render (noteOn);

    float reference = 0.0f;
    for (int block = 0; block < 40; ++block)
        reference = render();
    ASSERT_GT (reference, 0.01f);
    patchedBlocks = 0;

    // Ring B connects and its twelve stored presets are read into its bank, each selected in turn,
    // while the audio goes on block by block.
    entryOf (2).setProperty (ID::autoconnect, true, nullptr);
    const auto address = ring (2).getAddress();
    const auto loaded = [&]
    {
        return devices().getChildWithProperty (ID::address, address).getChildWithName (ID::PRESET_BANK).getNumChildren() == 12;
    };

    float quietest = reference;
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + 15000;

    while (! loaded() && juce::Time::getMillisecondCounterHiRes() < deadline)
    {
        pumpMessages (2);
        quietest = std::min (quietest, render());
    }

    ASSERT_TRUE (loaded());

    // Long enough after the last preset for a released note to have died away.
    for (int block = 0; block < 60; ++block)
    {
        pumpMessages (1);
        quietest = std::min (quietest, render());
    }

    EXPECT_EQ (patchedBlocks, 0) << "the preset that sounds never changed";
    EXPECT_GT (quietest, 0.25f * reference) << "the held note went on without a gap";
}

namespace
{
/** The processor over the two simulated rings, its link's timers on a clock the test moves. */
class ManualClockRingTest : public RingEndToEndTest
{
protected:
    void SetUp() override
    {
        RingProcessorTest::SetUp();
        remakeProcessor (2, timers);
        installSynthesizerBank();
        ASSERT_TRUE (timers.runUntil ([this] { return remembered().getNumChildren() == 2; }));
    }

    ManualTimers timers;
};

constexpr int countRounds = 5; // the rounds in which a ring's bank loader asks for the count, three sends each
} // namespace

// Firmware that never answered the count was asked again every 30 s for as long as it stayed connected,
// and the user was never told why its bank stayed empty. The asking ends after its last round; the user
// is told once, in words, to connect the ring again, and "+" says the same.
TEST_F (ManualClockRingTest, ARingThatNeverTellsItsCountIsAskedInRoundsThatEndAndTheUserIsToldOnce)
{
    ring (1).answersToDrop[0x7c] = 1000;
    entryOf (1).setProperty (ID::autoconnect, true, nullptr);
    ASSERT_TRUE (timers.runUntil ([this] { return devices().getChild (0).hasType (ID::ZERRA); }, 60000));
    const auto bank = devices().getChild (0).getChildWithName (ID::PRESET_BANK);
    ASSERT_TRUE (bank.isValid());

    const auto countRequests = [this]
    {
        const auto& ids = ring (1).receivedIds;
        return (int) std::count (ids.begin(), ids.end(), std::uint8_t { 0x7c });
    };
    const auto told = [this]
    {
        return (int) std::count_if (alerts->warnings.begin(), alerts->warnings.end(),
                                    [] (const RecordingAlerts::Alert& a) { return a.title == "Ring presets not read"; });
    };

    for (int halfMinute = 1; halfMinute <= 20; ++halfMinute)
    {
        SCOPED_TRACE ("after " + std::to_string (halfMinute * 30) + " s");
        timers.advance (30000);
        runPendingMessages();
        EXPECT_LE (countRequests(), 3 * countRounds);
        EXPECT_LE (told(), 1);
    }

    EXPECT_EQ (countRequests(), 3 * countRounds);
    ASSERT_EQ (told(), 1);
    EXPECT_EQ (alerts->warnings.back().message,
               "Zerra 1 has not said how many presets it holds, so its stored presets cannot be shown and none can be "
               "added to it. Tessel has stopped asking: connect the ring again (switch it off and on) to read its "
               "presets.");

    EXPECT_FALSE (Model::appendNewPreset (bank, &processor->getUndoManager()).isValid());
    runPendingMessages();
    EXPECT_EQ (alerts->warnings.back().message,
               "\"New Preset\" is not added: Zerra 1 has not said yet how many presets it holds, and a ring holds 12. "
               "Tessel has stopped asking it; connect the ring again, then add the preset once the ring's presets "
               "show.");
    EXPECT_EQ (countRequests(), 3 * countRounds) << "not asked again";
}
