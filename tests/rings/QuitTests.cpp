// The rings at the processor's end: the processor over the simulated Bluetooth stack with two rings,
// the link's timers on a clock the test moves, so that the bound of the closing is exact.

#include "ManualTimers.h"
#include "MessagePump.h"
#include "ProcessorFixture.h"
#include "StoredPresets.h"

#include "bluetooth/SimulatedBleBackend.h"
#include "bluetooth/SimulatedRing.h"
#include "model/Bank.h"

#include <string>
#include <vector>

using namespace tessel::test;

namespace
{
/** What a ring went through, kept beyond the ring (the stack owns its rings and they go with it). */
struct Witness
{
    int disconnections = 0;
    int presetRequestsAtStandaloneMode = -1; // how many 0x7e the ring had taken when it was set standalone
};

class WitnessedRing final : public SimulatedRing
{
public:
    WitnessedRing (int number, Witness& witnessToUse)
        : SimulatedRing (number)
        , witness (witnessToUse)
    {
    }

protected:
    void written (const juce::Uuid& characteristic, gsl::span<const std::byte> bytes) override
    {
        const auto modeBefore = deviceMode;
        SimulatedRing::written (characteristic, bytes);

        if (deviceMode == 0x64 && modeBefore != 0x64)
            witness.presetRequestsAtStandaloneMode = (int) presetRequests.size();
    }

    void connectionChanged (bool isNowConnected) override
    {
        SimulatedRing::connectionChanged (isNowConnected);

        if (! isNowConnected)
            ++witness.disconnections;
    }

private:
    Witness& witness;
};

class RingsAtTheEndTest : public ProcessorTest
{
protected:
    void SetUp() override
    {
        ProcessorTest::SetUp();
        startAgain();
    }

    /** A new processor over a new simulated stack with the two rings, as at a new start of the program:
        each ring holds the presets it stored before (the stack owns its rings, so they are made anew
        with them), and its witness starts afresh. */
    void startAgain()
    {
        std::vector<SimulatedRing::Bytes> stored[2];
        const auto ringsBefore = rings[0] != nullptr;
        for (int n = 0; ringsBefore && n < 2; ++n)
            stored[n] = rings[n]->storedPresets;

        processor.reset();
        runPendingMessages();

        auto made = std::make_unique<SimulatedBleBackend> (timers);
        for (int n = 0; n < 2; ++n)
        {
            witnesses[n] = {};
            rings[n] = &made->add (std::make_unique<WitnessedRing> (n + 1, witnesses[n]));

            if (ringsBefore)
                rings[n]->storedPresets = stored[n];
        }

        processor = std::make_unique<TesselAudioProcessor> (std::move (made));
        processor->setAlertPresenter (std::make_unique<RecordingAlerts>());
        ASSERT_TRUE (runUntil ([&] { return remembered().getNumChildren() == 2; }));
    }

    void TearDown() override
    {
        ProcessorTest::TearDown(); // the processor's timers on the test's clock stop before the clock goes
    }

    juce::ValueTree remembered() const { return processor->state.getChildWithName (ID::BLUETOOTH_DEVICES); }
    juce::ValueTree devices() const { return processor->state.getChildWithName (ID::DEVICES); }

    /** Runs the message loop and moves the clock in 5 ms steps until the condition holds, at most the
        given time on that clock. */
    bool runUntil (const std::function<bool()>& condition, int maximumMs = 20000)
    {
        return timers.runUntil (condition, maximumMs);
    }

    void advance (int milliseconds)
    {
        for (int elapsed = 0; elapsed < milliseconds; ++elapsed)
        {
            runPendingMessages();
            timers.advance (1);
        }

        runPendingMessages();
    }

    /** Marks both rings to connect and runs until both sit in the ring slots with nothing left to
        write (settings, slots, the stored bank). */
    void connectBoth()
    {
        for (auto entry : remembered())
            entry.setProperty (ID::autoconnect, true, nullptr);

        ASSERT_TRUE (runUntil ([&] { return devices().getChildWithName (ID::ZERRA).isValid()
                                            && ! devices().getChild (0).hasType (ID::EMPTY_SLOT)
                                            && ! devices().getChild (1).hasType (ID::EMPTY_SLOT); }))
            << logText();
        advance (1000);

        for (auto* ring : rings)
            ASSERT_EQ (ring->deviceMode, 0x65) << "the ring works with the application";
    }

    /** The ring's node in its slot, and its stored bank there. */
    juce::ValueTree ringNode (int n) const
    {
        for (const auto& slot : devices())
            if (slot.hasType (ID::ZERRA) && slot[ID::address].toString().equalsIgnoreCase (rings[n]->getAddress()))
                return slot;

        return {};
    }

    juce::ValueTree ringBank (int n) const { return ringNode (n).getChildWithName (ID::PRESET_BANK); }

    /** Runs until the ring's stored bank has been read into the tree. */
    bool bankRead (int n)
    {
        return runUntil ([&] { return ringBank (n).getNumChildren() == (int) rings[n]->storedPresets.size(); });
    }

    /** Renames the first presets of the ring's stored bank, then moves the first preset to the end,
        as the preset list does (through the model and the undo manager). */
    void edit (int n, int renames, int moves, const juce::String& prefix)
    {
        Model::Bank bank (ringBank (n));
        auto* undo = &processor->getUndoManager();

        for (int i = 0; i < renames; ++i)
            bank.getPreset (i).setCustomName (prefix + " " + juce::String (i), undo);

        for (int i = 0; i < moves; ++i)
            bank.movePreset (bank.getPreset (0), bank.getNumPresets(), undo);
    }

    int countLogLines (const juce::String& text) const
    {
        int count = 0;
        for (const auto& line : juce::StringArray::fromLines (logText()))
            count += line.contains (text) ? 1 : 0;
        return count;
    }

    ManualTimers timers;
    Witness witnesses[2];
    SimulatedRing* rings[2] {};
};
} // namespace

TEST_F (RingsAtTheEndTest, AtQuitEveryRingGetsItsStandaloneModeThenItsDisconnectionWithinHalfASecond)
{
    connectBoth();

    // Ring 2 takes its closing write but its answer is lost: the quit waits for it only so long.
    rings[1]->writesUnanswered = 1;
    bool closed = false;
    const auto start = timers.now();
    processor->closeRingsForQuit ([&] { closed = true; });

    ASSERT_TRUE (runUntil ([&] { return ! rings[0]->isConnected(); }, 100));
    EXPECT_EQ (rings[0]->deviceMode, 0x64);
    EXPECT_EQ (witnesses[0].disconnections, 1);
    EXPECT_EQ (rings[1]->deviceMode, 0x64);
    EXPECT_TRUE (rings[1]->isConnected());
    EXPECT_FALSE (closed);

    // Nothing connects the rings again while the quit waits, though they advertise and are marked.
    advance (PotentialZerra::closeBoundMs - 10 - (int) (timers.now() - start));
    EXPECT_FALSE (closed);
    EXPECT_FALSE (rings[0]->isConnected());
    EXPECT_TRUE (rings[1]->isConnected());

    advance (20);
    EXPECT_TRUE (closed);
    EXPECT_FALSE (rings[1]->isConnected());
    EXPECT_EQ (witnesses[1].disconnections, 1);
    EXPECT_EQ (processor->adapter.getClosingCount(), 0u);
    EXPECT_FALSE (rings[0]->isConnected());
}

TEST_F (RingsAtTheEndTest, AProcessorThatEndsWithConnectedRingsDisconnectsEachOfThem)
{
    connectBoth();
    processor.reset();

    EXPECT_EQ (witnesses[0].disconnections, 1);
    EXPECT_EQ (witnesses[1].disconnections, 1);
}

namespace
{
struct QueuedEdits
{
    const char* name;
    int storedPresets, renames, moves;
};

void PrintTo (const QueuedEdits& edits, std::ostream* os) { *os << edits.name; }

class EditsQueuedAtQuit
    : public RingsAtTheEndTest
    , public ::testing::WithParamInterface<QueuedEdits>
{
};
} // namespace

// Edits of a ring's stored bank made just before the quit were lost: the quit closed the ring while
// its bank loader still held them, and the next start read the ring's bank as it was. Now each ring
// takes its queued edits one after another, each confirmed, and only then gets its standalone mode and
// its disconnection. Twenty sessions, each started anew over what the last quit left on the ring.
TEST_P (EditsQueuedAtQuit, ReachTheRingBeforeItsStandaloneModeAndDisconnection)
{
    const auto& edits = GetParam();
    rings[0]->setStoredPresetCount (edits.storedPresets);

    for (int session = 1; session <= 20; ++session)
    {
        SCOPED_TRACE ("session " + std::to_string (session));

        if (session > 1)
            startAgain();

        connectBoth();
        if (HasFatalFailure())
            return;

        ASSERT_TRUE (bankRead (0));
        EXPECT_EQ (storedPresetsDiffer (*rings[0], ringBank (0)), "") << "the start reads what the last quit left";

        edit (0, edits.renames, edits.moves, "Quit " + juce::String (session));
        const auto bank = ringBank (0);

        bool closed = false;
        const auto start = timers.now();
        processor->closeRingsForQuit ([&] { closed = true; });
        ASSERT_TRUE (runUntil ([&] { return closed; }, PotentialZerra::editsBoundMs + PotentialZerra::closeBoundMs));

        // The edits went one after another as each was confirmed, none waiting for the connection's tick.
        EXPECT_LT (timers.now() - start, PotentialZerra::tickIntervalMs);
        EXPECT_EQ (storedPresetsDiffer (*rings[0], bank), "");
        EXPECT_EQ ((int) rings[0]->presetRequests.size(), witnesses[0].presetRequestsAtStandaloneMode)
            << "the standalone mode came after the last edit";
        EXPECT_EQ (rings[0]->deviceMode, 0x64);
        EXPECT_EQ (witnesses[0].disconnections, 1);
        EXPECT_EQ (witnesses[1].disconnections, 1);
        EXPECT_FALSE (rings[0]->isConnected());
        EXPECT_EQ (countLogLines ("Ring bank of"), 0) << logText();
    }
}

INSTANTIATE_TEST_SUITE_P (Quit, EditsQueuedAtQuit,
                          ::testing::Values (QueuedEdits { "TwoRenames", 2, 2, 0 },
                                             QueuedEdits { "TwelveRenamesAndEightMoves", 12, 12, 8 }),
                          [] (const auto& test) { return std::string (test.param.name); });

// The quit does not wait for a ring's stored presets still to be read: a preset renamed among those
// already read reaches the ring, and the rest stay on it unread.
TEST_F (RingsAtTheEndTest, ARingStillReadAtQuitTakesItsRenameAndIsNotReadOn)
{
    rings[0]->setStoredPresetCount (12);
    rings[0]->answerDelayMs = 40; // a slow ring: the bank takes half a second to read
    for (auto entry : remembered())
        entry.setProperty (ID::autoconnect, true, nullptr);

    ASSERT_TRUE (runUntil ([&] { return ringBank (0).getNumChildren() >= 3; }));
    ASSERT_LT (ringBank (0).getNumChildren(), 12) << "the bank is still being read";
    edit (0, 2, 0, "Read at quit");
    const auto readsBefore =
        std::count_if (rings[0]->presetRequests.begin(), rings[0]->presetRequests.end(),
                       [] (const auto& request) { return request[0] == Zerra::PresetUpdate::fetch; });

    bool closed = false;
    processor->closeRingsForQuit ([&] { closed = true; });
    ASSERT_TRUE (runUntil ([&] { return closed; }, PotentialZerra::editsBoundMs + PotentialZerra::closeBoundMs));

    ASSERT_EQ (rings[0]->storedPresets.size(), 12u);
    EXPECT_EQ (fieldText (rings[0]->storedPresets[0]), "Read at quit 0");
    EXPECT_EQ (fieldText (rings[0]->storedPresets[1]), "Read at quit 1");
    EXPECT_EQ (fieldText (rings[0]->storedPresets[11]), "Stored 12");
    const auto readsAfter =
        std::count_if (rings[0]->presetRequests.begin(), rings[0]->presetRequests.end(),
                       [] (const auto& request) { return request[0] == Zerra::PresetUpdate::fetch; });
    EXPECT_EQ (readsAfter, readsBefore) << "a read was asked for after the quit began";
    EXPECT_EQ (witnesses[0].disconnections, 1);
    EXPECT_EQ (rings[0]->deviceMode, 0x64);
}

// A ring that stops answering holds the quit no longer than the bound, and each edit it did not
// confirm is named in the log: those the bank loader gave up after its attempts, the one it waited for
// at the bound and those still queued behind it. The other ring takes its edits and closes at once.
TEST_F (RingsAtTheEndTest, ARingThatStopsAnsweringHoldsTheQuitOnlyForTheBoundAndItsEditsLeftAreLogged)
{
    rings[1]->setStoredPresetCount (12);
    connectBoth();
    ASSERT_TRUE (bankRead (0));
    ASSERT_TRUE (bankRead (1));

    edit (0, 2, 0, "Answered");
    edit (1, 12, 0, "Unanswered");
    // From now on the ring neither confirms a request nor answers a write: the link stalls.
    rings[1]->answersToDrop[Zerra::Query::preset_update] = 1000000;
    rings[1]->writesUnanswered = 1000000;

    bool closed = false;
    const auto start = timers.now();
    processor->closeRingsForQuit ([&] { closed = true; });

    ASSERT_TRUE (runUntil ([&] { return ! rings[0]->isConnected(); }, 1000));
    EXPECT_EQ (fieldText (rings[0]->storedPresets[0]), "Answered 0");
    EXPECT_EQ (fieldText (rings[0]->storedPresets[1]), "Answered 1");
    EXPECT_EQ (rings[0]->deviceMode, 0x64);

    advance (PotentialZerra::editsBoundMs - 10 - (int) (timers.now() - start));
    EXPECT_FALSE (closed);
    EXPECT_TRUE (rings[1]->isConnected());

    ASSERT_TRUE (runUntil ([&] { return closed; }, PotentialZerra::closeBoundMs + 20));
    EXPECT_LE (timers.now() - start, PotentialZerra::editsBoundMs + PotentialZerra::closeBoundMs + 5);
    EXPECT_FALSE (rings[1]->isConnected());
    EXPECT_EQ (witnesses[1].disconnections, 1);

    // One line for each of the twelve edits, naming its preset.
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ (countLogLines ("the edit of the preset at " + juce::String (i) + " (\"Unanswered " + juce::String (i)
                                  + "\")"),
                   1)
            << i << "\n"
            << logText();
    EXPECT_EQ (countLogLines ("Ring bank of Zerra 2: sent but not confirmed:"), 1);
    EXPECT_GE (countLogLines ("Ring bank of Zerra 2: not sent:"), 6) << "most waited behind the first";
    EXPECT_EQ (countLogLines ("Answered"), 0) << "the ring that answered took its edits";
}

// A ring's settings changed just before the quit went in one write; when the link refused it, the ring
// closed with its old settings. The quit waits until the record is delivered: a refused write goes again
// at the next tick. Twenty sessions, each renaming the ring anew.
TEST_F (RingsAtTheEndTest, ASettingsWriteRefusedAtQuitGoesAgainBeforeTheRingCloses)
{
    for (int session = 1; session <= 20; ++session)
    {
        SCOPED_TRACE ("session " + std::to_string (session));

        if (session > 1)
            startAgain();

        connectBoth();
        if (HasFatalFailure())
            return;

        const auto name = "Quit " + juce::String (session);
        ringNode (0).setProperty (ID::name, name, nullptr);
        rings[0]->writesToFail = session % 2 == 0 ? 1 : 2; // the write, and on odd sessions its first retry

        bool closed = false;
        processor->closeRingsForQuit ([&] { closed = true; });
        ASSERT_TRUE (runUntil ([&] { return closed; }, PotentialZerra::editsBoundMs + PotentialZerra::closeBoundMs));

        EXPECT_EQ (fieldText (rings[0]->settingsRecord), name);
        EXPECT_EQ (rings[0]->deviceMode, 0x64);
        EXPECT_EQ (countLogLines ("did not reach it"), 0) << logText();
    }
}
