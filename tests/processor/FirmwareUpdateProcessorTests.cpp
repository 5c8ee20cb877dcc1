#include "LogCapture.h"
#include "MessagePump.h"
#include "ProcessorFixture.h"

#include "bluetooth/SimulatedBleBackend.h"
#include "bluetooth/SimulatedDfuTarget.h"
#include "bluetooth/SimulatedRing.h"
#include "bluetooth/SimulatedUpdatableRing.h"
#include "common/firmware/TestFirmware.h"
#include "vocabulary/AdapterIdentifiers.h"
#include "vocabulary/TreeHelpers.h"

#include <gtest/gtest.h>

using namespace tessel::test;
using Kind = DfuBootloaderCore::Kind;

namespace
{
FirmwareImages testFirmware()
{
    auto ring = TestFirmware::ring();
    auto module = TestFirmware::outputModule();
    FirmwareImages images;
    images.ring = FirmwareImage { ring.initPacket, ring.image, Dfu::ringImageVersion };
    images.outputModule = FirmwareImage { module.initPacket, module.image, Dfu::moduleImageVersion };
    return images;
}

bool holds (const DfuBootloaderCore& core, const juce::MemoryBlock& image)
{
    const auto& installed = core.getInstalledImage();
    return installed.size() == image.getSize() && std::memcmp (installed.data(), image.getData(), image.getSize()) == 0;
}

class FirmwareUpdateProcessorTest : public ProcessorTest
{
protected:
    void SetUp() override
    {
        ProcessorTest::SetUp();
        processor->setFirmwareImages (testFirmware());
        ASSERT_TRUE (pumpUntil ([&] { return (int) processor->adapter.tree[ID::status] == 2; }));
    }

    SimulatedBleBackend& backend() { return dynamic_cast<SimulatedBleBackend&> (processor->adapter.getBackend()); }
    juce::ValueTree updateNode() const { return processor->state.getChildWithName (ID::FIRMWARE_UPDATE); }

    /** Starts the update as the dialog's button does and waits until the dialog has closed again. */
    bool runUpdate()
    {
        message (updateNode(), ID::START_UPDATE);
        return pumpUntil ([&] { return ! processor->isFirmwareDialogOpen(); }, 60000);
    }
};
} // namespace

TEST_F (FirmwareUpdateProcessorTest, ADeviceWaitingInItsBootloaderIsPromptedOnceUpdatedAndComesBackWithTheNewVersion)
{
    const struct
    {
        Kind kind;
        int firmwareSize;
        std::uint8_t minor;
    } cases[] = { { Kind::ring, 176256, 7 }, { Kind::outputModule, 66720, 2 } };

    for (const auto& c : cases)
    {
        LogCapture log;
        SimulatedDfuTarget target (backend(), c.kind == Kind::ring ? 1 : 2, c.kind, true);
        processor->startScan();

        ASSERT_TRUE (pumpUntil ([&] { return processor->isFirmwareDialogOpen(); }));
        const auto node = updateNode();
        ASSERT_TRUE (node.isValid());
        EXPECT_EQ (processor->state.getNumChildren() - 1, processor->state.indexOf (node));
        EXPECT_EQ ((int) node[ID::prn_value], 10);
        EXPECT_EQ ((int) node[ID::firmware_size], c.firmwareSize);
        EXPECT_EQ ((int) node[ID::init_packet_size], 142);
        EXPECT_TRUE (log.contains ("Firmware update for device: " + target.bootloader.getAddress()));

        ASSERT_TRUE (runUpdate());
        EXPECT_TRUE (holds (target.core, c.kind == Kind::ring ? TestFirmware::ring().image : TestFirmware::outputModule().image));
        EXPECT_EQ (processor->getFirmwareUpdater(), nullptr);
        EXPECT_FALSE (updateNode().isValid()) << "the node goes with its dialog";

        ASSERT_TRUE (pumpUntil ([&] { return target.application.advertising; }));
        EXPECT_EQ (target.version[1], c.minor);
        pumpMessages (400);
        EXPECT_FALSE (processor->isFirmwareDialogOpen()) << "no second prompt";
        backend().stopScan();
    }
}

TEST_F (FirmwareUpdateProcessorTest, ARingWithOldFirmwareIsSwitchedIntoItsBootloaderAndUpdated)
{
    SimulatedDfuTarget target (backend(), 1, Kind::ring);
    processor->startScan();
    ASSERT_TRUE (pumpUntil ([&] { return processor->adapter.tree.getChildWithProperty (ID::address, target.application.getAddress()).isValid(); }));

    // What a ring connection does when its ring reports old firmware.
    juce::ValueTree command (ID::UPDATE_FIRMWARE);
    command.appendChild (juce::ValueTree (ID::ZERRA, { { ID::address, target.application.getAddress() }, { ID::name, "Zerra 1" },
                                                        { ID::firmware_version, "v1.6.0" } }),
                         nullptr);
    processor->state.appendChild (command, nullptr);
    processor->state.removeChild (command, nullptr);

    ASSERT_TRUE (pumpUntil ([&] { return processor->isFirmwareDialogOpen(); }));
    ASSERT_TRUE (runUpdate());
    EXPECT_TRUE (holds (target.core, TestFirmware::ring().image));
    EXPECT_EQ (target.switchRequests, 1);
    ASSERT_TRUE (pumpUntil ([&] { return target.application.advertising; }));
    EXPECT_EQ (target.version[1], 7);
    pumpMessages (400);
    EXPECT_FALSE (processor->isFirmwareDialogOpen());
}

TEST_F (FirmwareUpdateProcessorTest, AConnectedRingWithOldFirmwareIsUpdatedAndComesBackAsARingWithTheNewVersion)
{
    // What reaches the state: the ring connection's commands, the prompts' nodes and the updates' ends.
    struct Recorder final : juce::ValueTree::Listener
    {
        void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override
        {
            if (parent.hasType (ID::TESSEL) || parent.hasType (ID::FIRMWARE_UPDATE))
                added.push_back (child.getType());
        }

        int count (const juce::Identifier& type) const { return (int) std::count (added.begin(), added.end(), type); }

        std::vector<juce::Identifier> added;
    } recorder;
    processor->state.addListener (&recorder);

    auto& ring = SimulatedUpdatableRing::addTo (backend(), 1);
    ring.firmware = { 1, 7, 1 };
    const auto address = ring.getAddress();
    const auto placed = [&]
    { return processor->state.getChildWithName (ID::DEVICES).getChildWithProperty (ID::address, address); };

    // Found by the scan and marked to connect, as in the device picker.
    processor->startScan();
    const auto entry = [&]
    { return processor->state.getChildWithName (ID::BLUETOOTH_DEVICES).getChildWithProperty (ID::address, address); };
    ASSERT_TRUE (pumpUntil ([&] { return entry().isValid(); }, 10000));
    entry().setProperty (ID::autoconnect, true, nullptr);

    // The connection reads the ring's version and refuses it: the prompt opens instead of a ring slot.
    ASSERT_TRUE (pumpUntil ([&] { return processor->isFirmwareDialogOpen(); }, 10000)) << logText();
    EXPECT_EQ (recorder.count (ID::UPDATE_FIRMWARE), 1);
    EXPECT_EQ (recorder.count (ID::FIRMWARE_UPDATE), 1);
    EXPECT_FALSE (placed().isValid());
    ASSERT_TRUE (updateNode().isValid());
    EXPECT_EQ ((int) updateNode()[ID::firmware_size], (int) TestFirmware::ringImageSize);

    // The person takes a moment before starting it; the ring is not connected again meanwhile.
    pumpMessages (1500);
    EXPECT_EQ (recorder.count (ID::UPDATE_FIRMWARE), 1);
    EXPECT_TRUE (processor->isFirmwareDialogOpen());

    ring.receivedIds.clear();
    ASSERT_TRUE (runUpdate()) << logText();
    EXPECT_EQ (recorder.count (ID::UPDATE_FINISHED), 1);
    EXPECT_EQ (recorder.count (ID::UPDATE_FAILED), 0);
    EXPECT_EQ (ring.switchRequests, 1) << "through the buttonless entry";
    EXPECT_TRUE (holds (ring.core, TestFirmware::ring().image));
    EXPECT_TRUE (ring.receivedIds.empty()) << "no ring message during the update";

    // The ring restarts under its own address; its connection reads the new version from the ring's
    // device information and sets it up in a ring slot.
    ASSERT_TRUE (pumpUntil ([&] { return placed().isValid(); }, 20000)) << logText();
    EXPECT_EQ (placed()[ID::firmware_version].toString(), "v1.7.2");
    ASSERT_FALSE (ring.receivedIds.empty());
    EXPECT_EQ (ring.receivedIds.front(), 0x03);

    pumpMessages (1500);
    EXPECT_FALSE (processor->isFirmwareDialogOpen()) << "no second prompt";
    EXPECT_EQ (recorder.count (ID::UPDATE_FIRMWARE), 1);
    EXPECT_EQ (recorder.count (ID::FIRMWARE_UPDATE), 1);
    EXPECT_TRUE (placed().isValid());
    processor->state.removeListener (&recorder);
}

TEST_F (FirmwareUpdateProcessorTest, ClosingTheDialogMidTransferEndsTheUpdateItsNodeAndItsConnection)
{
    auto presenter = FirmwareDialogPresenter::createHeadless();
    auto* dialog = presenter.get();
    processor->setFirmwareDialogPresenter (std::move (presenter));

    SimulatedDfuTarget target (backend(), 1, Kind::ring, true);
    processor->startScan();
    ASSERT_TRUE (pumpUntil ([&] { return processor->isFirmwareDialogOpen(); }));

    // The user closes the window while image packets flow (what its close button does).
    target.core.notify = [&, original = target.core.notify] (std::vector<std::byte> bytes)
    {
        original (std::move (bytes));

        if (target.core.packetsReceived > 100 && dialog->isOpen())
            dialog->close();
    };

    message (updateNode(), ID::START_UPDATE);
    ASSERT_TRUE (pumpUntil ([&] { return ! dialog->isOpen(); }));
    EXPECT_EQ (processor->getFirmwareUpdater(), nullptr);
    EXPECT_FALSE (updateNode().isValid());
    EXPECT_TRUE (pumpUntil ([&] { return ! target.bootloader.isConnected(); }));

    // The device, still in its bootloader, is offered again (and resumes there).
    EXPECT_TRUE (pumpUntil ([&] { return processor->isFirmwareDialogOpen(); })) << logText();
}

TEST_F (FirmwareUpdateProcessorTest, WithoutFirmwareInTheBuildNoUpdateIsOffered)
{
    LogCapture log;
    processor->setFirmwareImages ({});
    SimulatedDfuTarget target (backend(), 1, Kind::ring, true);
    processor->startScan();

    ASSERT_TRUE (pumpUntil ([&] { return log.contains ("not offered"); }));
    EXPECT_FALSE (processor->isFirmwareDialogOpen());
    EXPECT_FALSE (updateNode().isValid());
}

TEST_F (FirmwareUpdateProcessorTest, ARingWithOldFirmwareInABuildWithoutFirmwareIsToldOnceAndListedAsNeedingAnUpdate)
{
    processor->setFirmwareImages ({});
    auto& ring = backend().add (std::make_unique<SimulatedRing> (1));
    ring.firmware = { 1, 6, 0 };
    processor->startScan();

    const auto entry = [&]
    { return processor->state.getChildWithName (ID::BLUETOOTH_DEVICES).getChildWithProperty (ID::address, ring.getAddress()); };
    ASSERT_TRUE (pumpUntil ([&] { return entry().isValid(); }));
    entry().setProperty (ID::autoconnect, true, nullptr);

    // Told by the ring's name, with its version and the one needed; the ring is let go and listed as
    // needing an update, in no slot and not as a connected ring.
    ASSERT_TRUE (pumpUntil ([&] { return ! alerts->warnings.empty(); }, 10000)) << logText();
    const auto& told = alerts->warnings.front();
    EXPECT_EQ (told.title, "Firmware update needed");
    EXPECT_EQ (told.message, "Zerra 1 runs firmware 1.6.0. Tessel needs firmware 1.7.2 or newer, and this build of Tessel cannot update it.");
    ASSERT_TRUE (pumpUntil ([&] { return ! ring.isConnected(); }));
    EXPECT_TRUE ((bool) entry()[ID::needs_firmware_update]);
    EXPECT_FALSE ((bool) entry()[ID::is_connected]);
    EXPECT_FALSE (processor->state.getChildWithName (ID::DEVICES).getChildWithProperty (ID::address, ring.getAddress()).isValid());
    EXPECT_EQ (processor->state.getChildWithName (ID::AVAILABLE_DEVICES).getNumChildren(), 0);
    EXPECT_FALSE (processor->isFirmwareDialogOpen());

    // It keeps advertising, marked to connect: it is neither connected again nor told about again.
    pumpMessages (1500);
    EXPECT_EQ (backend().getConnectRequests (ring.getAddress()), 1);
    EXPECT_EQ (alerts->warnings.size(), 1u);

    // Marked anew in the device picker, it is tried again (the person is not told twice in a run).
    entry().setProperty (ID::autoconnect, false, nullptr);
    entry().setProperty (ID::autoconnect, true, nullptr);
    EXPECT_FALSE ((bool) entry()[ID::needs_firmware_update]);
    ASSERT_TRUE (pumpUntil ([&] { return backend().getConnectRequests (ring.getAddress()) == 2; }, 5000));
    ASSERT_TRUE (pumpUntil ([&] { return (bool) entry()[ID::needs_firmware_update] && ! ring.isConnected(); }, 10000));
    EXPECT_EQ (alerts->warnings.size(), 1u);

    // Not kept in the saved state: the next run finds out afresh.
    juce::MemoryBlock saved;
    processor->getStateInformation (saved);
    const auto savedEntry = juce::ValueTree::readFromData (saved.getData(), saved.getSize())
                                .getChildWithName (ID::BLUETOOTH_DEVICES)
                                .getChildWithProperty (ID::address, ring.getAddress());
    ASSERT_TRUE (savedEntry.isValid());
    EXPECT_FALSE (savedEntry.hasProperty (ID::needs_firmware_update));
}

TEST_F (FirmwareUpdateProcessorTest, ADeviceWaitingInItsBootloaderWithoutFirmwareForItIsLoggedOnceUntilItChanges)
{
    const auto notOffered = [] (const juce::String& text)
    {
        const auto lines = juce::StringArray::fromLines (text);
        return (int) std::count_if (lines.begin(), lines.end(), [] (const juce::String& line) { return line.contains ("not offered"); });
    };

    LogCapture log;
    processor->setFirmwareImages ({});
    SimulatedDfuTarget target (backend(), 1, Kind::ring, true);
    processor->startScan();

    // Ten advertisements a second, each seen by the adapter and by the remembered entry.
    ASSERT_TRUE (pumpUntil ([&] { return notOffered (log.getText()) > 0; }));
    pumpMessages (1000);
    EXPECT_EQ (notOffered (log.getText()), 1) << log.getText();

    // The same device under another bootloader name is another case: told once more.
    target.bootloader.name = "DfuTarg";
    ASSERT_TRUE (pumpUntil ([&] { return notOffered (log.getText()) > 1; }));
    pumpMessages (500);
    EXPECT_EQ (notOffered (log.getText()), 2) << log.getText();
    EXPECT_FALSE (processor->isFirmwareDialogOpen());
}

TEST_F (FirmwareUpdateProcessorTest, ARememberedDeviceIsLeftToTheFirmwareUpdateOnlyUnderABootloaderNameInItsExactCase)
{
    processor->setFirmwareImages ({}); // no prompt opens in between: only the ring connections are looked at
    auto devices = processor->state.getChildWithName (ID::BLUETOOTH_DEVICES);
    ASSERT_TRUE (devices.isValid());

    const struct
    {
        const char* name;
        bool opensRingConnection;
    } cases[] = {
        { "Zerra 4", true },
        { "dfutarg", true },
        { "DFUTARG", true },
        { "kerrath update", true },
        { "Pellinor update", true },
        { "DfuTarg", false },
        { "Kerrath Update", false },
        { "Pellinor Update", false },
    };

    int number = 0;

    for (const auto& c : cases)
    {
        LogCapture log;
        const auto address = juce::String ("5a455252-4100-4000-8000-0000000001") + juce::String (++number).paddedLeft ('0', 2);
        juce::ValueTree entry (ID::BLUETOOTH_DEVICE, { { ID::address, address }, { ID::name, c.name }, { ID::autoconnect, true } });
        devices.appendChild (entry, nullptr);
        entry.setProperty (ID::last_seen, (int) juce::Time::getMillisecondCounter(), nullptr);

        EXPECT_EQ (log.contains ("Opening Bluetooth device"), c.opensRingConnection) << c.name << "\n" << log.getText();
    }
}
