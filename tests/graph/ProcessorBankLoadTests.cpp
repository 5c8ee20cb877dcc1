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

// A preset whose instrument is still on its way is no fault. Every bank load logged "Error patching node
// for preset" for its first preset when an audio callback came during the first slice, a moment before
// "Preset patched successfully" for the same preset; so did a preset selected before its slice was made,
// and a preset added from a file before its instrument was made. An instrument that cannot be made is
// still an error once its turn has come.
TEST_F (ProcessorBankLoadTest, OnlyAnInstrumentThatIsNotMadeLogsAPatchError)
{
    struct Case
    {
        const char* name;
        std::function<juce::ValueTree()> makeCurrent;
        bool logsError;
    };

    const Case cases[] = {
        { "a bank loaded", [this] { loadNew (slowBank (12)); return bank().getChild (0); }, false },
        { "a preset selected before its slice is made",
          [this]
          {
              auto later = slowBank (12);
              later.setProperty (ID::selected_id, later.getChild (0)[ID::id], nullptr);
              loadNew (later);
              EXPECT_TRUE (loading());
              bank().setProperty (ID::selected_id, idAt (11), nullptr);
              return bank().getChild (11);
          },
          false },
        { "a preset added from a file",
          [this]
          {
              auto added = slowBank (1).getChild (0).createCopy();
              bank().appendChild (added, &undo());
              return added;
          },
          false },
        { "a bank whose first instrument is unknown",
          [this]
          {
              auto broken = slowBank (12);
              broken.getChild (0).getChildWithName (ID::PLUGIN).setProperty (ID::id, "Fixture-gone-1-2", nullptr);
              loadNew (broken);
              return bank().getChild (0);
          },
          true },
    };

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    const auto audioCallback = [&]
    {
        buffer.clear();
        processor->processBlock (buffer, midi);
    };

    // The audio thread's callbacks come while the instruments are being made.
    FixtureFormat::whileMaking = audioCallback;

    for (const auto& c : cases)
    {
        processor->pluginHost.handlePendingReports();
        const auto logBefore = logText().length();

        const auto preset = c.makeCurrent();
        audioCallback();
        ASSERT_TRUE (pumpUntil ([&] { return ! loading() && (c.logsError || processor->findNode (preset) != nullptr); }))
            << c.name;
        EXPECT_EQ (processor->getCurrentPreset(), preset) << c.name;
        EXPECT_EQ (processor->findNode (preset) != nullptr, ! c.logsError) << c.name;
        audioCallback();
        processor->pluginHost.handlePendingReports();

        const auto log = logText().substring (logBefore);
        const auto line = juce::String (c.logsError ? "Error patching node for preset: " : "Preset patched successfully: ")
                           + "<PRESET id=\"" + preset[ID::id].toString() + "\"";
        EXPECT_TRUE (log.contains (line)) << c.name << "\n" << log;
        EXPECT_EQ (log.contains ("Error patching"), c.logsError) << c.name << "\n" << log;
    }

    FixtureFormat::whileMaking = nullptr;
}

namespace
{
/** The processor as a start makes it: built with its default bank before any audio device has opened,
    the saved state then restored, and the bank's instruments made only once the device prepares it. */
class ProcessorStartTest : public ProcessorTest
{
protected:
    /** A new processor, as a start makes it, that knows the fixture plug-ins. */
    void start()
    {
        processor.reset();
        runPendingMessages();
        processor = makeProcessor();
        processor->formatManager.addFormat (new FixtureFormat());
        processor->knownPluginList.addType (FixtureFormat::describe ("0.25:slow"));
    }

    /** A saved state whose bank's presets hold fixture plug-ins that take a while to make, the first
        preset current; the first preset's plug-in is of the type given. */
    juce::MemoryBlock savedState (const juce::String& firstPluginIdentifier) const
    {
        const auto description = FixtureFormat::describe ("0.25:slow");
        juce::ValueTree bank (ID::PRESET_BANK);

        for (int i = 0; i < 6; ++i)
        {
            juce::ValueTree preset (ID::PRESET);
            preset.setProperty (ID::id, "start-" + juce::String (i), nullptr);
            juce::ValueTree plugin (ID::PLUGIN);
            plugin.setProperty (ID::id, i == 0 ? firstPluginIdentifier : description.createIdentifierString(), nullptr);
            plugin.setProperty (ID::name, description.name, nullptr);
            preset.appendChild (plugin, nullptr);
            bank.appendChild (preset, nullptr);
        }

        bank.setProperty (ID::selected_id, "start-0", nullptr);
        juce::ValueTree saved (ID::TESSEL);
        saved.setProperty (ID::version, processor->state[ID::version], nullptr);
        saved.appendChild (bank, nullptr);
        juce::MemoryOutputStream stream;
        saved.writeToStream (stream);
        return stream.getMemoryBlock();
    }
};
} // namespace

// At a start the processor is made, with its default bank, before the audio device opens, and the
// bank's instruments are made only once the device has prepared it, a few at a time, the current
// preset's first. A preset whose instrument is only not made yet is no fault: each start logged "Error
// patching node for preset" for the default bank's current preset ("Glass Lead"), asked for as the
// processor was made, when an audio callback came while the first instruments were being made, though
// the preset played a moment later. An instrument that cannot be made is still an error once its turn
// has come.
TEST_F (ProcessorStartTest, OnlyAnInstrumentThatCannotBeMadeLogsAPatchErrorAtTheStart)
{
    struct Case
    {
        const char* name;
        juce::String firstPlugin;
        bool logsError;
    };

    const Case cases[] = {
        { "the current preset's instrument is made", FixtureFormat::describe ("0.25:slow").createIdentifierString(), false },
        { "the current preset's instrument is unknown", "Fixture-gone-1-2", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        start();
        const auto logBefore = logText().length();

        const auto state = savedState (c.firstPlugin);
        processor->setStateInformation (state.getData(), (int) state.getSize());

        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        const auto audioCallback = [&]
        {
            buffer.clear();
            processor->processBlock (buffer, midi);
        };

        // The device opens; its callbacks come while the instruments are being made.
        FixtureFormat::whileMaking = audioCallback;
        processor->prepareToPlay (48000.0, 256);
        ASSERT_TRUE (pumpUntil ([&] { return ! processor->getBankLoadProgress().isLoading(); }));
        FixtureFormat::whileMaking = nullptr;
        audioCallback();
        processor->pluginHost.handlePendingReports();

        const auto current = processor->getCurrentPreset();
        EXPECT_EQ (current[ID::id].toString(), "start-0");
        EXPECT_EQ (processor->findNode (current) != nullptr, ! c.logsError);

        const auto log = logText().substring (logBefore);
        const auto line = juce::String (c.logsError ? "Error patching node for preset: " : "Preset patched successfully: ")
                          + "<PRESET id=\"start-0\"";
        EXPECT_TRUE (log.contains (line)) << log;
        EXPECT_EQ (log.contains ("Error patching"), c.logsError) << log;
    }
}
