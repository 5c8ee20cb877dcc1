#include "ByteSupport.h"
#include "LogCapture.h"
#include "ManualTimers.h"
#include "MessagePump.h"

#include "bluetooth/BleAdapter.h"
#include "bluetooth/SimulatedBleBackend.h"
#include "bluetooth/SimulatedDfuTarget.h"
#include "common/firmware/FirmwareUpdater.h"
#include "common/firmware/TestFirmware.h"
#include "views/firmware/FirmwareUpdateView.h"
#include "vocabulary/AdapterIdentifiers.h"
#include "vocabulary/TreeHelpers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <set>
#include <sstream>

using namespace tessel::test;
using LinkFault = SimulatedDfuTarget::Bootloader::LinkFault;
using Notification = SimulatedDfuTarget::Bootloader::Notification;

namespace
{
/** An update of a ring waiting in its bootloader, over the simulated backend, with the updater's
    own timings; every timer (the backend's, the updater's, the link's, the device's restarts) runs
    on a clock the test moves, so a second late costs no time and no wall-clock time decides anything. Whenever the device works out a checksum (a receipt or an
    answer) the rig compares what the device holds with the files. */
struct SlowLinkRig : juce::ValueTree::Listener
{
    SlowLinkRig (int packetSize, std::size_t imageSize, int dataObjectSize = 4096, bool inBootloader = true)
        : files (TestFirmware::make (1, imageSize, 1, 7, 2))
    {
        auto owned = std::make_unique<SimulatedBleBackend> (clock);
        backend = owned.get();
        target = std::make_unique<SimulatedDfuTarget> (*backend, 1, DfuBootloaderCore::Kind::ring, inBootloader);
        target->bootloader.maximumWriteLength = packetSize;
        target->core.dataObjectSize = dataObjectSize;
        adapter = std::make_unique<BleAdapter> (*this, std::move (owned));
        clock.runUntil ([&] { return (int) adapter->tree[ID::status] == 2; });

        auto& core = target->core;
        core.notify = [this, original = core.notify] (std::vector<std::byte> bytes)
        {
            if (bytes.size() >= 2 && bytes[0] == std::byte { 0x60 } && bytes[1] == std::byte { 0x03 })
                checkStreams();

            original (std::move (bytes));
        };
    }

    ~SlowLinkRig() override
    {
        updater.reset();
        adapter.reset();
        runPendingMessages();
    }

    /** Starts an update of the device as it shows itself now: its bootloader, or its application,
        which the updater first restarts into its bootloader. */
    void start() { start (target->bootloader); }

    void start (const SimulatedPeripheral& face)
    {
        device = juce::ValueTree (ID::BLUETOOTH_DEVICE, { { ID::address, face.getAddress() }, { ID::name, face.name } });
        updater = std::make_unique<FirmwareUpdater> (*adapter, device, Dfu::DeviceKind::ring, files.initPacket, files.image,
                                                     Dfu::ringImageVersion);
        scan (true);
        message (updater->getNode(), ID::START_UPDATE);
    }

    void scan (bool shouldStart)
    {
        juce::ValueTree command (ID::SCAN, { { ID::should_start, shouldStart } });
        command.appendChild (juce::ValueTree (ID::SERVICE, { { ID::uuid, juce::String (SimulatedDfuTarget::dfuService) } }), nullptr);
        adapter->tree.appendChild (command, nullptr);
        adapter->tree.removeChild (command, nullptr);
    }

    /** Runs until the update ends; false when it has not ended within the limit on the test's clock. */
    bool runToEnd (int limitMs = 300000) { return clock.runUntil ([&] { return updater->hasEnded(); }, limitMs); }

    void checkStreams()
    {
        ++checksums;
        const auto& image = target->core.getReceivedImage();
        const auto& init = target->core.getInitPacket();

        auto isPrefix = [] (const std::vector<std::byte>& held, const juce::MemoryBlock& file)
        { return held.empty() || (held.size() <= file.getSize() && std::memcmp (held.data(), file.getData(), held.size()) == 0); };
        const bool imageMatches = isPrefix (image, files.image);
        const bool initMatches = isPrefix (init, files.initPacket);

        if (! imageMatches || ! initMatches)
        {
            if (corruptChecksums++ == 0)
                firstCorruption = "at " + std::to_string (clock.now()) + " ms, the device holding " + std::to_string (image.size())
                                  + " bytes of the image, " + std::to_string (init.size()) + " of the init packet";
        }
    }

    bool installed() const
    {
        const auto& image = target->core.getInstalledImage();
        return image.size() == files.image.getSize() && std::memcmp (image.data(), files.image.getData(), image.size()) == 0;
    }

    /** Image packets that reach the device when each is sent once. */
    int packetsOnce (int packetSize) const
    {
        int packets = 0;
        const auto objectSize = (std::size_t) target->core.dataObjectSize;

        for (std::size_t offset = 0; offset < files.image.getSize(); offset += objectSize)
        {
            const auto size = std::min (objectSize, files.image.getSize() - offset);
            packets += (int) ((size + (std::size_t) packetSize - 1) / (std::size_t) packetSize);
        }

        return packets;
    }

    ManualTimers clock; // first: outlives every timer on it
    TestFirmware::Files files;
    SimulatedBleBackend* backend = nullptr;
    std::unique_ptr<SimulatedDfuTarget> target;
    std::unique_ptr<BleAdapter> adapter;
    std::unique_ptr<FirmwareUpdater> updater;
    juce::ValueTree device;
    int checksums = 0, corruptChecksums = 0;
    std::string firstCorruption;
};

/** The fault for receipts of the given numbers in every data object; every other notification passes. */
std::function<LinkFault (const Notification&)> onReceipts (std::set<int> numbers, LinkFault fault)
{
    return [numbers, fault] (const Notification& n) { return n.receipt && numbers.count (n.receiptInObject) != 0 ? fault : LinkFault {}; };
}

constexpr LinkFault lost { true, 0, false };
constexpr LinkFault late (int ms) { return { false, ms, false }; }
constexpr LinkFault doubled { false, 0, true };
} // namespace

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
    void writeCompleted (const juce::String&, const juce::Uuid&, const juce::String&, std::uint32_t) override {}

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

        std::uint32_t writeId = 0;
        auto request = [&] (std::initializer_list<int> bytes)
        {
            std::vector<std::byte> data;
            for (auto b : bytes)
                data.push_back (std::byte { (std::uint8_t) b });
            backend.write (address, controlPoint, data, true, ++writeId);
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

// Receipts lost, late (past the updater's 1 s wait for a receipt, after which it asks for the
// checksum; held in order, as a stalled link holds them) or doubled, once or twice in every object:
// whatever answers to one run of packets arrive, the run is sent once and the next run goes on from
// where the device is. 20-byte packets give 20 receipts an object of 4096 bytes, 182-byte ones two.
TEST (FirmwareUpdateSlowLink, ReceiptsLostOrLateInEveryObjectNeitherRepeatNorCorruptAnyPacketRun)
{
    const struct
    {
        const char* name;
        LinkFault fault;
        int perObject;
    } cases[] = {
        { "one receipt lost", lost, 1 },
        { "two receipts lost", lost, 2 },
        { "one receipt 1.3 s late", late (1300), 1 },
        { "two receipts 1.3 s late", late (1300), 2 },
        { "two receipts 1.5 s late", late (1500), 2 },
        { "one receipt 3.5 s late", late (3500), 1 },
        { "two receipts 3.5 s late", late (3500), 2 },
        { "two receipts doubled", doubled, 2 },
    };

    for (const int packetSize : { 20, 182 })
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (std::string (c.name) + ", " + std::to_string (packetSize) + "-byte packets");
            LogCapture log;
            SlowLinkRig rig (packetSize, 20000);
            auto& link = rig.target->bootloader;
            const std::set<int> numbers = packetSize == 20 ? (c.perObject == 1 ? std::set<int> { 2 } : std::set<int> { 2, 5 })
                                                           : (c.perObject == 1 ? std::set<int> { 1 } : std::set<int> { 1, 2 });
            link.linkFaults = onReceipts (numbers, c.fault);
            rig.start();

            ASSERT_TRUE (rig.runToEnd()) << "the update hangs\n" << log.getText();
            EXPECT_TRUE (rig.updater->hasFinished()) << log.getText();
            EXPECT_TRUE (rig.installed());
            EXPECT_GT (rig.checksums, 0);
            EXPECT_EQ (rig.corruptChecksums, 0) << "first corrupt stream " << rig.firstCorruption;
            EXPECT_EQ (rig.target->core.packetsReceived, rig.packetsOnce (packetSize)) << "every image packet arrives once";
            EXPECT_EQ (rig.target->core.objectsExecuted, 5);
            EXPECT_EQ (link.notificationsLost + link.notificationsHeld + link.notificationsDoubled, 5 * c.perObject) << "the faults of every object";
        }
    }
}

// The device restarts once it has answered the last Execute: its bootloader ends the link 20 ms after
// that answer has left it, however long the link held it back (an answer still held when the link
// ends is lost, and the update with it), and its application advertises restartDelayMs later. Both
// run on the test's clock, as the update does. Twenty updates in a row of one device, each later one
// from its application (which the updater restarts into its bootloader), with the Execute answers
// arriving at once or held 50 ms, 1.3 s or 3.5 s.
TEST (FirmwareUpdateSlowLink, TheDeviceRestartsOnlyOnceItsLastAnswerHasLeftOnTheTestsClock)
{
    SlowLinkRig rig (182, 3000, 1024);
    auto& target = *rig.target;
    const int lateness[] { 0, 50, 1300, 3500 };
    int lateMs = 0;

    target.bootloader.linkFaults = [&lateMs] (const Notification& n)
    { return n.bytes.size() >= 2 && n.bytes[1] == std::byte { 0x04 } ? late (lateMs) : LinkFault {}; };

    for (int update = 0; update < 20; ++update)
    {
        lateMs = lateness[update % 4];
        SCOPED_TRACE ("update " + std::to_string (update + 1) + ", Execute answers " + std::to_string (lateMs) + " ms late");
        LogCapture log;
        rig.start (update == 0 ? (const SimulatedPeripheral&) target.bootloader : (const SimulatedPeripheral&) target.application);

        ASSERT_TRUE (rig.runToEnd()) << "the update hangs\n" << log.getText();
        ASSERT_TRUE (rig.updater->hasFinished()) << log.getText();
        EXPECT_TRUE (rig.installed());

        // The last answer left the device within the 5 ms step before the update was seen to end. No
        // new sighting of the device before the next update's own scan.
        const auto endMs = rig.clock.now();
        std::int64_t disconnectedMs = -1;
        rig.scan (false);
        ASSERT_TRUE (rig.clock.runUntil ([&]
                                         {
                                             if (disconnectedMs < 0 && ! target.bootloader.isConnected())
                                                 disconnectedMs = rig.clock.now();

                                             return target.application.advertising;
                                         },
                                         20 + target.restartDelayMs + 50))
            << "the device did not come back on the test's clock";
        EXPECT_GE (disconnectedMs - endMs, 15) << "the bootloader ends its link 20 ms after its last answer left it";
        EXPECT_FALSE (target.bootloader.advertising);
        EXPECT_EQ (target.core.objectsExecuted, 3 * (update + 1));

        rig.updater.reset();
        runPendingMessages();
    }

    EXPECT_EQ (target.switchRequests, 19);
}

namespace
{
/** The fault for the answers (not receipts) with that opcode whose number among them, from 1, the
    choice picks; every other notification passes. */
std::function<LinkFault (const Notification&)> onAnswers (int opcode, std::function<bool (int)> picks, LinkFault fault)
{
    auto count = std::make_shared<int> (0);
    return [=] (const Notification& n)
    {
        if (n.receipt || n.bytes.size() < 3 || std::to_integer<int> (n.bytes[1]) != opcode)
            return LinkFault {};

        return picks (++*count) ? fault : LinkFault {};
    };
}

constexpr auto upToDate = "Your Zerra is up to date";
} // namespace

// Each request's answer doubled, and the last Execute's answer lost or late, over the simulated
// bootloader: what the dialog says at the end, and that the device holds what it says. A doubled
// answer never fails the update; a device that took the image is never said to have failed: its
// update is confirmed by the late answer or by the version it tells when seen again in its
// application, or, where neither can tell, said not to be confirmed. 20,000 bytes in data objects
// of 4096 make five objects; the update's wait for an answer is its step time-out of 15 s.
TEST (FirmwareUpdateSlowLink, DoubledAnswersAndALostOrLateLastExecuteEndAsTheDeviceIs)
{
    const auto all = [] (int) { return true; };
    const auto first = [] (int n) { return n == 1; };
    const auto fromSecond = [] (int n) { return n >= 2; };
    const auto lastExecute = [] (const Notification& n) { return ! n.receipt && n.bytes[1] == std::byte { 0x04 } && n.dataObject == 5; };

    const struct
    {
        const char* name;
        std::function<LinkFault (const Notification&)> faults;
        bool fromApplication;
        const char* said; // the dialog's last status
        bool installed;
    } cases[] = {
        { "Set PRN answered twice", onAnswers (0x02, all, doubled), false, upToDate, true },
        { "Select of the command object answered twice", onAnswers (0x06, first, doubled), false, upToDate, true },
        { "Create of the command object answered twice", onAnswers (0x01, first, doubled), false, upToDate, true },
        { "Execute of the command object answered twice", onAnswers (0x04, first, doubled), false, upToDate, true },
        { "Select of the data object answered twice", onAnswers (0x06, fromSecond, doubled), false, upToDate, true },
        { "Create of every data object answered twice", onAnswers (0x01, fromSecond, doubled), false, upToDate, true },
        { "Execute of every data object answered twice", onAnswers (0x04, fromSecond, doubled), true, upToDate, true },
        { "every notification twice", [] (const Notification&) { return doubled; }, true, upToDate, true },
        { "last Execute's answer lost, update begun in the application", [=] (const Notification& n) { return lastExecute (n) ? lost : LinkFault {}; },
          true, upToDate, true },
        { "last Execute's answer lost, update begun in the bootloader", [=] (const Notification& n) { return lastExecute (n) ? lost : LinkFault {}; },
          false, FirmwareUpdateView::unconfirmedText, true },
        { "last Execute's answer 20 s late, beyond the time-out", [=] (const Notification& n) { return lastExecute (n) ? late (20000) : LinkFault {}; },
          false, upToDate, true },
        { "last Execute's answer 20 s late, update begun in the application", [=] (const Notification& n) { return lastExecute (n) ? late (20000) : LinkFault {}; },
          true, upToDate, true },
        { "last Execute's answer 40 s late, beyond the check too", [=] (const Notification& n) { return lastExecute (n) ? late (40000) : LinkFault {}; },
          true, FirmwareUpdateView::unconfirmedText, true },
        { "last Execute's answer 5 s late, within the time-out", [=] (const Notification& n) { return lastExecute (n) ? late (5000) : LinkFault {}; },
          false, upToDate, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        LogCapture log;
        SlowLinkRig rig (182, 20000, 4096, ! c.fromApplication);
        rig.target->bootloader.linkFaults = c.faults;
        rig.start (c.fromApplication ? (const SimulatedPeripheral&) rig.target->application : (const SimulatedPeripheral&) rig.target->bootloader);
        FirmwareUpdateView dialog (rig.updater->getNode(), rig.device, Dfu::ringImageVersion);

        ASSERT_TRUE (rig.runToEnd()) << "the update hangs\n" << log.getText();
        runPendingMessages();
        EXPECT_EQ (dialog.getStatusText(), juce::String (c.said)) << log.getText();
        EXPECT_EQ (rig.installed(), c.installed);
        EXPECT_EQ (rig.corruptChecksums, 0) << "first corrupt stream " << rig.firstCorruption;

        if (dialog.getStatusText() == upToDate)
        {
            EXPECT_EQ (std::vector<int> (std::begin (rig.target->version), std::end (rig.target->version)), (std::vector<int> { 1, 7, 2 }))
                << "the device runs what the dialog says";
        }

        if (rig.installed())
        {
            EXPECT_FALSE (log.contains ("Firmware update failed")) << log.getText();
        }
    }
}

namespace
{
/** A random schedule of link faults, the same for the same seed: while they last (the first
    notifications of the update), receipts and checksum answers are lost, any notification may be
    doubled or held back up to 3.5 s. Never more than two checksum notifications in a row are lost: a
    link that loses more is one that drops, which ends the update as lost. Apart from those, one seed
    in five loses the answer to the last Execute, and half of the updates begin in the device's
    application (through the buttonless entry), the others in its bootloader. */
struct FaultSchedule
{
    explicit FaultSchedule (unsigned seedToUse)
        : seed (seedToUse)
        , random (seedToUse)
    {
        const int packetSizes[] { 20, 64, 182, 244 };
        packetSize = packetSizes[std::uniform_int_distribution<int> (0, 3) (random)];
        imageSize = (std::size_t) std::uniform_int_distribution<int> (1500, 9000) (random);
        objectSize = std::uniform_int_distribution<int> (0, 1) (random) == 0 ? 1024 : 4096;
        faultyNotifications = std::uniform_int_distribution<int> (10, 150) (random);
        lossPercent = std::uniform_int_distribution<int> (0, 25) (random);
        latePercent = std::uniform_int_distribution<int> (0, 25) (random);
        doublePercent = std::uniform_int_distribution<int> (0, 20) (random);
        loseLastExecute = std::uniform_int_distribution<int> (0, 4) (random) == 0;
        fromApplication = std::uniform_int_distribution<int> (0, 1) (random) == 0;
        objects = (int) ((imageSize + (std::size_t) objectSize - 1) / (std::size_t) objectSize);
    }

    /** The outcome the update must end with: finished, or not confirmed when the last Execute's
        answer was lost and the device is not known in its application. */
    bool endsUnconfirmed() const { return loseLastExecute && ! fromApplication; }

    LinkFault next (const Notification& n)
    {
        const int number = count++;

        if (loseLastExecute && ! n.receipt && n.bytes.size() >= 2 && n.bytes[1] == std::byte { 0x04 } && n.dataObject == objects)
        {
            log << "  #" << number << " answer to the last Execute [" << toHex (n.bytes) << "] lost\n";
            return { true, 0, false };
        }

        if (number >= faultyNotifications)
            return {};

        const bool checksum = n.bytes.size() >= 2 && n.bytes[1] == std::byte { 0x03 };
        LinkFault fault;
        auto percent = [this] { return std::uniform_int_distribution<int> (0, 99) (random); };

        if (checksum && lostInARow < 2 && percent() < lossPercent)
            fault.lost = true;
        else if (percent() < latePercent)
            fault.lateMs = std::uniform_int_distribution<int> (50, 3500) (random);

        if (! fault.lost && percent() < doublePercent)
        {
            fault.doubled = true;
            doubledAnswers += n.receipt || checksum ? 0 : 1;
        }

        lostInARow = checksum ? (fault.lost ? lostInARow + 1 : 0) : lostInARow;

        if (fault.lost || fault.lateMs > 0 || fault.doubled)
            log << "  #" << number << " " << (n.receipt ? "receipt " + std::to_string (n.receiptInObject) + " of object " + std::to_string (n.dataObject) : std::string ("answer"))
                << " [" << toHex (n.bytes) << "]" << (fault.lost ? " lost" : "") << (fault.lateMs > 0 ? " " + std::to_string (fault.lateMs) + " ms late" : "")
                << (fault.doubled ? " doubled" : "") << "\n";

        return fault;
    }

    std::string describe() const
    {
        std::ostringstream text;
        text << "seed " << seed << " (replay: TESSEL_DFU_FAULT_SEED=" << seed << "): " << packetSize << "-byte packets, image of " << imageSize
             << " bytes in objects of " << objectSize << ", faults in the first " << faultyNotifications << " notifications (lost " << lossPercent
             << "%, late " << latePercent << "%, doubled " << doublePercent << "%)" << (loseLastExecute ? ", the last Execute's answer lost" : "")
             << ", begun in the " << (fromApplication ? "application" : "bootloader") << "\n"
             << log.str();
        return text.str();
    }

    const unsigned seed;
    std::mt19937 random;
    int packetSize = 20;
    std::size_t imageSize = 0;
    int objectSize = 4096;
    int faultyNotifications = 0, lossPercent = 0, latePercent = 0, doublePercent = 0;
    bool loseLastExecute = false, fromApplication = false;
    int objects = 0;
    int count = 0, lostInARow = 0, doubledAnswers = 0;
    std::ostringstream log;
};

class SeededLinkFaults : public ::testing::TestWithParam<unsigned>
{
};
} // namespace

// Each shard runs its seeds' whole updates under their schedules: every update finishes once the
// faults stop, with the device's streams equal to the files at every checksum it works out, or,
// when the last Execute's answer was lost in an update begun in the bootloader, ends not confirmed
// with the image installed; none ends as failed. A failing seed prints its schedule;
// TESSEL_DFU_FAULT_SEED=n runs that one seed alone (in each shard). Each shard prints its figures.
TEST_P (SeededLinkFaults, EveryUpdateEndsWithTheImageOnceTheFaultsStop)
{
    constexpr unsigned seedsPerShard = 75;
    std::vector<unsigned> seeds;

    if (const auto* chosen = std::getenv ("TESSEL_DFU_FAULT_SEED"))
        seeds.push_back ((unsigned) std::strtoul (chosen, nullptr, 10));
    else
        for (unsigned i = 0; i < seedsPerShard; ++i)
            seeds.push_back (GetParam() * seedsPerShard + i);

    int failures = 0, withDoubledAnswers = 0, doubledAnswers = 0, lastExecuteLost = 0, finished = 0, unconfirmed = 0;

    for (const auto seed : seeds)
    {
        FaultSchedule schedule (seed);
        LogCapture log;
        SlowLinkRig rig (schedule.packetSize, schedule.imageSize, schedule.objectSize, ! schedule.fromApplication);
        rig.target->bootloader.linkFaults = [&schedule] (const Notification& n) { return schedule.next (n); };
        rig.start (schedule.fromApplication ? (const SimulatedPeripheral&) rig.target->application : (const SimulatedPeripheral&) rig.target->bootloader);

        const bool ended = rig.runToEnd();
        const bool outcome = schedule.endsUnconfirmed() ? rig.updater->isUnconfirmed() : rig.updater->hasFinished();
        const bool good = ended && outcome && rig.installed() && rig.corruptChecksums == 0;
        withDoubledAnswers += schedule.doubledAnswers > 0 ? 1 : 0;
        doubledAnswers += schedule.doubledAnswers;
        lastExecuteLost += schedule.loseLastExecute ? 1 : 0;
        finished += ended && rig.updater->hasFinished() ? 1 : 0;
        unconfirmed += ended && rig.updater->isUnconfirmed() ? 1 : 0;

        if (! good && failures++ < 3)
            ADD_FAILURE() << (ended ? (rig.updater->hasFinished() ? "finished" : rig.updater->isUnconfirmed() ? "not confirmed" : "failed") : "hangs")
                          << (rig.corruptChecksums > 0 ? ", the device's stream went wrong " + rig.firstCorruption : std::string())
                          << (rig.installed() ? "" : ", the image is not installed") << "\n"
                          << schedule.describe() << log.getText();
    }

    EXPECT_EQ (failures, 0) << "of " << seeds.size() << " seeds";
    std::printf ("%d seeds: %d with answers to requests doubled (%d copies), %d with the last Execute's answer lost; %d finished, "
                 "%d not confirmed, %d otherwise\n",
                 (int) seeds.size(), withDoubledAnswers, doubledAnswers, lastExecuteLost, finished, unconfirmed,
                 (int) seeds.size() - finished - unconfirmed);
}

INSTANTIATE_TEST_SUITE_P (FirmwareUpdateSlowLink, SeededLinkFaults, ::testing::Range (0u, 4u));
