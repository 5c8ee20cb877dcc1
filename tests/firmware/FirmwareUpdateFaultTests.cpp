#include "LogCapture.h"
#include "MessagePump.h"

#include "bluetooth/BleAdapter.h"
#include "bluetooth/SimulatedBleBackend.h"
#include "bluetooth/SimulatedDfuTarget.h"
#include "common/firmware/FirmwareUpdater.h"
#include "common/firmware/TestFirmware.h"
#include "vocabulary/AdapterIdentifiers.h"
#include "vocabulary/TreeHelpers.h"

#include <gtest/gtest.h>

#include <functional>

using namespace tessel::test;
using Kind = DfuBootloaderCore::Kind;

namespace
{
constexpr auto ringDataService = "65e9296c-8dfb-11ea-bc55-0242ac130003";

/** An adapter over the simulated backend with one device that updates over DFU, scanning as the
    application does (for rings and for devices in their bootloader). */
struct UpdateRig : juce::ValueTree::Listener
{
    explicit UpdateRig (Kind kind = Kind::ring, bool inBootloader = false, size_t imageSize = 20000)
        : files (TestFirmware::make ((int) kind, imageSize, kind == Kind::ring ? 1 : 1, kind == Kind::ring ? 7 : 2, kind == Kind::ring ? 2 : 0))
    {
        auto owned = std::make_unique<SimulatedBleBackend>();
        backend = owned.get();
        target = std::make_unique<SimulatedDfuTarget> (*backend, 1, kind, inBootloader);
        target->bootloader.maximumWriteLength = 20;
        adapter = std::make_unique<BleAdapter> (*this, std::move (owned));
        pumpUntil ([&] { return (int) adapter->tree[ID::status] == 2; });
    }

    ~UpdateRig() override
    {
        updater.reset();
        adapter.reset();
        runPendingMessages();
    }

    void scan()
    {
        juce::ValueTree command (ID::SCAN, { { ID::should_start, true } });
        command.appendChild (juce::ValueTree (ID::SERVICE, { { ID::uuid, juce::String (ringDataService) } }), nullptr);
        command.appendChild (juce::ValueTree (ID::SERVICE, { { ID::uuid, juce::String (SimulatedDfuTarget::dfuService) } }), nullptr);
        adapter->tree.appendChild (command, nullptr);
        adapter->tree.removeChild (command, nullptr);
    }

    /** Makes the updater for the peripheral (its address and name), as the prompt does, and starts it. */
    void start (const SimulatedPeripheral& device, Kind kind, FirmwareUpdater::Options options = fastOptions())
    {
        const juce::ValueTree node (ID::BLUETOOTH_DEVICE, { { ID::address, device.getAddress() }, { ID::name, device.name } });
        updater = std::make_unique<FirmwareUpdater> (*adapter, node,
                                                     kind == Kind::ring ? Dfu::DeviceKind::ring : Dfu::DeviceKind::outputModule,
                                                     files.initPacket, files.image,
                                                     kind == Kind::ring ? Dfu::ringImageVersion : Dfu::moduleImageVersion, options);
        updateNode = updater->getNode();
        updateNode.addListener (this);
        scan();
        message (updateNode, ID::START_UPDATE);
    }

    static FirmwareUpdater::Options fastOptions()
    {
        FirmwareUpdater::Options options;
        options.stepTimeoutMs = 1500;
        return options;
    }

    /** Runs until the update ends; false when it did not end within the limit (a hang). */
    bool runToEnd (int limitMs = 20000) { return pumpUntil ([&] { return updater->hasEnded(); }, limitMs); }

    bool installed (const DfuBootloaderCore& core) const
    {
        const auto& image = core.getInstalledImage();
        return image.size() == files.image.getSize() && std::memcmp (image.data(), files.image.getData(), image.size()) == 0;
    }

    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override
    {
        if (parent.hasType (ID::FIRMWARE_UPDATE))
            commands.add (child.getType().toString());
    }

    TestFirmware::Files files;
    SimulatedBleBackend* backend = nullptr;
    std::unique_ptr<SimulatedDfuTarget> target;
    std::unique_ptr<BleAdapter> adapter;
    std::unique_ptr<FirmwareUpdater> updater;
    juce::ValueTree updateNode;
    juce::StringArray commands;
};

struct FaultCase
{
    const char* name;
    std::function<void (UpdateRig&)> arrange;
    const char* failure; // nullptr: the update must succeed with the image installed unchanged
    bool fromBootloader = false;
};
} // namespace

TEST (FirmwareUpdateFaults, EachFaultEndsInAnIdenticalImageOrAReportedFailureAndNothingHangs)
{
    const FaultCase cases[] = {
        { "no fault", [] (UpdateRig&) {}, nullptr },
        { "no fault, from the bootloader", [] (UpdateRig&) {}, nullptr, true },
        { "corrupted byte in object 2", [] (UpdateRig& r) { r.target->core.faults.corruptDataObject = 2; }, nullptr },
        { "dropped packet", [] (UpdateRig& r) { r.target->core.faults.dropPacket = 37; }, nullptr },
        { "init packet checksum mismatch", [] (UpdateRig& r) { r.target->core.faults.corruptInitPacket = true; }, nullptr },
        { "maximum write length reported as 0", [] (UpdateRig& r)
          {
              r.target->application.reportedWriteLength = 0;
              r.target->bootloader.reportedWriteLength = 0;
          },
          nullptr },
        { "large writes", [] (UpdateRig& r) { r.target->bootloader.maximumWriteLength = 244; }, nullptr },
        { "verification failure", [] (UpdateRig& r) { r.target->core.faults.failVerification = true; }, "could not verify" },
        { "Set PRN: opcode not supported", [] (UpdateRig& r) { r.target->core.faults = { -1, -1, false, false, 0x02, 0x02 }; }, "refused" },
        { "Select: invalid parameter", [] (UpdateRig& r) { r.target->core.faults = { -1, -1, false, false, 0x06, 0x03 }; }, "refused" },
        { "Select: unsupported type", [] (UpdateRig& r) { r.target->core.faults = { -1, -1, false, false, 0x06, 0x07 }; }, "refused a request or answered another one (opcode 6, unsupported type)" },
        { "Create: invalid code", [] (UpdateRig& r) { r.target->core.faults = { -1, -1, false, false, 0x01, 0x00 }; }, "refused a request or answered another one (opcode 1, invalid code)" },
        { "Create: insufficient resources", [] (UpdateRig& r) { r.target->core.faults = { -1, -1, false, false, 0x01, 0x04 }; }, "refused" },
        { "Checksum: operation failed", [] (UpdateRig& r) { r.target->core.faults = { -1, -1, false, false, 0x03, 0x0A }; }, "refused" },
        { "Execute: invalid object", [] (UpdateRig& r) { r.target->core.faults = { -1, -1, false, false, 0x04, 0x05 }; }, "did not accept" },
        { "Execute: extended error", [] (UpdateRig& r) { r.target->core.faults = { -1, -1, false, false, 0x04, 0x0B, 0x07 }; }, "did not accept" },
        { "Execute: operation not permitted", [] (UpdateRig& r) { r.target->core.faults = { -1, -1, false, false, 0x04, 0x08 }; }, "did not accept" },
        { "wrong opcode", [] (UpdateRig& r) { r.target->core.faults.wrongOpcodeFor = 0x01; }, "refused" },
        { "object size 0", [] (UpdateRig& r) { r.target->core.faults.zeroObjectSize = true; }, "no room for the image" },
        { "bootloader request refused", [] (UpdateRig& r) { r.target->refuseSwitch = true; }, "refused to enter its bootloader" },
        { "bootloader request not written", [] (UpdateRig& r) { r.target->application.failWrites = true; }, "could not be written" },
        { "device never returning", [] (UpdateRig& r) { r.target->neverReturns = true; }, "did not come back" },
        { "device lost mid-transfer", [] (UpdateRig& r) { r.target->core.faults.dropLinkAfterImageBytes = 9000; }, "lost" },
    };

    for (const auto& c : cases)
    {
        LogCapture log;
        const auto kind = Kind::ring;
        UpdateRig rig (kind, c.fromBootloader);
        c.arrange (rig);
        rig.start (c.fromBootloader ? (const SimulatedPeripheral&) rig.target->bootloader : rig.target->application, kind);

        ASSERT_TRUE (rig.runToEnd()) << c.name << ": the update hangs\n" << log.getText();

        if (c.failure == nullptr)
        {
            EXPECT_TRUE (rig.updater->hasFinished()) << c.name << "\n" << log.getText();
            EXPECT_TRUE (rig.installed (rig.target->core)) << c.name;
            EXPECT_EQ (rig.commands, juce::StringArray ({ "START_UPDATE", "UPDATE_FINISHED" })) << c.name;
            EXPECT_EQ (rig.target->switchRequests, c.fromBootloader ? 0 : 1) << c.name;
            EXPECT_TRUE (pumpUntil ([&] { return rig.target->application.advertising; })) << c.name << ": back in application mode";
            EXPECT_EQ (rig.target->version[1], 7) << c.name;
        }
        else
        {
            EXPECT_TRUE (rig.updater->hasFailed()) << c.name;
            EXPECT_TRUE (rig.commands.contains ("UPDATE_FAILED")) << c.name;
            EXPECT_TRUE (log.contains ("Firmware update failed") && log.contains (c.failure)) << c.name << "\n" << log.getText();
            EXPECT_TRUE (rig.target->core.getInstalledImage().empty()) << c.name;
        }
    }
}

TEST (FirmwareUpdateFaults, AnUpdateCutOffMidObjectResumesFromTheVerifiedPartWithoutExecutingAPartialObject)
{
    // 4608 bytes: a whole number of the command object's 512, but inside the second data object.
    LogCapture log;
    UpdateRig rig;
    rig.target->bootloader.maximumWriteLength = 32; // 16 packets make 512 bytes
    rig.target->core.faults.dropLinkAfterImageBytes = 4608;
    rig.start (rig.target->application, Kind::ring);
    ASSERT_TRUE (rig.runToEnd());
    EXPECT_TRUE (rig.updater->hasFailed());
    EXPECT_EQ (rig.target->core.getReceivedImage().size(), 4608u);
    EXPECT_EQ (rig.target->core.objectsExecuted, 1);

    rig.commands.clear();
    rig.start (rig.target->bootloader, Kind::ring);
    ASSERT_TRUE (rig.runToEnd());
    EXPECT_TRUE (rig.updater->hasFinished()) << log.getText();
    EXPECT_TRUE (rig.installed (rig.target->core));
    EXPECT_EQ (rig.target->core.objectsExecuted, 5) << "every object executed once";
}

TEST (FirmwareUpdateFaults, OnlyTheRestartedDeviceOfTheSameKindReceivesTheImage)
{
    UpdateRig rig;
    SimulatedDfuTarget otherRing (*rig.backend, 2, Kind::ring, true);
    SimulatedDfuTarget module (*rig.backend, 3, Kind::outputModule, true);
    rig.start (rig.target->application, Kind::ring);

    ASSERT_TRUE (rig.runToEnd());
    EXPECT_TRUE (rig.updater->hasFinished());
    EXPECT_TRUE (rig.installed (rig.target->core));
    EXPECT_TRUE (otherRing.core.getInitPacket().empty() && otherRing.core.getReceivedImage().empty());
    EXPECT_TRUE (module.core.getInitPacket().empty() && module.core.getReceivedImage().empty());
    rig.updater.reset();
    rig.adapter.reset();
}

TEST (FirmwareUpdateFaults, TheOutputModuleIsUpdatedFromItsBootloader)
{
    UpdateRig rig (Kind::outputModule, true, TestFirmware::moduleImageSize);
    rig.start (rig.target->bootloader, Kind::outputModule);
    ASSERT_TRUE (rig.runToEnd());
    EXPECT_TRUE (rig.updater->hasFinished());
    EXPECT_TRUE (rig.installed (rig.target->core));
    EXPECT_EQ (rig.target->version[1], 2);
}

TEST (FirmwareUpdateFaults, ADeviceWhoseStackGoesWhileItRestartsMakesNoDelayedCallAfterwards)
{
    // The stack owns the device's two faces. When the bootloader has verified an image the device
    // restarts into its application: the bootloader ends its link 20 ms later and the application
    // advertises restartDelayMs after that. A stack that goes meanwhile takes the faces with it, and
    // the restart must end with them (a sanitized run reports any use of a face that is gone).
    auto backend = std::make_unique<SimulatedBleBackend>();
    SimulatedDfuTarget target (*backend, 1, Kind::ring, true);
    target.core.activated();
    backend.reset();
    pumpMessages (target.restartDelayMs + 100);

    // And the device's own end while it restarts leaves nothing behind either.
    auto other = std::make_unique<SimulatedBleBackend>();
    auto restarting = std::make_unique<SimulatedDfuTarget> (*other, 2, Kind::outputModule, true);
    restarting->core.activated();
    restarting.reset();
    pumpMessages (50);
    EXPECT_FALSE (other->find ("5a455252-4400-4000-8000-000000000002")->advertising);
}

TEST (FirmwareUpdateFaults, AnswersArrivingAfterTheUpdaterIsGoneAreDropped)
{
    LogCapture log;
    UpdateRig rig (Kind::ring, false, TestFirmware::ringImageSize);
    auto& core = rig.target->core;

    // Once image packets flow, the updater goes right after the device has sent an answer.
    core.notify = [&rig, &core, original = core.notify] (std::vector<std::byte> bytes)
    {
        original (std::move (bytes));

        if (core.packetsReceived > 0 && rig.updater != nullptr)
        {
            EXPECT_FALSE (rig.updater->hasEnded());
            rig.updater.reset();
        }
    };

    rig.start (rig.target->application, Kind::ring);
    ASSERT_TRUE (pumpUntil ([&] { return rig.updater == nullptr; })) << log.getText();
    runPendingMessages();
    pumpMessages (50);

    EXPECT_FALSE (rig.target->bootloader.isConnected()) << "the updater ended its connection";
    EXPECT_TRUE (rig.target->core.getInstalledImage().empty());
}

TEST (FirmwareUpdateFaults, ADeviceWithoutTheDfuServiceEndsTheUpdateAsFailed)
{
    LogCapture log;
    UpdateRig rig;
    auto& plain = rig.backend->add (std::make_unique<SimulatedPeripheral> (
        "5a455252-4100-4000-8000-000000000009", "Zerra 9",
        std::vector<SimulatedPeripheral::Service> { { juce::Uuid (ringDataService), {} } }));
    rig.start (plain, Kind::ring);

    ASSERT_TRUE (rig.runToEnd());
    EXPECT_TRUE (rig.updater->hasFailed());
    EXPECT_TRUE (log.contains ("offers no DFU service"));
}
