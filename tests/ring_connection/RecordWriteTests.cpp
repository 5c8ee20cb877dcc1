// The ring's settings and output-module records reach the ring whatever became of the write that
// carried them: a write refused at the link, one the ring took but never answered, and one that never
// reached it, each on the first chunk of the record's frame or on a later one.

#include "RingFixture.h"

#include "common/zerra/RingPreset.h"

#include <cstring>

using namespace tessel::test;

namespace
{
struct WriteFixture : RingFixture
{
    void TestBody() override {}
};

enum class Record
{
    settings,
    outputModule
};

enum class Fault
{
    refused,    // answered with an error: the ring did not take it
    unanswered, // taken by the ring, its answer never comes
    lost        // never reaches the ring, never answered
};

void arm (SimulatedRing& ring, Fault fault, int writesBefore)
{
    ring.writesBeforeFaults = writesBefore;

    switch (fault)
    {
        case Fault::refused: ring.writesToFail = 1; break;
        case Fault::unanswered: ring.writesUnanswered = 1; break;
        case Fault::lost: ring.writesLost = 1; break;
    }
}

int faultsLeft (const SimulatedRing& ring)
{
    return ring.writesBeforeFaults + ring.writesToFail + ring.writesUnanswered + ring.writesLost;
}

Bytes withFloat (Bytes record, std::size_t offset, float value)
{
    std::memcpy (record.data() + offset, &value, sizeof (value)); // little-endian, as the ring's records
    return record;
}
} // namespace

// Twenty changes in a row, each with its write hit by the fault (on the first chunk of the frame, or
// on the second, which leaves the ring a damaged message to ignore): every time the ring ends holding
// the tree's record, whole, and the connection's mark is cleared only then.
TEST (RingRecordWrites, AChangeReachesTheRingWhateverBecameOfTheWriteThatCarriedIt)
{
    struct Case
    {
        const char* name;
        Record record;
        Fault fault;
    };

    const Case cases[] {
        { "settings, write refused", Record::settings, Fault::refused },
        { "settings, write never answered", Record::settings, Fault::unanswered },
        { "settings, write lost", Record::settings, Fault::lost },
        { "output module, write refused", Record::outputModule, Fault::refused },
        { "output module, write never answered", Record::outputModule, Fault::unanswered },
        { "output module, write lost", Record::outputModule, Fault::lost },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        WriteFixture f;
        f.openConfigured();
        auto& ring = *f.ring;
        auto node = f.ringNode();
        auto quintor = node.getChildWithName (ID::QUINTOR);
        ASSERT_TRUE (quintor.isValid());

        const auto isSettings = c.record == Record::settings;
        const auto marked = [&] { return isSettings ? f.connection->isSettingsDirty() : f.connection->isOutputModuleDirty(); };
        const auto held = [&]() -> const Bytes& { return isSettings ? ring.settingsRecord : ring.outputModuleRecord; };

        // Two movements more make the output-module record three chunks long (the settings take two).
        for (int i = 0; i < 2; ++i)
            quintor.appendChild (juce::ValueTree (ID::MAPPING, { { ID::type, 16 + i }, { ID::quintor_output_id, 16 + i } }), nullptr);
        quintor.setProperty (ID::tap_sensitivity, 0.0, nullptr);
        ASSERT_TRUE (f.runUntil ([&] { return ! f.connection->isSettingsDirty() && ! f.connection->isOutputModuleDirty(); }));
        const auto before = held();
        ASSERT_GT (before.size() + 4, (std::size_t) (isSettings ? 61 : 122)) << "more than one chunk";

        for (int round = 0; round < 20; ++round)
        {
            SCOPED_TRACE (round);
            arm (ring, c.fault, round % 2);
            const auto received = ring.receivedIds.size();

            // The change, and the record the ring must end with: the one before the rounds, that field changed.
            Bytes expected = before;

            if (isSettings)
            {
                const auto orientation = round % 2 == 0 ? 0 : 1;
                node.setProperty (ID::orientation, orientation, nullptr);
                expected[17] = (std::byte) orientation;
            }
            else
            {
                const auto sensitivity = 0.05 * (round + 1);
                quintor.setProperty (ID::tap_sensitivity, sensitivity, nullptr);
                expected = withFloat (before, 7, Zerra::tapThresholdFromSensitivity ((float) sensitivity));
            }

            // The ring holds it once the link has told what became of the write (a write never answered
            // is given up after the link's time-out), a tick later.
            const auto writesBefore = isSettings ? ring.settingsWrites : ring.outputModuleWrites;
            EXPECT_TRUE (f.runUntil ([&] { return held() == expected; }, (int) RingLink::DataBridge::writeTimeoutMs + 1000))
                << toHex (gsl::span<const std::byte> (held())) << "\nexpected\n" << toHex (gsl::span<const std::byte> (expected));
            EXPECT_EQ (faultsLeft (ring), 0);

            // The mark goes once a write is told delivered. While the link cannot tell (for a while after
            // it gave up a write) the record goes again, but seldom: not at every tick.
            EXPECT_TRUE (f.runUntil ([&] { return ! marked(); }, 60000));
            const auto writes = isSettings ? ring.settingsWrites : ring.outputModuleWrites;
            EXPECT_LE (writes - writesBefore, 12);

            // Nothing more goes: the ring keeps the record.
            f.settle (1000);
            EXPECT_EQ (isSettings ? ring.settingsWrites : ring.outputModuleWrites, writes);
            EXPECT_EQ (held(), expected);

            const auto id = (std::uint8_t) (isSettings ? 0x71 : 0x75);
            EXPECT_EQ (std::count_if (ring.receivedIds.begin() + (std::ptrdiff_t) received, ring.receivedIds.end(),
                                     [id] (std::uint8_t taken) { return taken != id; }),
                       0)
                << "the fault hit the record's write: nothing else went";
        }
    }
}
