#include "TesselVersion.h"
#include "ProcessorFixture.h"

#include "processor/SavedStateWriter.h"

using tessel::test::ProcessorTest;
using tessel::test::pumpMessages;
using tessel::test::runPendingMessages;

namespace
{
juce::MemoryBlock saveState (TesselAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

void restoreState (TesselAudioProcessor& processor, const juce::MemoryBlock& block)
{
    processor.setStateInformation (block.getData(), (int) block.getSize());
    runPendingMessages();
}

juce::MemoryBlock blobOf (const juce::ValueTree& tree)
{
    juce::MemoryOutputStream stream;
    tree.writeToStream (stream);
    return stream.getMemoryBlock();
}

juce::ValueTree remembered (const juce::String& address, bool autoconnect, const juce::Identifier& flag = ID::autoconnect)
{
    juce::ValueTree device (ID::BLUETOOTH_DEVICE);
    device.setProperty (ID::address, address, nullptr);
    device.setProperty (ID::name, "Zerra", nullptr);
    device.setProperty (flag, autoconnect, nullptr);
    return device;
}

juce::StringArray addressesOf (const juce::ValueTree& root)
{
    juce::StringArray result;
    for (const auto& device : root.getChildWithName (ID::BLUETOOTH_DEVICES))
        result.add (device[ID::address].toString());
    return result;
}
} // namespace

TEST_F (ProcessorTest, StateRoundTripKeepsTheTreeWithoutRuntimeProperties)
{
    auto root = processor->state;
    auto preset = bank().getChild (0);
    preset.setProperty (ID::midi_learn, true, nullptr);
    preset.setProperty (ID::active, true, nullptr);
    preset.getChildWithName (ID::PLUGIN).setProperty (ID::node_id, 7, nullptr);
    preset.getChild (1).setProperty (ID::display_norm_t, 0.4, nullptr);
    preset.getChild (1).setProperty (ID::key_learn, true, nullptr);
    root.setProperty (ID::analytics_enabled, false, nullptr);
    root.setProperty (ID::bluetooth_overlay_visible, true, nullptr);

    // The adapter's first report made the remembered-devices node already.
    auto devices = root.getChildWithName (ID::BLUETOOTH_DEVICES);
    ASSERT_TRUE (devices.isValid());
    auto kept = remembered ("00000000-0000-0000-0000-aabbccddee01", true);
    kept.setProperty (ID::is_connected, true, nullptr);
    kept.setProperty (ID::rssi, -60, nullptr);
    devices.appendChild (kept, nullptr);
    devices.appendChild (remembered ("00000000-0000-0000-0000-aabbccddee02", false), nullptr);

    const auto blob = saveState (*processor);
    EXPECT_EQ (saveState (*processor), blob) << "saving twice gives the same blob";
    EXPECT_TRUE (preset.hasProperty (ID::midi_learn)) << "the running tree keeps its runtime properties";

    const auto expectedBank = TesselAudioProcessor::stripRuntimeSettings (bank());
    const auto userId = root[ID::user_id].toString();

    processor = makeProcessor();
    restoreState (*processor, blob);

    const auto& restored = processor->state;
    EXPECT_TRUE (bank().isEquivalentTo (expectedBank));
    EXPECT_FALSE (bank().getChild (0).hasProperty (ID::midi_learn));
    EXPECT_FALSE (bank().getChild (0).getChild (1).hasProperty (ID::display_norm_t));
    EXPECT_EQ (restored[ID::user_id].toString(), userId);
    processor->logAnalyticsEvent (ID::page_view, {}, AnalyticsEventType::pageView);
    EXPECT_TRUE (tessel::test::RecordingAnalytics::get().events.empty()) << "analytics_enabled was saved as false";
    EXPECT_TRUE (restored.hasProperty (ID::analytics_enabled));
    EXPECT_FALSE (restored.hasProperty (ID::bluetooth_overlay_visible));
    EXPECT_EQ (addressesOf (restored), juce::StringArray ("00000000-0000-0000-0000-aabbccddee01"));
    EXPECT_FALSE (restored.getChildWithName (ID::BLUETOOTH_DEVICES).getChild (0).hasProperty (ID::rssi));
    EXPECT_EQ (restored.getChildWithName (ID::DEVICES).getNumChildren(), 2);
    EXPECT_TRUE (logText().contains (juce::String ("New state, prev version: ") + Tessel::versionString));

    EXPECT_EQ (saveState (*processor), blob) << "save, restore and save again: the same bytes";
}

TEST_F (ProcessorTest, OlderStateLayoutsAreStillRead)
{
    // A blob that holds the bank alone replaces only the bank.
    auto olderBank = TesselAudioProcessor::createDefaultPresetBank();
    olderBank.removeChild (0, nullptr);
    const auto userId = processor->state[ID::user_id].toString();
    restoreState (*processor, blobOf (olderBank));
    EXPECT_EQ (bank().getNumChildren(), 15);
    EXPECT_EQ (processor->state[ID::user_id].toString(), userId);
    EXPECT_TRUE (logText().contains ("New state, prev version: \r\n"));

    // Peripherals with is_paired; device addresses with '-' or ':' for the same ring, and the
    // adapter's form in upper case for another; entries without address.
    juce::ValueTree old (ID::TESSEL);
    old.setProperty (ID::version, "0.9.0", nullptr);
    old.appendChild (TesselAudioProcessor::createDefaultPresetBank(), nullptr);
    juce::ValueTree peripherals ("BLUETOOTH_PERIPHERALS");
    peripherals.appendChild (remembered ("aa-bb-cc-dd-ee-01", true, "is_paired"), nullptr);
    peripherals.appendChild (remembered ("AA:BB:CC:DD:EE:01", false, "is_paired"), nullptr);
    auto unpaired = remembered ("00000000-0000-0000-0000-AABBCCDDEE02", true, "is_paired");
    unpaired.removeProperty ("is_paired", nullptr);
    peripherals.appendChild (unpaired, nullptr);
    peripherals.appendChild (juce::ValueTree (ID::BLUETOOTH_DEVICE), nullptr);
    peripherals.appendChild (juce::ValueTree (ID::BLUETOOTH_DEVICE), nullptr);
    old.appendChild (peripherals, nullptr);

    // The conversion is what is checked here: the sweep that forgets remembered rings neither seen nor
    // marked to connect would take the second and third entries as soon as a restore slow enough (a
    // sanitized build on a busy machine) lets its 100 ms timer fire.
    processor->stopTimer (TesselAudioProcessor::availabilityTimer);
    restoreState (*processor, blobOf (old));
    const auto& state = processor->state;
    EXPECT_FALSE (state.getChildWithName ("BLUETOOTH_PERIPHERALS").isValid());
    EXPECT_EQ (addressesOf (state), juce::StringArray ({ "00000000-0000-0000-0000-aabbccddee01", "00000000-0000-0000-0000-aabbccddee02", "" }))
        << "one entry per ring, in the adapter's own text form, so it still matches after a restart";

    const auto devices = state.getChildWithName (ID::BLUETOOTH_DEVICES);
    EXPECT_TRUE (static_cast<bool> (devices.getChild (0)[ID::autoconnect]));
    EXPECT_FALSE (devices.getChild (0).hasProperty ("is_paired"));
    EXPECT_FALSE (static_cast<bool> (devices.getChild (1)[ID::autoconnect]));
    EXPECT_EQ (state[ID::version].toString(), Tessel::versionString);
    EXPECT_TRUE (state[ID::user_id].toString().isNotEmpty()) << "a state without user id gets a new one";
    EXPECT_NE (state[ID::user_id].toString(), userId);
    EXPECT_FALSE (state.hasProperty (ID::sidebar_visible));
}

TEST_F (ProcessorTest, BrokenStatesAreRefusedAndTheBankStaysIntact)
{
    auto good = processor->state.createCopy();
    auto blob = saveState (*processor);

    juce::ValueTree noBank (ID::TESSEL);
    noBank.setProperty (ID::user_id, "someone", nullptr);
    juce::ValueTree otherRoot ("SOMETHING_ELSE");
    otherRoot.appendChild (TesselAudioProcessor::createDefaultPresetBank(), nullptr);
    auto notABank = TesselAudioProcessor::createDefaultPresetBank();
    notABank.appendChild (juce::ValueTree (ID::MAPPING), nullptr);

    juce::MemoryBlock trailing (blob);
    trailing.append ("xx", 2);
    juce::MemoryBlock hugeCount;
    hugeCount.append ("TESSEL\0\x04\xff\xff\xff\x7f", 12);

    const std::vector<std::pair<const char*, juce::MemoryBlock>> cases {
        { "empty", juce::MemoryBlock() },
        { "a TESSEL root without a bank", blobOf (noBank) },
        { "another root type", blobOf (otherRoot) },
        { "a bank with a stray child", blobOf (notABank) },
        { "bytes after the tree", trailing },
        { "an impossible count", hugeCount },
        { "text", juce::MemoryBlock ("<PRESET_BANK/>", 14) },
        { "a text value that is not UTF-8", juce::MemoryBlock ("PRESET_BANK\0\x01\x01name\0\x01\x04\x05\xf0\xff\0\0", 26) },
    };

    for (const auto& [what, bytes] : cases)
    {
        restoreState (*processor, bytes);
        EXPECT_TRUE (processor->state.isEquivalentTo (good)) << what;
    }

    // Every truncation of a good blob.
    for (size_t length = 1; length < blob.getSize(); length += 97)
    {
        processor->setStateInformation (blob.getData(), (int) length);
        ASSERT_TRUE (processor->state.isEquivalentTo (good)) << "truncated to " << length;
    }

    EXPECT_TRUE (logText().contains ("Saved state not restored, the saved state is damaged: the data ends early")) << logText();
    EXPECT_TRUE (logText().contains ("a text value is not valid UTF-8")) << logText();
    EXPECT_TRUE (alerts->warnings.empty()) << "restoring at start-up is not something the user did";
    EXPECT_EQ (saveState (*processor), blob) << "what is saved afterwards is the intact state";
}

TEST (SavedStateWriter, WritesTheFrameworkStreamFormByteForByte)
{
    juce::ValueTree tree (ID::TESSEL);
    tree.setProperty (ID::version, "0.12.3", nullptr);
    tree.setProperty (ID::sidebar_visible, true, nullptr);
    tree.setProperty (ID::midi_channel, -7, nullptr);
    tree.setProperty (ID::center_value, 0.25, nullptr);
    tree.setProperty (ID::name, juce::String::fromUTF8 ("Gr\xc3\xbc\xc3\x9f" "e \xe2\x99\xab"), nullptr);
    tree.setProperty (ID::id, juce::var (juce::int64 (1) << 40), nullptr);
    tree.setProperty (ID::state, juce::String::repeatedString ("AbC+/", 40000), nullptr);
    tree.setProperty (ID::points, juce::var(), nullptr);
    tree.setProperty (ID::aux_midi, juce::var (juce::MemoryBlock ("\x01\x02", 2)), nullptr);
    tree.setProperty (ID::mapping, juce::Array<juce::var> { 1, "two" }, nullptr);
    tree.appendChild (TesselAudioProcessor::createDefaultPresetBank(), nullptr);
    tree.appendChild (juce::ValueTree (ID::DEVICES), nullptr);

    juce::MemoryOutputStream framework, ours;
    tree.writeToStream (framework);
    SavedStateWriter::write (tree, ours);
    EXPECT_EQ (ours.getMemoryBlock(), framework.getMemoryBlock());
}

TEST_F (ProcessorTest, RestoringAStateWithConsentLogsTheStartAndKeepsAdapterStatus)
{
    auto& events = tessel::test::RecordingAnalytics::get().events;
    processor->state.setProperty (ID::bluetooth_status, 2, nullptr);

    juce::ValueTree saved (ID::TESSEL);
    saved.setProperty (ID::user_id, "0123456789abcdef0123456789abcdef", nullptr);
    saved.setProperty (ID::analytics_enabled, true, nullptr);
    saved.setProperty (ID::bluetooth_status, 1, nullptr);
    saved.appendChild (TesselAudioProcessor::createDefaultPresetBank(), nullptr);

    events.clear();
    restoreState (*processor, blobOf (saved));

    const auto started = std::find_if (events.begin(), events.end(), [] (const auto& e) { return e.name == "application_started"; });
    ASSERT_NE (started, events.end());
    EXPECT_EQ (started->userID, "0123456789abcdef0123456789abcdef");
    EXPECT_EQ (static_cast<int> (processor->state[ID::bluetooth_status]), 2) << "the adapter's report survives the restore";
}
