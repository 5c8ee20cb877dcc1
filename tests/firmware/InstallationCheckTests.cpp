#include "ByteSupport.h"
#include "LogCapture.h"

#include "common/firmware/check/CheckMachine.h"

#include <gtest/gtest.h>

using namespace tessel::test;

namespace
{
constexpr auto applicationAddress = "5a455252-4400-4000-8000-000000000001";
constexpr auto bootloaderAddress = "5a455252-4c00-4000-8000-000000000001";

struct RecordingTransport
{
    void write (const juce::Uuid& uuid, gsl::span<const std::byte> data, bool withResponse)
    {
        writes.push_back ({ uuid, toBytes (data), withResponse });
    }

    struct Write
    {
        juce::Uuid uuid;
        Bytes bytes;
        bool withResponse;
    };

    std::vector<Write> writes;
};

/** The check over an adapter tree that the test changes as the adapter would, handing the machine
    each change as the updater does. */
struct CheckRig : juce::ValueTree::Listener
{
    explicit CheckRig (bool applicationKnown = true)
    {
        context.adapterTree = adapterTree;
        context.applicationAddress = applicationKnown ? applicationAddress : "";
        context.bootloaderAddress = bootloaderAddress;
        context.newVersion = { 1, 7, 2 };
        context.firmwareNode = node;
        node.addListener (this);
        adapterTree.addListener (this);
    }

    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override
    {
        if (parent == node)
            ended.add (child.getType().toString());
        else if (child.hasType (ID::CONNECT) || child.hasType (ID::SCAN) || child.hasType (ID::DISCOVER_SERVICES)
                 || child.hasType (ID::DISCOVER_CHARACTERISTICS) || child.hasType (ID::ENABLE_NOTIFICATIONS))
            commands.add (child.getType().toString() + (child.hasType (ID::SCAN) && ! (bool) child[ID::should_start] ? " stop" : ""));
    }

    void add (juce::ValueTree parent, juce::ValueTree child)
    {
        parent.appendChild (child, nullptr);
        machine.process_event (fsm::events::child_added { parent, child });
    }

    void set (juce::ValueTree tree, const juce::Identifier& property, const juce::var& value)
    {
        tree.setProperty (property, value, nullptr);
        machine.process_event (fsm::events::property_changed { tree, property });
    }

    /** The check from its start through the given number of the application's steps: seen, connected,
        its ring data service listed, its characteristic listed, its notifications on. */
    void advance (int steps)
    {
        machine.process_event (fsm::events::start_check {});
        const juce::ValueTree listed (ID::BLUETOOTH_DEVICE, { { ID::address, applicationAddress }, { ID::name, "Zerra 1" }, { ID::is_connected, false } });
        application = listed;
        const std::function<void()> stepsInOrder[] = {
            [&] { add (adapterTree, application); },
            [&] { set (application, ID::is_connected, true); },
            [&] { add (application, service); },
            [&] { add (service, characteristic); },
            [&] { add (characteristic, juce::ValueTree (ID::NOTIFICATIONS_ARE_ENABLED)); },
        };

        for (int i = 0; i < steps; ++i)
            stepsInOrder[i]();
    }

    juce::ValueTree adapterTree { ID::BLUETOOTH_ADAPTER };
    juce::ValueTree node { ID::FIRMWARE_UPDATE };
    juce::ValueTree application;
    juce::ValueTree service { ID::SERVICE, { { ID::uuid, "65e9296c-8dfb-11ea-bc55-0242ac130003" } } };
    juce::ValueTree characteristic { ID::CHARACTERISTIC, { { ID::uuid, "65e92bb0-8dfb-11ea-bc55-0242ac130003" } } };
    fsm::CheckContext context;
    RecordingTransport transport;
    fsm::sm<fsm::installation_check<RecordingTransport>> machine { context, transport };
    juce::StringArray ended, commands;
};
} // namespace

// The device whose last Execute went unanswered is found again in its application and asked for its
// version, as a ring connection asks: the image's version confirms the update, another one fails it.
TEST (InstallationCheck, TheVersionTheDeviceTellsDecidesTheOutcome)
{
    const struct
    {
        Zerra::Version told;
        const char* ended;
    } cases[] = { { { 1, 7, 2 }, "UPDATE_FINISHED" }, { { 1, 6, 0 }, "UPDATE_FAILED" }, { { 1, 7, 3 }, "UPDATE_FAILED" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (Dfu::toText (c.told));
        LogCapture log;
        CheckRig rig;
        rig.advance (5);
        EXPECT_TRUE (rig.machine.is<fsm::check::reading_version>());
        EXPECT_EQ (rig.commands, juce::StringArray ({ "SCAN", "CONNECT", "SCAN stop", "DISCOVER_SERVICES", "DISCOVER_CHARACTERISTICS", "ENABLE_NOTIFICATIONS" }));

        // The device information request, 01 03 00 00, as one ring frame written with response.
        ASSERT_EQ (rig.transport.writes.size(), 1u);
        EXPECT_EQ (toHex (rig.transport.writes[0].bytes), "F0 00 21 40 00 40 60 00 00 F7");
        EXPECT_EQ (rig.transport.writes[0].uuid, juce::Uuid ("65e92bb0-8dfb-11ea-bc55-0242ac130003"));
        EXPECT_TRUE (rig.transport.writes[0].withResponse);

        rig.machine.process_event (fsm::events::version_read { c.told });
        EXPECT_EQ (rig.ended, juce::StringArray { c.ended });
        EXPECT_TRUE (log.contains (Dfu::toText (c.told)));
    }
}

// A device that does not tell (not seen, not connecting, not answering, lost on the way, unknown in
// its application) leaves the update not confirmed, never failed; its bootloader coming back under
// its own address fails it.
TEST (InstallationCheck, WithoutAnAnswerTheUpdateIsNotConfirmedAndABootloaderBackFailsIt)
{
    for (int steps = 0; steps <= 5; ++steps)
    {
        SCOPED_TRACE ("time-out after " + std::to_string (steps) + " steps");
        CheckRig rig;
        rig.advance (steps);
        EXPECT_TRUE (rig.ended.isEmpty());
        rig.machine.process_event (fsm::events::timeout {});
        EXPECT_EQ (rig.ended, juce::StringArray { "UPDATE_UNCONFIRMED" });
        EXPECT_TRUE (rig.commands.contains ("SCAN stop")) << "the check's scan ends with it";
    }

    for (int steps = 1; steps <= 5; ++steps)
    {
        SCOPED_TRACE ("application lost after " + std::to_string (steps) + " steps");
        CheckRig rig;
        rig.advance (steps);
        auto gone = rig.application;
        rig.adapterTree.removeChild (gone, nullptr);
        rig.machine.process_event (fsm::events::child_removed { rig.adapterTree, gone });
        EXPECT_EQ (rig.ended, juce::StringArray { "UPDATE_UNCONFIRMED" });
    }

    {
        SCOPED_TRACE ("the information request not written");
        CheckRig rig;
        rig.advance (5);
        rig.machine.process_event (fsm::events::write_failed {});
        EXPECT_EQ (rig.ended, juce::StringArray { "UPDATE_UNCONFIRMED" });
    }

    {
        SCOPED_TRACE ("an update begun in the bootloader: a ring seen is not taken for the device");
        LogCapture log;
        CheckRig rig (false);
        rig.advance (1);
        EXPECT_TRUE (rig.machine.is<fsm::check::looking>());
        rig.machine.process_event (fsm::events::timeout {});
        EXPECT_EQ (rig.ended, juce::StringArray { "UPDATE_UNCONFIRMED" });
        EXPECT_TRUE (log.contains ("began in its bootloader"));
    }

    for (const bool applicationKnown : { true, false })
    {
        SCOPED_TRACE (applicationKnown ? "the bootloader back" : "the bootloader back, application not known");
        LogCapture log;
        CheckRig rig (applicationKnown);
        rig.advance (0);
        rig.add (rig.adapterTree, juce::ValueTree (ID::BLUETOOTH_DEVICE, { { ID::address, "5a455252-4c00-4000-8000-000000000002" }, { ID::name, "Kerrath Update" } }));
        EXPECT_TRUE (rig.ended.isEmpty()) << "another device's bootloader";
        rig.add (rig.adapterTree, juce::ValueTree (ID::BLUETOOTH_DEVICE, { { ID::address, bootloaderAddress }, { ID::name, "Kerrath Update" } }));
        EXPECT_EQ (rig.ended, juce::StringArray { "UPDATE_FAILED" });
        EXPECT_TRUE (log.contains ("came back in its bootloader"));
    }

    {
        SCOPED_TRACE ("the application already listed when the check starts");
        CheckRig rig;
        rig.adapterTree.appendChild (juce::ValueTree (ID::BLUETOOTH_DEVICE, { { ID::address, applicationAddress }, { ID::is_connected, false } }), nullptr);
        rig.machine.process_event (fsm::events::start_check {});
        EXPECT_TRUE (rig.machine.is<fsm::check::connecting>());
        EXPECT_EQ (rig.commands, juce::StringArray ({ "SCAN", "CONNECT" }));
    }
}
