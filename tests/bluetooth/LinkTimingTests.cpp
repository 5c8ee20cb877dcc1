#include "ManualTimers.h"
#include "TestSupport.h"

#include "bluetooth/SimulatedBleBackend.h"
#include "bluetooth/SimulatedPeripheral.h"

#include <gtest/gtest.h>

using namespace tessel::test;

namespace
{
/** Notes when each event of the backend arrives, on the test's clock. */
struct Timeline final : BleBackend::Events
{
    explicit Timeline (ManualTimers& clockToUse)
        : clock (clockToUse)
    {
    }

    void note (const std::string& what) { entries.push_back (what + "@" + std::to_string (clock.now())); }

    void powerChanged (BleBackend::Power) override {}
    void peripheralSighted (const BleBackend::Peripheral&, std::optional<int>) override {}
    void peripheralConnected (const BleBackend::Peripheral&) override { note ("connected"); }
    void connectionFailed (const juce::String&, const juce::String&) override {}
    void peripheralDisconnected (const juce::String&, int, const juce::String&) override {}
    void servicesDiscovered (const juce::String&, const std::vector<juce::Uuid>&) override { note ("services"); }
    void characteristicsDiscovered (const juce::String&, const juce::Uuid&, const std::vector<BleBackend::Characteristic>&) override {}
    void notificationStateChanged (const juce::String&, const juce::Uuid&) override {}
    void valueChanged (const juce::String&, const juce::Uuid&, gsl::span<const std::byte>) override {}
    void writeCompleted (const juce::String&, const juce::Uuid&, const juce::String&, std::uint32_t) override { note ("written"); }

    ManualTimers& clock;
    std::vector<std::string> entries;
};

struct Recording final : SimulatedPeripheral
{
    Recording()
        : SimulatedPeripheral ("5a455252-4100-4000-8000-0000000000ff", "P",
                               { { juce::Uuid ("65e9296c-8dfb-11ea-bc55-0242ac130003"),
                                   { { juce::Uuid ("65e92bb0-8dfb-11ea-bc55-0242ac130003"), true, true, true } } } })
    {
    }

    void written (const juce::Uuid&, gsl::span<const std::byte> bytes) override
    {
        arrivals.push_back (std::to_string ((int) bytes[0]) + "@" + std::to_string (clock->now()));
    }

    ManualTimers* clock = nullptr;
    std::vector<std::string> arrivals;
};
} // namespace

// The budget figures rest on this model: packets only at connection events, a bounded number each
// way per event, and one ATT request awaiting its response at a time.
TEST (LinkTiming, PacketsTravelAtConnectionEventsAndRequestsWaitForTheirResponses)
{
    ManualTimers clock;
    Timeline timeline (clock);
    {
        SimulatedBleBackend backend (clock);
        auto& peripheral = backend.add (std::make_unique<Recording>());
        peripheral.clock = &clock;
        const auto address = peripheral.getAddress();
        const juce::Uuid data ("65e92bb0-8dfb-11ea-bc55-0242ac130003");

        backend.setup (timeline);
        runPendingMessages();
        backend.setLinkTiming (SimulatedBleBackend::LinkTiming { 10000, 2 });

        backend.connect (address); // reaches the peripheral at 10 ms, reported at 20 ms
        for (int i = 0; i < 30; ++i)
            clock.advance (1);

        const std::byte one[] { std::byte { 1 } }, two[] { std::byte { 2 } }, three[] { std::byte { 3 } };
        backend.write (address, data, one, true, 1);
        backend.write (address, data, two, true, 2);
        backend.write (address, data, three, false, 3);
        backend.write (address, data, three, false, 3);
        for (int i = 0; i < 40; ++i)
            clock.advance (1);

        EXPECT_EQ (timeline.entries, (std::vector<std::string> { "connected@20", "written@50", "written@60" }));
        // Request 1 at 40 ms; request 2 waits for its response (50 ms) and the two commands behind it
        // go with it, two packets to an event.
        EXPECT_EQ (peripheral.arrivals, (std::vector<std::string> { "1@40", "2@50", "3@50", "3@60" }));
        backend.setLinkTiming (std::nullopt);
    }
}
