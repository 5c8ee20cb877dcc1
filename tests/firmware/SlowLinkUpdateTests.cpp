#include "ByteSupport.h"
#include "ManualTimers.h"
#include "MessagePump.h"

#include "bluetooth/SimulatedBleBackend.h"
#include "bluetooth/SimulatedDfuTarget.h"

#include <gtest/gtest.h>

using namespace tessel::test;
using LinkFault = SimulatedDfuTarget::Bootloader::LinkFault;
using Notification = SimulatedDfuTarget::Bootloader::Notification;

namespace
{
/** Notes each control-point notification that reaches the computer, with the time on the test's clock. */
struct Arrivals final : BleBackend::Events
{
    explicit Arrivals (ManualTimers& clockToUse)
        : clock (clockToUse)
    {
    }

    void powerChanged (BleBackend::Power) override {}
    void peripheralSighted (const BleBackend::Peripheral&, std::optional<int>) override {}
    void peripheralConnected (const BleBackend::Peripheral&) override {}
    void connectionFailed (const juce::String&, const juce::String&) override {}
    void peripheralDisconnected (const juce::String&, int, const juce::String&) override {}
    void servicesDiscovered (const juce::String&, const std::vector<juce::Uuid>&) override {}
    void characteristicsDiscovered (const juce::String&, const juce::Uuid&, const std::vector<BleBackend::Characteristic>&) override {}
    void notificationStateChanged (const juce::String&, const juce::Uuid&) override {}
    void writeCompleted (const juce::String&, const juce::Uuid&, const juce::String&) override {}

    void valueChanged (const juce::String&, const juce::Uuid&, gsl::span<const std::byte> value) override
    {
        entries.push_back (toHex (value.first (std::min<std::size_t> (2, value.size()))) + "@" + std::to_string (clock.now()));
    }

    ManualTimers& clock;
    std::vector<std::string> entries;
};
} // namespace

// The link the tests below run over: a held notification holds back every later one (a later one never
// overtakes it), a doubled one comes twice, a lost one never, and what is held when the link ends goes
// with it.
TEST (FirmwareUpdateSlowLink, TheSimulatedLinkHoldsNotificationsInOrderAndLosesOrDoublesThemOnDemand)
{
    ManualTimers clock;
    Arrivals arrivals (clock);
    {
        SimulatedBleBackend backend (clock);
        SimulatedDfuTarget target (backend, 1, DfuBootloaderCore::Kind::ring, true);
        const auto address = target.bootloader.getAddress();
        const juce::Uuid controlPoint (SimulatedDfuTarget::controlPoint);
        backend.setup (arrivals);
        backend.connect (address);
        backend.enableNotifications (address, controlPoint);
        runPendingMessages();

        // Set PRN is answered 500 ms late, the first Select twice, the second not at all.
        int answer = 0;
        target.bootloader.linkFaults = [&answer] (const Notification&)
        {
            const LinkFault faults[] { { false, 500, false }, {}, { false, 0, true }, { true, 0, false }, {} };
            return faults[std::min (answer++, 4)];
        };

        auto request = [&] (std::initializer_list<int> bytes)
        {
            std::vector<std::byte> data;
            for (auto b : bytes)
                data.push_back (std::byte { (std::uint8_t) b });
            backend.write (address, controlPoint, data, true);
            runPendingMessages();
        };

        request ({ 0x02, 0x0A, 0, 0, 0 });
        clock.advance (100);
        request ({ 0x04 });       // answered at once, but behind the held answer
        request ({ 0x06, 0x01 }); // doubled, behind it too
        clock.runUntil ([&] { return clock.now() >= 600; }, 600);
        request ({ 0x06, 0x02 }); // lost
        request ({ 0x03 });
        EXPECT_EQ (arrivals.entries, (std::vector<std::string> { "60 02@500", "60 04@500", "60 06@500", "60 06@500", "60 03@600" }));
        EXPECT_EQ (target.bootloader.notificationsHeld, 1);
        EXPECT_EQ (target.bootloader.notificationsDoubled, 1);
        EXPECT_EQ (target.bootloader.notificationsLost, 1);

        // Held when the link ends: gone with it, also after a new connection.
        answer = 0;
        request ({ 0x02, 0x0A, 0, 0, 0 });
        target.bootloader.disconnectFromCentral (true);
        runPendingMessages();
        backend.connect (address);
        backend.enableNotifications (address, controlPoint);
        clock.runUntil ([&] { return clock.now() >= 1700; }, 1200);
        EXPECT_EQ (arrivals.entries.size(), 5u);
    }
}
