#include "TesselVersion.h"
#include "ProcessorFixture.h"

#include "processor/Helpers.h"
#include "processor/ProcessorMessages.h"
#include "vocabulary/TreeHelpers.h"

using tessel::test::ProcessorTest;
using tessel::test::pumpMessages;
using tessel::test::runPendingMessages;
using tessel::test::RecordingAnalytics;

namespace
{
bool isUuidText (const juce::String& text)
{
    return text.length() == 32 && text.containsOnly ("0123456789abcdef");
}

/** A ring node in the first slot, editing the given mode, with a stored bank of the given presets. */
juce::ValueTree putEditedRingInSlotA (juce::ValueTree& state, const juce::String& editing, int numStoredPresets)
{
    juce::ValueTree ring (ID::ZERRA);
    ring.setProperty (ID::address, "00000000-0000-0000-0000-aabbccddee01", nullptr);
    ring.setProperty (ID::selected, true, nullptr);

    juce::ValueTree ringBank (ID::PRESET_BANK);
    ring.appendChild (ringBank, nullptr);

    for (int i = 0; i < numStoredPresets; ++i)
        ringBank.appendChild (Helpers::createNewPreset ("Stored " + juce::String (i)), nullptr);

    auto devices = state.getChildWithName (ID::DEVICES);
    devices.removeChild (0, nullptr);
    devices.addChild (ring, 0, nullptr);

    if (editing.isNotEmpty())
        ring.setProperty (ID::editing, editing, nullptr);

    return ring;
}
} // namespace

TEST_F (ProcessorTest, FreshProcessorHoldsDefaultBankAndTwoEmptySlots)
{
    const auto& state = processor->state;

    // The Bluetooth adapter's first report (one loop turn after construction) adds its status and the
    // remembered-devices node behind what the constructor made.
    ASSERT_EQ (state.getNumProperties(), 4);
    EXPECT_EQ (state.getPropertyName (0), ID::version);
    EXPECT_EQ (state[ID::version].toString(), Tessel::versionString);
    EXPECT_EQ (state.getPropertyName (1), ID::user_id);
    EXPECT_TRUE (isUuidText (state[ID::user_id].toString()));
    EXPECT_EQ (state.getPropertyName (2), ID::sidebar_visible);
    EXPECT_EQ (state.getPropertyName (3), ID::bluetooth_status);

    ASSERT_EQ (state.getNumChildren(), 4);
    EXPECT_TRUE (state.getChild (0).hasType (ID::PRESET_BANK));
    EXPECT_TRUE (state.getChild (1).hasType (ID::AVAILABLE_DEVICES));
    EXPECT_TRUE (state.getChild (2).hasType (ID::DEVICES));
    EXPECT_TRUE (state.getChild (3).hasType (ID::BLUETOOTH_DEVICES));
    EXPECT_EQ (state.getChild (2).getNumChildren(), 2);
    EXPECT_TRUE (state.getChild (2).getChild (1).hasType (ID::EMPTY_SLOT));

    EXPECT_EQ (selectedId(), idAt (0)) << "the default bank has no selection, so its first preset is selected";
    EXPECT_EQ (processor->getCurrentPreset(), bank().getChild (0));
    enableAnalytics();
    processor->state.setProperty (ID::sidebar_visible, false, nullptr);
    ASSERT_EQ (RecordingAnalytics::get().events.size(), 1u);
    EXPECT_EQ (RecordingAnalytics::get().events[0].userID, state[ID::user_id].toString());

    const auto log = logText();
    EXPECT_TRUE (log.contains (juce::String (" - Tessel v") + Tessel::versionString + "\r\n")) << log;
    EXPECT_TRUE (log.contains (" - Operating System: Linux")) << log;
    EXPECT_TRUE (log.contains (" - savedPluginList not found\r\n")) << log;
    EXPECT_NE (dynamic_cast<TesselLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
    EXPECT_EQ (TesselAudioProcessor::getPropertiesFileLocation(),
               folder.getChildFile ("config/Corvel Instruments/Tessel"));
}

TEST_F (ProcessorTest, CurrentPresetFollowsTheEditedRing)
{
    auto state = processor->state;
    bank().setProperty (ID::selected_id, idAt (1), nullptr);
    EXPECT_EQ (processor->getCurrentPreset(), bank().getChild (1));

    auto ring = putEditedRingInSlotA (state, "STANDALONE", 3);
    auto ringBank = ring.getChildWithName (ID::PRESET_BANK);
    ringBank.setProperty (ID::selected_id, ringBank.getChild (2)[ID::id], nullptr);
    EXPECT_EQ (processor->getCurrentPreset(), ringBank.getChild (2));
    EXPECT_EQ (processor->getPresetBank(), ringBank);

    ring.setProperty (ID::editing, "QUINTOR", nullptr);
    EXPECT_FALSE (processor->getCurrentPreset().isValid()) << "no module node: no fall-back to the application bank";
    EXPECT_EQ (processor->getPresetBank(), ringBank);

    juce::ValueTree module (ID::QUINTOR);
    ring.appendChild (module, nullptr);
    EXPECT_EQ (processor->getCurrentPreset(), module);

    ring.removeProperty (ID::editing, nullptr);
    EXPECT_EQ (processor->getCurrentPreset(), bank().getChild (1));
    EXPECT_EQ (processor->getPresetBank(), bank());

    bank().setProperty (ID::selected_id, "no such preset", nullptr);
    EXPECT_FALSE (processor->getCurrentPreset().isValid());
}

TEST_F (ProcessorTest, PresetMessagesStepAndWrap)
{
    const auto last = bank().getNumChildren() - 1;

    struct Step
    {
        std::function<juce::Message*()> make;
        int expectedIndex;
    };

    // Each step starts from the selection the previous one left.
    const std::vector<Step> steps {
        { [] { return new TesselAudioProcessor::DecrementPreset(); }, last },
        { [] { return new TesselAudioProcessor::IncrementPreset(); }, 0 },
        { [] { return new TesselAudioProcessor::IncrementPreset(); }, 1 },
        { [] { return new TesselAudioProcessor::SelectPreset (5); }, 5 },
        { [last] { return new TesselAudioProcessor::SelectPreset (last); }, last },
        { [] { return new TesselAudioProcessor::IncrementPreset(); }, 0 },
    };

    for (const auto& step : steps)
    {
        processor->postMessage (step.make());
        runPendingMessages();
        EXPECT_EQ (selectedId(), idAt (step.expectedIndex));
    }

    processor->postMessage (new TesselAudioProcessor::SelectPreset (bank().getNumChildren()));
    runPendingMessages();
    EXPECT_TRUE (selectedId().isEmpty()) << "an index past the end clears the selection";

    processor->postMessage (new TesselAudioProcessor::IncrementPreset());
    runPendingMessages();
    EXPECT_EQ (selectedId(), idAt (0)) << "next with no current preset selects the first";

    processor->postMessage (new TesselAudioProcessor::SelectPreset (-1));
    processor->postMessage (new TesselAudioProcessor::DecrementPreset());
    runPendingMessages();
    EXPECT_EQ (selectedId(), idAt (last)) << "previous with no current preset selects the last";
    EXPECT_TRUE (alerts->warnings.empty());
}

TEST_F (ProcessorTest, RingPresetCommandsStepOnTheNextLoopTurn)
{
    bank().setProperty (ID::selected_id, idAt (1), nullptr);
    const auto count = bank().getNumChildren();

    juce::ValueTree root = processor->state;
    const auto children = root.getNumChildren();
    message (root, ID::INCREMENT_PRESET);
    EXPECT_EQ (selectedId(), idAt (1)) << "the selection changes one loop turn later";
    runPendingMessages();
    EXPECT_EQ (selectedId(), idAt (2));

    // Two commands within one turn both step from the same preset.
    message (root, ID::INCREMENT_PRESET);
    message (root, ID::INCREMENT_PRESET);
    runPendingMessages();
    EXPECT_EQ (selectedId(), idAt (3));

    bank().setProperty (ID::selected_id, idAt (0), nullptr);
    message (root, ID::DECREMENT_PRESET);
    runPendingMessages();
    EXPECT_EQ (selectedId(), idAt (count - 1));
    EXPECT_EQ (root.getNumChildren(), children) << "command nodes leave nothing behind";
}

TEST_F (ProcessorTest, PresetStepOnAnEmptyBankIsRefusedAndKeepsTheSelection)
{
    auto state = processor->state;
    auto ring = putEditedRingInSlotA (state, "STANDALONE", 0);
    auto ringBank = ring.getChildWithName (ID::PRESET_BANK);
    ringBank.setProperty (ID::selected_id, "kept", nullptr);

    processor->postMessage (new TesselAudioProcessor::IncrementPreset());
    processor->postMessage (new TesselAudioProcessor::DecrementPreset());
    runPendingMessages();
    EXPECT_EQ (ringBank[ID::selected_id].toString(), "kept");
    ASSERT_EQ (alerts->warnings.size(), 2u) << "the user asked from the window: each refusal is shown";
    EXPECT_EQ (alerts->warnings[0].title, "Can't select the next preset");

    message (state, ID::INCREMENT_PRESET);
    runPendingMessages();
    EXPECT_EQ (ringBank[ID::selected_id].toString(), "kept");
    EXPECT_EQ (alerts->warnings.size(), 2u) << "a ring button gets a log line only";
    EXPECT_TRUE (logText().contains ("Can't select the next preset: The preset bank holds no presets.")) << logText();
}

// A ring's stored preset that could not be read only holds its place in the ring's bank: as it is read
// it is not selected, as every preset read was, stepping passes it by, and selected it is nothing to
// edit.
TEST_F (ProcessorTest, ARingsPresetThatCouldNotBeReadIsNeverTheOneSelected)
{
    auto state = processor->state;
    auto ring = putEditedRingInSlotA (state, "STANDALONE", 2);
    auto ringBank = ring.getChildWithName (ID::PRESET_BANK);
    const auto idOf = [&ringBank] (int i) { return ringBank.getChild (i)[ID::id].toString(); };
    ringBank.setProperty (ID::selected_id, idOf (1), nullptr);

    ringBank.appendChild (juce::ValueTree (ID::PRESET, { { ID::id, "unread" }, { ID::unreadable, true } }), nullptr);
    runPendingMessages();
    EXPECT_EQ (ringBank[ID::selected_id].toString(), idOf (1));

    for (int step = 1; step <= 20; ++step)
    {
        SCOPED_TRACE ("step " + std::to_string (step));
        const auto forward = step % 4 < 2;
        processor->postMessage (forward ? (juce::Message*) new TesselAudioProcessor::IncrementPreset()
                                        : (juce::Message*) new TesselAudioProcessor::DecrementPreset());
        message (state, forward ? ID::INCREMENT_PRESET : ID::DECREMENT_PRESET);
        runPendingMessages();
        EXPECT_NE (ringBank[ID::selected_id].toString(), "unread");
        EXPECT_TRUE (processor->getCurrentPreset().isValid());
    }

    const auto before = ringBank[ID::selected_id].toString();
    processor->postMessage (new TesselAudioProcessor::SelectPreset (2));
    runPendingMessages();
    EXPECT_EQ (ringBank[ID::selected_id].toString(), before) << "the digit key of its place selects nothing";

    // The preset before it removed while selected: the selection goes to the one before, not to it.
    ringBank.setProperty (ID::selected_id, idOf (1), nullptr);
    ringBank.removeChild (1, nullptr);
    runPendingMessages();
    EXPECT_EQ (ringBank[ID::selected_id].toString(), idOf (0));

    ringBank.setProperty (ID::selected_id, "unread", nullptr);
    EXPECT_FALSE (processor->getCurrentPreset().isValid()) << "nothing to edit";
}

TEST_F (ProcessorTest, PresetSwitchRequestsPatchAndAppliesActiveByDefault)
{
    auto state = processor->state;
    auto ring = putEditedRingInSlotA (state, {}, 0);
    runPendingMessages();

    bank().getChild (3).setProperty (ID::active_by_default, false, nullptr);
    bank().setProperty (ID::selected_id, idAt (3), nullptr);
    EXPECT_TRUE (processor->isPatchPending());
    EXPECT_TRUE (processor->areSlotsBusy());
    runPendingMessages();
    EXPECT_FALSE (static_cast<bool> (ring[ID::active]));

    bank().setProperty (ID::selected_id, idAt (4), nullptr);
    runPendingMessages();
    EXPECT_TRUE (static_cast<bool> (ring[ID::active]));

    ring.setProperty (ID::is_sending_slots, true, nullptr);
    ring.setProperty (ID::is_sending_slots, false, nullptr);
    EXPECT_FALSE (processor->areSlotsBusy()) << "the acknowledgement of every ring in a slot frees the slots";
}

TEST_F (ProcessorTest, OnlyASelectionThatChangesTheCurrentPresetSwitchesWhatSounds)
{
    auto state = processor->state;
    processor->prepareToPlay (48000.0, 256);
    const auto playBlock = [this]
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        processor->processBlock (buffer, midi);
    };

    auto ring = putEditedRingInSlotA (state, {}, 3);
    auto ringBank = ring.getChildWithName (ID::PRESET_BANK);
    runPendingMessages();
    playBlock();

    struct Step
    {
        const char* editing; // the ring's `editing` while its bank's selection changes ("" for none)
        bool switches;
    };

    const Step steps[] {
        { "", false },          // the ring's bank fills or steps while the application bank sounds
        { "QUINTOR", false },   // the ring's output module sounds, whatever its bank selects
        { "STANDALONE", true }, // the ring's bank is the one that sounds
    };

    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE (steps[i].editing);

        if (*steps[i].editing != 0)
            ring.setProperty (ID::editing, steps[i].editing, nullptr);

        playBlock(); // the patch the editing switch asked for
        ring.setProperty (ID::is_sending_slots, false, nullptr);
        ASSERT_FALSE (processor->isPatchPending());
        ASSERT_FALSE (processor->areSlotsBusy());

        ringBank.setProperty (ID::selected_id, ringBank.getChild (i)[ID::id], nullptr);
        EXPECT_EQ (processor->isPatchPending(), steps[i].switches);
        EXPECT_EQ (processor->areSlotsBusy(), steps[i].switches);
    }
}

TEST_F (ProcessorTest, UserEditsUndoInHalfSecondSteps)
{
    auto& undo = processor->getUndoManager();
    auto preset = bank().getChild (0);
    const auto originalName = preset[ID::custom_preset_name];

    undo.beginNewTransaction();
    preset.setProperty (ID::custom_preset_name, "First", &undo);
    preset.setProperty (ID::midi_program, 5, &undo);
    ASSERT_TRUE (tessel::test::pumpUntil ([&] { return undo.getNumActionsInCurrentTransaction() == 0; }))
        << "the undo timer starts a new transaction within its period";
    preset.setProperty (ID::custom_preset_name, "Second", &undo);

    ASSERT_TRUE (undo.undo());
    EXPECT_EQ (preset[ID::custom_preset_name].toString(), "First");
    EXPECT_EQ (static_cast<int> (preset[ID::midi_program]), 5);
    ASSERT_TRUE (undo.undo());
    EXPECT_EQ (preset[ID::custom_preset_name], originalName);
    EXPECT_FALSE (preset.hasProperty (ID::midi_program));
}

TEST_F (ProcessorTest, RemovingAPluginClearsItsParametersUndoably)
{
    auto& undo = processor->getUndoManager();
    auto preset = bank().getChild (0);
    const auto mappingsBefore = preset.createCopy();

    undo.beginNewTransaction();
    preset.removeChild (preset.getChildWithName (ID::PLUGIN), &undo);

    for (const auto& mapping : preset)
        EXPECT_FALSE (mapping.hasProperty (ID::parameter_id));

    ASSERT_TRUE (undo.undo());
    EXPECT_TRUE (preset.isEquivalentTo (mappingsBefore));
}

TEST_F (ProcessorTest, MidiChannelChangeReencodesExtraMidiUndoably)
{
    auto& undo = processor->getUndoManager();
    auto preset = bank().getChild (0);
    auto controlChange = preset.getChild (1);
    auto notAMessage = preset.getChild (2);
    controlChange.setProperty (ID::aux_midi, "b0 07 00", nullptr);
    notAMessage.setProperty (ID::aux_midi, "b0 80 00", nullptr);

    undo.beginNewTransaction();
    preset.setProperty (ID::midi_channel, 5, &undo);
    runPendingMessages();
    EXPECT_EQ (controlChange[ID::aux_midi].toString(), "b5 07 00");
    EXPECT_EQ (notAMessage[ID::aux_midi].toString(), "b0 80 00");

    ASSERT_TRUE (undo.undo());
    runPendingMessages();
    EXPECT_EQ (controlChange[ID::aux_midi].toString(), "b0 07 00");
}

TEST_F (ProcessorTest, RemovedPresetsPassTheSelectionOn)
{
    auto bankTree = bank();
    bankTree.setProperty (ID::selected_id, idAt (1), nullptr);
    const auto third = idAt (2);
    bankTree.removeChild (1, nullptr);
    EXPECT_EQ (selectedId(), third) << "the preset that moved into the removed one's place";

    bankTree.setProperty (ID::selected_id, idAt (bankTree.getNumChildren() - 1), nullptr);
    bankTree.removeChild (bankTree.getNumChildren() - 1, nullptr);
    EXPECT_EQ (selectedId(), idAt (bankTree.getNumChildren() - 1)) << "the new last one";

    bankTree.removeAllChildren (nullptr);
    runPendingMessages();
    ASSERT_EQ (bankTree.getNumChildren(), 1) << "the bank in use is never left empty";
    EXPECT_EQ (bankTree.getChild (0)[ID::name].toString(), "");
    EXPECT_EQ (selectedId(), idAt (0));
}

TEST_F (ProcessorTest, NewRingMovesIntoAvailableDevices)
{
    juce::ValueTree command (ID::NEW_DEVICE);
    juce::ValueTree ring (ID::ZERRA);
    command.appendChild (ring, nullptr);

    auto root = processor->state;
    root.appendChild (command, nullptr);
    root.removeChild (command, nullptr);

    EXPECT_EQ (ring.getParent(), root.getChildWithName (ID::AVAILABLE_DEVICES));
    EXPECT_EQ (ring[ID::active], bank().getChild (0)[ID::active_by_default]);
}

TEST_F (ProcessorTest, ChangesAreRecordedForTheSlotPush)
{
    bank().getChild (0).setProperty (ID::midi_channel, 2, nullptr);
    bank().moveChild (0, 1, nullptr);
    const auto recorded = processor->getChangedIds();
    EXPECT_NE (std::find (recorded.begin(), recorded.end(), ID::midi_channel), recorded.end());
    EXPECT_NE (std::find (recorded.begin(), recorded.end(), ID::PRESET_BANK), recorded.end());
}

TEST_F (ProcessorTest, AnalyticsEventsOnlyWithConsent)
{
    auto& recorded = RecordingAnalytics::get();
    bank().setProperty (ID::selected_id, idAt (2), nullptr);
    processor->state.setProperty (ID::sidebar_visible, false, nullptr);
    EXPECT_TRUE (recorded.events.empty());

    enableAnalytics();
    auto preset = bank().getChild (3);
    preset.setProperty (ID::open_by_default, true, nullptr);
    bank().setProperty (ID::selected_id, idAt (3), nullptr);
    EXPECT_EQ (recorded.pages(), juce::StringArray ({ "plugin_window", "Preset" }));
    EXPECT_EQ (recorded.events[0].parameters["label"], "Velora");
    EXPECT_EQ (recorded.events[0].eventType, 0);
    EXPECT_EQ (recorded.events[1].eventType, 4);

    recorded.events.clear();
    processor->state.setProperty (ID::sidebar_visible, true, nullptr);
    bank().removeChild (2, nullptr);
    ASSERT_EQ (recorded.events.size(), 2u);
    EXPECT_EQ (recorded.events[0].name, "sidebar_visible");
    EXPECT_EQ (recorded.events[0].parameters["value"], "1");
    EXPECT_EQ (recorded.events[1].name, "delete_preset");
    EXPECT_EQ (recorded.events[1].parameters["value"], "2");
}

TEST (Helpers, NewPresetHasItsFivePropertiesInOrder)
{
    const auto a = Helpers::createNewPreset ("Preset");
    const auto b = Helpers::createNewPreset ({});

    ASSERT_EQ (a.getNumProperties(), 5);
    const juce::Identifier expected[] = { ID::name, ID::open_by_default, ID::active_by_default, ID::accumulative_movements, ID::id };
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (a.getPropertyName (i), expected[i]);

    EXPECT_EQ (a[ID::name].toString(), "Preset");
    EXPECT_FALSE (static_cast<bool> (a[ID::open_by_default]));
    EXPECT_TRUE (static_cast<bool> (a[ID::active_by_default]));
    EXPECT_EQ (a.getNumChildren(), 0);
    EXPECT_EQ (a[ID::id].toString().length(), 32);
    EXPECT_NE (a[ID::id], b[ID::id]);
}
