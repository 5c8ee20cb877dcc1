#include "ProcessorFixture.h"

#include "instruments/InternalPlugin.h"
#include "instruments/InternalPluginFormat.h"
#include "model/Bank.h"
#include "processor/BankFile.h"
#include "processor/ProcessorMessages.h"
#include "processor/SavedStateWriter.h"
#include "vocabulary/Schema.h"

#include <set>

using tessel::test::ProcessorTest;
using tessel::test::pumpMessages;
using tessel::test::runPendingMessages;

TEST (DefaultBank, SixteenPresetsEachNamingAKnownInstrumentAndItsParameters)
{
    const auto bank = TesselAudioProcessor::createDefaultPresetBank();

    ASSERT_TRUE (bank.hasType (ID::PRESET_BANK));
    EXPECT_EQ (bank[ID::name].toString(), "Default Preset Bank");
    EXPECT_FALSE (bank.hasProperty (ID::selected_id));
    ASSERT_EQ (bank.getNumChildren(), 16);

    // The built-in instruments as the known-plug-in list identifies them.
    const std::map<juce::String, juce::String> instruments {
        { "Velora", "Internal-Velora-77d77619-9882d241" },
        { "Tambrel", "Internal-Tambrel-e0b9c2a3-73fcc77" },
    };

    // The instruments themselves, made through their format, for their parameter lists.
    InternalPluginFormat format;
    std::map<juce::String, std::unique_ptr<juce::AudioPluginInstance>> made;
    for (const auto& [name, identifier] : instruments)
    {
        juce::String error;
        made[name] = format.createInstanceFromDescription (
            InternalPlugin::getPluginDescription (name, true, true, juce::AudioChannelSet::stereo()), 48000.0, 512,
            error);
        ASSERT_NE (made[name], nullptr) << error;
        EXPECT_EQ (made[name]->getPluginDescription().createIdentifierString(), identifier);
    }

    std::set<juce::String> ids;
    int withPlugin = 0;

    for (const auto& preset : bank)
    {
        ASSERT_TRUE (preset.hasType (ID::PRESET));
        const auto id = preset[ID::id].toString();
        EXPECT_TRUE (id.length() == 32 && id.containsOnly ("0123456789abcdef")) << id;
        EXPECT_TRUE (ids.insert (id).second) << "preset ids are unique";
        EXPECT_TRUE (preset[ID::custom_preset_name].toString().isNotEmpty());

        const auto plugin = preset.getChildWithName (ID::PLUGIN);
        if (! plugin.isValid())
            continue;

        ++withPlugin;
        const auto known = instruments.find (plugin[ID::name].toString());
        ASSERT_NE (known, instruments.end()) << plugin[ID::name].toString();
        EXPECT_EQ (plugin[ID::id].toString(), known->second);

        const auto& parameters = made[known->first]->getParameters();
        for (const auto& mapping : preset)
        {
            if (! mapping.hasProperty (ID::parameter_id))
                continue;

            const auto index = static_cast<int> (mapping[ID::parameter_id]);
            ASSERT_TRUE (juce::isPositiveAndBelow (index, parameters.size())) << index;
            EXPECT_EQ (parameters[index]->getName (256), mapping[ID::parameter_name].toString()) << index;
        }

        // A stored state belongs to the preset's instrument and restores cleanly.
        if (plugin.hasProperty (ID::state))
        {
            juce::MemoryBlock state;
            ASSERT_TRUE (state.fromBase64Encoding (plugin[ID::state].toString()));
            EXPECT_EQ (juce::ValueTree::readFromData (state.getData(), state.getSize()).getType().toString(),
                       known->first);
        }
        EXPECT_EQ (preset.getChildWithName (ID::MAPPING).getParent(), preset);
    }

    EXPECT_EQ (withPlugin, 13);
    EXPECT_EQ (bank.getChild (12)[ID::custom_preset_name].toString(), "80s Snare");
    EXPECT_EQ (bank.getChild (13).getChild (0)[ID::aux_midi].toString(), "e0 00 00");
    EXPECT_EQ (bank.getChild (6).getChildWithProperty (ID::type, 21)[ID::button_event].toString(), "1|6");
}

TEST (BankFileReader, RefusesWhatIsNotABank)
{
    const std::vector<std::pair<juce::String, juce::String>> cases {
        { "", "not a readable XML file" },
        { "<PRESET_BANK><PRESET>", "not a readable XML file" },
        { "<SETTINGS/>", "SETTINGS where a preset bank was expected" },
        { "<PRESET_BANK><PRESET/><MAPPING/></PRESET_BANK>", "MAPPING where only presets belong" },
        { juce::String::repeatedString ("<a>", 100) + juce::String::repeatedString ("</a>", 100), "nested deeper" },
        { "<!DOCTYPE b [<!ENTITY e \"<PRESET/>\">]><PRESET_BANK>&e;</PRESET_BANK>", "document type" },
        { "<PRESET_BANK><PRESET/>&e;</PRESET_BANK>", "undefined entity" },
        // Found by fuzzing: the framework's parser looped for ever on this whole file.
        { "<9>1>1\"<?.1?>1", "not a readable XML file" },
    };

    for (const auto& [text, reason] : cases)
    {
        const auto outcome = BankFile::parse (text);
        EXPECT_TRUE (outcome.result.failed()) << text;
        EXPECT_TRUE (outcome.result.getErrorMessage().contains (reason)) << outcome.result.getErrorMessage();
        EXPECT_FALSE (outcome.bank.isValid());
    }

    for (const auto& [bytes, reason] : { std::pair<juce::MemoryBlock, const char*> { juce::MemoryBlock ("<PRESET_BANK>\xf0</PRESET_BANK>", 28), "UTF-8" },
                                         std::pair<juce::MemoryBlock, const char*> { juce::MemoryBlock ("<PRESET_BANK/>\0", 15), "not a text file" } })
    {
        const auto outcome = BankFile::parse (bytes.getData(), bytes.getSize());
        EXPECT_TRUE (outcome.result.getErrorMessage().contains (reason)) << outcome.result.getErrorMessage();
    }

    EXPECT_TRUE (BankFile::parse ("<?xml version=\"1.0\"?>\n<!-- a <comment> -->\n<PRESET_BANK a=\"x&gt;y\"><PRESET/></PRESET_BANK>")
                     .result.wasOk());
    // A '>' in a value is XML; processing instructions and text are no part of a bank and are passed over.
    EXPECT_TRUE (BankFile::parse ("<PRESET_BANK a=\"x>y\"> <?x?>text<PRESET/></PRESET_BANK>").result.wasOk());
}

TEST (BankFileReader, FilesTesselWritesReadBackUnchanged)
{
    const auto defaultBank = TesselAudioProcessor::createDefaultPresetBank();

    // 64 presets from the default ones, with their instrument states and every kind of function.
    juce::ValueTree large (ID::PRESET_BANK);
    large.setProperty (ID::name, "Large & <odd> \"bank\"\n\t\xc3\xa9", nullptr);
    for (int i = 0; i < 64; ++i)
    {
        auto preset = defaultBank.getChild (i % defaultBank.getNumChildren()).createCopy();
        preset.setProperty (ID::id, juce::Uuid().toString(), nullptr);
        large.appendChild (preset, nullptr);
    }

    for (const auto& bank : { defaultBank, large })
    {
        const auto text = BankFile::toText (bank);
        const auto [result, read] = BankFile::parse (text);
        ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
        EXPECT_TRUE (read.isEquivalentTo (bank));
        EXPECT_EQ (BankFile::toText (read), text);
    }
}

TEST_F (ProcessorTest, ABankFileThatIsNoBankIsRefusedNamingItAndTheBankStays)
{
    const auto before = bank().createCopy();
    const auto hanging = folder.getChildFile ("hang.xml");
    ASSERT_TRUE (hanging.replaceWithData ("<9>1>1\"<?.1?>1", 14));
    const auto settings = folder.getChildFile ("settings.xml");
    ASSERT_TRUE (settings.replaceWithText ("<PROPERTIES/>"));

    for (const auto& file : { hanging, settings, folder.getChildFile ("missing.xml") })
    {
        processor->loadBankFile (file);
        ASSERT_FALSE (alerts->warnings.empty());
        EXPECT_EQ (alerts->warnings.back().title, "Load a Preset Bank");
        EXPECT_TRUE (alerts->warnings.back().message.contains (file.getFullPathName())) << alerts->warnings.back().message;
        EXPECT_TRUE (alerts->questions.empty());
        EXPECT_TRUE (bank().isEquivalentTo (before));
    }
    EXPECT_EQ (alerts->warnings.size(), 3u);

    // A bank file goes on to the question, as a file chosen in the window does.
    const auto good = folder.getChildFile ("good.xml");
    ASSERT_TRUE (processor->saveBankToFile (good));
    processor->postMessage (new LoadPresetBankFile (good));
    runPendingMessages();
    ASSERT_EQ (alerts->questions.size(), 1u);
    EXPECT_EQ (alerts->questions[0].title, "Load a Preset Bank");
}

TEST_F (ProcessorTest, BankSaveLoadRoundTripIsByteIdenticalOnTheSecondSave)
{
    auto preset = bank().getChild (0);
    preset.setProperty (ID::active, true, nullptr);
    preset.getChildWithName (ID::PLUGIN).setProperty (ID::node_id, 3, nullptr);
    preset.getChild (1).setProperty (ID::speed_mapping, true, nullptr);
    preset.getChild (1).setProperty (ID::center_value, 0.2454369068145752, nullptr);

    const auto first = folder.getChildFile ("first.xml");
    const auto second = folder.getChildFile ("second.xml");
    ASSERT_TRUE (processor->saveBankToFile (first));
    EXPECT_EQ (processor->getProperties().getValue ("lastSaveFile"), first.getFullPathName());

    const auto text = first.loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<PRESET_BANK "));
    EXPECT_TRUE (text.endsWith ("</PRESET_BANK>\r\n"));
    EXPECT_FALSE (text.replace ("\r\n", "").contains ("\n"));
    for (const auto* runtimeOnly : { "node_id", "speed_mapping", " active=" })
        EXPECT_FALSE (text.contains (runtimeOnly)) << runtimeOnly;

    auto [result, loaded] = BankFile::read (first);
    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
    processor->postMessage (new LoadNewPresetBank (loaded));
    runPendingMessages();
    ASSERT_EQ (alerts->questions.size(), 1u);
    EXPECT_EQ (alerts->questions[0].title, "Load a Preset Bank");
    alerts->answer (true);
    EXPECT_EQ (bank(), loaded);

    ASSERT_TRUE (processor->saveBankToFile (second));
    ASSERT_TRUE (processor->saveBankToFile (first));
    EXPECT_EQ (first.loadFileAsString(), second.loadFileAsString());
    EXPECT_TRUE (text.contains ("0.2454369068145752"));
}

TEST_F (ProcessorTest, LoadingABankNeedsConfirmationAndRefusesWhatIsNotABank)
{
    const auto before = bank().createCopy();
    auto other = TesselAudioProcessor::createDefaultPresetBank();
    other.removeChild (0, nullptr);

    processor->promptAndSetPresetBank (other, "Load a Preset Bank");
    alerts->answer (false);
    EXPECT_TRUE (bank().isEquivalentTo (before)) << "cancelled";

    for (const auto& wrong : { juce::ValueTree ("SETTINGS"), juce::ValueTree (ID::PRESET_BANK), juce::ValueTree() })
    {
        processor->promptAndSetPresetBank (wrong, "Load a Preset Bank");
        EXPECT_TRUE (alerts->pendingAnswers.empty()) << "refused before any question";
        EXPECT_TRUE (bank().isEquivalentTo (before));
    }
    EXPECT_EQ (alerts->warnings.size(), 3u);
    EXPECT_TRUE (logText().contains ("Load a Preset Bank: The preset bank was not replaced. It holds a SETTINGS"));

    processor->promptAndSetPresetBank (other, "Load a Preset Bank");
    auto answers = std::move (alerts->pendingAnswers);
    processor = makeProcessor();
    answers.front() (true); // the box closes after its processor is gone: nothing happens

    processor->promptAndSetPresetBank (other, "Load a Preset Bank");
    alerts->answer (true);
    EXPECT_EQ (bank(), other);
    EXPECT_EQ (selectedId(), idAt (0)) << "a bank without selection selects its first preset";
}

TEST_F (ProcessorTest, FailedBankSaveIsReportedAndNotRemembered)
{
    const auto good = folder.getChildFile ("good.xml");
    ASSERT_TRUE (processor->saveBankToFile (good));
    const auto goodText = good.loadFileAsString();

    const auto missingFolder = folder.getChildFile ("missing/bank.xml");
    EXPECT_FALSE (processor->saveBankToFile (missingFolder));

    // A target that cannot be replaced (a folder that holds a file) stays as it was.
    const auto folderTarget = folder.getChildFile ("taken.xml");
    folderTarget.getChildFile ("inside").create();
    bank().getChild (0).setProperty (ID::custom_preset_name, "Changed", nullptr);
    EXPECT_FALSE (processor->saveBankToFile (folderTarget));
    EXPECT_TRUE (folderTarget.getChildFile ("inside").existsAsFile());
    EXPECT_EQ (folderTarget.getParentDirectory().findChildFiles (juce::File::findFiles, false, "*.tmp").size(), 0)
        << "no temporary file is left behind";

    EXPECT_EQ (good.loadFileAsString(), goodText);
    EXPECT_EQ (processor->getProperties().getValue ("lastSaveFile"), good.getFullPathName());
    ASSERT_EQ (alerts->warnings.size(), 2u);
    EXPECT_EQ (alerts->warnings[0].title, "Couldn't save the preset bank");
}

namespace
{
/** The value the file gives every property that lives only while the program runs. */
constexpr int fileMark = 7177;

/** Sets every property the schema marks runtime-only on the node's type to the file's mark. */
void markRuntimeOnly (juce::ValueTree node)
{
    if (const auto* info = Schema::findNode (node.getType()))
        for (const auto& property : info->properties)
            if (Schema::isRuntimeOnly (node.getType(), property.name))
                node.setProperty (property.name, fileMark, nullptr);
}

/** A saved state as a file could hold it: every node carries each of its type's runtime-only
    properties; the bank's first preset is marked as a ring's preset that could not be read. */
juce::ValueTree stateFileWithRuntimeProperties()
{
    juce::ValueTree root (ID::TESSEL, { { ID::sidebar_visible, true } });
    juce::ValueTree bank (ID::PRESET_BANK, { { ID::name, "From a file" } });

    for (const auto* name : { "Marked", "Plain" })
    {
        juce::ValueTree preset (ID::PRESET, { { ID::id, juce::Uuid().toString() }, { ID::custom_preset_name, name } });
        preset.appendChild (juce::ValueTree (ID::PLUGIN, { { ID::name, "Nothing known" } }), nullptr);
        preset.appendChild (juce::ValueTree (ID::MAPPING, { { ID::id, juce::Uuid().toString() }, { ID::type, 17 } }), nullptr);
        bank.appendChild (preset, nullptr);
    }

    juce::ValueTree remembered (ID::BLUETOOTH_DEVICES);
    remembered.appendChild (juce::ValueTree (ID::BLUETOOTH_DEVICE, { { ID::address, "5A:45:52:52:41:09" }, { ID::autoconnect, false } }),
                            nullptr);
    root.appendChild (bank, nullptr);
    root.appendChild (remembered, nullptr);

    std::function<void (juce::ValueTree)> markAll = [&] (juce::ValueTree node)
    {
        markRuntimeOnly (node);
        for (auto child : node)
            markAll (child);
    };
    markAll (root);
    return root;
}

/** "TYPE.property" for every runtime-only property in the tree that holds the file's mark. */
juce::StringArray marksIn (const juce::ValueTree& node)
{
    juce::StringArray found;

    for (int i = 0; i < node.getNumProperties(); ++i)
        if (const auto name = node.getPropertyName (i);
            Schema::isRuntimeOnly (node.getType(), name) && node[name].toString() == juce::String (fileMark))
            found.add (node.getType().toString() + "." + name.toString());

    for (const auto& child : node)
        found.addArray (marksIn (child));

    return found;
}
} // namespace

// A bank file or saved state kept every property it carried: a preset marked unreadable entered a
// ring's bank as a placeholder the ring never got, the state's root could say a quit was under way.
TEST_F (ProcessorTest, NoWayInTakesAPropertyThatLivesOnlyWhileTheProgramRunsFromTheFile)
{
    struct WayIn
    {
        const char* name;
        std::function<juce::ValueTree (const juce::ValueTree& file)> load; // returns the tree loaded into
    };

    const WayIn ways[] {
        { "bank file loaded", [this] (const juce::ValueTree& file)
          {
              const auto path = folder.getChildFile ("marked.xml");
              EXPECT_TRUE (BankFile::write (BankFile::toText (file.getChildWithName (ID::PRESET_BANK)), path).wasOk());
              processor->loadBankFile (path);
              alerts->answer (true);
              return bank();
          } },
        { "bank file text parsed", [] (const juce::ValueTree& file)
          { return BankFile::parse (BankFile::toText (file.getChildWithName (ID::PRESET_BANK))).bank; } },
        { "presets imported", [this] (const juce::ValueTree& file)
          {
              std::vector<juce::ValueTree> presets;
              for (const auto& preset : file.getChildWithName (ID::PRESET_BANK))
                  presets.push_back (preset);
              Model::Bank (bank()).importPresets (presets);
              return bank();
          } },
        { "saved state restored", [this] (const juce::ValueTree& file)
          {
              juce::MemoryOutputStream stream;
              SavedStateWriter::write (file, stream);
              processor->setStateInformation (stream.getData(), (int) stream.getDataSize());
              runPendingMessages();
              return processor->state;
          } },
    };

    for (const auto& way : ways)
    {
        SCOPED_TRACE (way.name);
        processor = makeProcessor();
        const auto file = stateFileWithRuntimeProperties();
        ASSERT_TRUE (marksIn (file).contains ("PRESET.unreadable"));
        ASSERT_TRUE (marksIn (file).contains ("TESSEL.is_quitting"));

        for (int round = 1; round <= 20; ++round)
        {
            const auto loaded = way.load (file);
            EXPECT_EQ (marksIn (loaded).joinIntoString (", "), "") << "round " << round;

            // The preset the file marked unreadable comes in as a plain preset.
            const auto marked = (loaded.hasType (ID::TESSEL) ? loaded.getChildWithName (ID::PRESET_BANK) : loaded)
                                    .getChildWithProperty (ID::custom_preset_name, "Marked");
            ASSERT_TRUE (marked.isValid()) << "round " << round;
            EXPECT_FALSE (Model::Preset (marked).isUnreadable());

            if (HasFailure())
                break;
        }
    }

    // The embedded default bank is read the same way.
    EXPECT_EQ (marksIn (TesselAudioProcessor::createDefaultPresetBank()).size(), 0);
}
