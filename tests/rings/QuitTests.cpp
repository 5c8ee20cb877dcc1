// The rings at the processor's end: the processor over the simulated Bluetooth stack with two rings,
// the link's timers on a clock the test moves, so that the bound of the closing is exact.

#include "ManualTimers.h"
#include "MessagePump.h"
#include "ProcessorFixture.h"

#include "bluetooth/SimulatedBleBackend.h"
#include "bluetooth/SimulatedRing.h"

using namespace tessel::test;

namespace
{
/** What a ring went through, kept beyond the ring (the stack owns its rings and they go with it). */
struct Witness
{
    int disconnections = 0;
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
        processor.reset();
        runPendingMessages();

        auto made = std::make_unique<SimulatedBleBackend> (timers);
        for (int n = 0; n < 2; ++n)
            rings[n] = &made->add (std::make_unique<WitnessedRing> (n + 1, witnesses[n]));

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
