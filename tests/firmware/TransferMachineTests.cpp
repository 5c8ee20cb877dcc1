#include "ByteSupport.h"
#include "LogCapture.h"

#include "bluetooth/SimulatedDfuTarget.h"
#include "common/firmware/DfuResponseParser.h"
#include "common/firmware/transfer/TransferMachine.h"
#include "common/firmware/TestFirmware.h"

#include <gtest/gtest.h>

#include <deque>

using namespace tessel::test;

namespace
{
/** Records the machine's writes; what it writes to the control point can be answered by hand or by
    the simulated bootloader. */
struct RecordingTransport
{
    juce::Uuid buttonless { Dfu::buttonlessUuid }, controlPoint { Dfu::controlPointUuid }, packet { Dfu::packetUuid };

    struct Write
    {
        juce::Uuid uuid;
        Bytes bytes;
        bool withResponse;
    };

    void write (const juce::Uuid& uuid, gsl::span<const std::byte> data, bool withResponse)
    {
        writes.push_back ({ uuid, toBytes (data), withResponse });

        if (device != nullptr)
            device->written (uuid, data);
    }

    std::vector<Write> writes;
    DfuBootloaderCore* device = nullptr;
};

uint32_t crcOf (const juce::MemoryBlock& block, size_t n)
{
    return (uint32_t) crc32 (crc32 (0L, Z_NULL, 0), static_cast<const Bytef*> (block.getData()), (uInt) n);
}

std::string le (uint32_t v)
{
    return juce::String::formatted ("%02x %02x %02x %02x", v & 0xff, (v >> 8) & 0xff, (v >> 16) & 0xff, v >> 24).toStdString();
}

struct Rig
{
    explicit Rig (TestFirmware::Files f = TestFirmware::ring())
        : files (std::move (f))
    {
        node.setProperty (ID::prn_value, 10, nullptr);
        node.setProperty (ID::packet_size, 20, nullptr);
        node.setProperty (ID::firmware_size, (int) files.image.getSize(), nullptr);
        node.setProperty (ID::init_packet_size, (int) files.initPacket.getSize(), nullptr);
        binaries.initPacket = { static_cast<const std::byte*> (files.initPacket.getData()), files.initPacket.getSize() };
        binaries.image = { static_cast<const std::byte*> (files.image.getData()), files.image.getSize() };
        node.addListener (&commands);
    }

    /** Hands the machine one answer, given as hexadecimal text. */
    void answer (const std::string& text)
    {
        auto tree = Dfu::parseNotification (hex (text));
        ASSERT_TRUE (tree.isValid()) << text;
        machine.process_event (fsm::events::dfu_response { tree });
    }

    /** The control-point requests written since the last call, as hexadecimal texts. */
    std::vector<std::string> requests()
    {
        std::vector<std::string> texts;

        for (; seen < transport.writes.size(); ++seen)
            if (transport.writes[seen].uuid == transport.controlPoint)
                texts.push_back (toHex (transport.writes[seen].bytes));

        return texts;
    }

    std::vector<size_t> packetSizesSince (size_t from) const
    {
        std::vector<size_t> sizes;

        for (auto i = from; i < transport.writes.size(); ++i)
            if (transport.writes[i].uuid == transport.packet)
                sizes.push_back (transport.writes[i].bytes.size());

        return sizes;
    }

    /** Runs the machine against the simulated bootloader until nothing more is said; each of its
        notifications arrives that many times in a row. */
    void runAgainst (DfuBootloaderCore& device, int copies = 1)
    {
        std::deque<std::vector<std::byte>> pending;
        device.notify = [&] (std::vector<std::byte> bytes)
        {
            for (int i = 0; i < copies; ++i)
                pending.push_back (bytes);
        };
        transport.device = &device;
        machine.process_event (fsm::events::start_update {});

        while (! pending.empty())
        {
            auto tree = Dfu::parseNotification (pending.front());
            pending.pop_front();
            machine.process_event (fsm::events::dfu_response { tree });
        }
    }

    /** Takes the machine through Set PRN and an init packet the device already holds, to the Select of
        the data object. */
    void toImageSelect()
    {
        machine.process_event (fsm::events::start_update {});
        answer ("60 02 01");
        answer ("60 06 01 00 02 00 00 8E 00 00 00 " + le (crcOf (files.initPacket, 142)));
        answer ("60 04 01");
        requests();
    }

    /** How far the image has been sent: the current object's start, and the packet bytes written
        since its last Create. */
    size_t sentSoFar() const
    {
        size_t bytes = 0;

        for (const auto& w : transport.writes)
            if (w.uuid == transport.controlPoint && w.bytes.size() >= 2 && w.bytes[0] == std::byte { 0x01 } && w.bytes[1] == std::byte { 0x02 })
                bytes = 0;
            else if (w.uuid == transport.packet)
                bytes += w.bytes.size();

        return (size_t) ((int) node[ID::num_confirmed_objects] * (int) node[ID::object_size]) + bytes;
    }

    /** The device confirms, with its checksum, every byte the machine has sent of the image. */
    void confirmSent()
    {
        const auto sent = sentSoFar();
        answer ("60 03 01 " + le ((uint32_t) sent) + " " + le (crcOf (files.image, sent)));
    }

    /** From the Select of the data object on: a fresh image in objects of 4096 bytes, the first one
        sent (each run of packets confirmed), verified and executed, the second one created. */
    void toSecondObject()
    {
        toImageSelect();
        answer ("60 06 01 00 10 00 00 00 00 00 00 00 00 00 00");
        answer ("60 01 01");

        for (int run = 0; run < 100 && machine.is<fsm::dfu::firmware_waiting_for_prn>(); ++run)
            confirmSent();

        answer ("60 04 01");
        answer ("60 01 01");
        requests();
    }

    struct Commands : juce::ValueTree::Listener
    {
        void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree& child) override { types.add (child.getType().toString()); }
        juce::StringArray types;
    };

    TestFirmware::Files files;
    juce::ValueTree node { ID::FIRMWARE_UPDATE };
    RecordingTransport transport;
    fsm::Binaries binaries;
    fsm::TransferRetries retries;
    fsm::TransferWindow window;
    fsm::LastAnswer lastAnswer;
    fsm::sm<fsm::update_in_progress<RecordingTransport>> machine { node, transport, binaries, retries, window, lastAnswer };
    Commands commands;
    size_t seen = 0;
};

using Requests = std::vector<std::string>;
} // namespace

TEST (TransferMachine, SendsTheInitPacketInBatchesOfPrnPacketsThenAsksForItsChecksum)
{
    Rig rig;
    rig.machine.process_event (fsm::events::start_update {});
    EXPECT_EQ (rig.requests(), Requests { "02 0A 00 00 00" });

    rig.answer ("60 02 01");
    EXPECT_EQ (rig.requests(), Requests { "06 01" });

    rig.answer ("60 06 01 00 02 00 00 00 00 00 00 00 00 00 00");
    EXPECT_EQ (rig.requests(), Requests { "01 01 8E 00 00 00" });

    const auto before = rig.transport.writes.size();
    rig.answer ("60 01 01");
    EXPECT_EQ (rig.packetSizesSince (before), (std::vector<size_t> { 20, 20, 20, 20, 20, 20, 20, 2 }));
    EXPECT_EQ (rig.requests(), Requests { "03" });
    EXPECT_TRUE (rig.machine.is<fsm::dfu::init_waiting_for_prn>());
}

TEST (TransferMachine, ExecutesAnInitPacketTheDeviceHoldsWholeAndRecreatesAnyOther)
{
    const auto crc = le (crcOf (TestFirmware::ring().initPacket, 142));
    const struct
    {
        std::string select;
        const char* expected;
    } cases[] = {
        { "60 06 01 00 02 00 00 8E 00 00 00 " + crc, "04" },
        { "60 06 01 00 02 00 00 8E 00 00 00 00 00 00 00", "01 01 8E 00 00 00" },
        { "60 06 01 00 02 00 00 40 00 00 00 " + crc, "01 01 8E 00 00 00" },
    };

    for (const auto& c : cases)
    {
        Rig rig;
        rig.machine.process_event (fsm::events::start_update {});
        rig.answer ("60 02 01");
        rig.requests();
        rig.answer (c.select);
        EXPECT_EQ (rig.requests(), Requests { c.expected }) << c.select;
    }
}

TEST (TransferMachine, SendsTheWholeRingImageObjectByObjectAndPostsFinishedOnce)
{
    Rig rig;
    DfuBootloaderCore device (DfuBootloaderCore::Kind::ring);
    rig.runAgainst (device);

    EXPECT_TRUE (rig.machine.is_terminated());
    EXPECT_EQ ((int) rig.node[ID::offset], 176256);
    EXPECT_EQ ((int) rig.node[ID::num_confirmed_objects], 43);
    EXPECT_EQ (rig.commands.types, juce::StringArray { "UPDATE_FINISHED" });
    EXPECT_EQ (device.objectsExecuted, 44);
    ASSERT_EQ (device.getInstalledImage().size(), rig.files.image.getSize());
    EXPECT_EQ (0, std::memcmp (device.getInstalledImage().data(), rig.files.image.getData(), rig.files.image.getSize()));

    const auto creates = rig.requests();
    EXPECT_EQ (std::count (creates.begin(), creates.end(), "01 02 00 10 00 00"), 43);
    EXPECT_EQ (std::count (creates.begin(), creates.end(), "01 02 80 00 00 00"), 1);
}

TEST (TransferMachine, EndsTheOutputModuleImageWithItsShortLastObject)
{
    Rig rig (TestFirmware::outputModule());
    DfuBootloaderCore device (DfuBootloaderCore::Kind::outputModule);
    rig.runAgainst (device);

    EXPECT_TRUE (rig.machine.is_terminated());
    const auto requests = rig.requests();
    EXPECT_EQ (std::count (requests.begin(), requests.end(), "01 02 A0 04 00 00"), 1); // 1184 bytes
    EXPECT_EQ (device.getInstalledImage().size(), (size_t) 66720);
}

TEST (TransferMachine, WithoutReceiptNotificationsSendsEachObjectAtOnce)
{
    Rig rig;
    rig.node.setProperty (ID::prn_value, 0, nullptr);
    rig.node.setProperty (ID::packet_size, 244, nullptr);
    DfuBootloaderCore device (DfuBootloaderCore::Kind::ring);
    rig.runAgainst (device);

    EXPECT_TRUE (rig.machine.is_terminated());
    EXPECT_EQ (rig.requests().front(), "02 00 00 00 00");
    EXPECT_EQ (device.getInstalledImage().size(), rig.files.image.getSize());
}

TEST (TransferMachine, AMismatchInsideAnObjectRewindsToItsStartAndCreatesItAgain)
{
    Rig rig;
    rig.toSecondObject();
    EXPECT_EQ ((int) rig.node[ID::num_confirmed_objects], 1);

    rig.answer ("60 03 01 C8 10 00 00 00 00 00 00"); // 4296, wrong checksum
    EXPECT_EQ ((int) rig.node[ID::offset], 4096);
    EXPECT_EQ (rig.requests(), Requests { "01 02 00 10 00 00" });
    EXPECT_EQ (rig.retries.used, 1);
}

TEST (TransferMachine, ResumesAPartialObjectJudgedByTheDataObjectsOwnSize)
{
    // 10000 is no multiple of 4096; 4608 is a multiple of the command object's 512 but not of 4096:
    // neither may be executed as if it ended an object.
    for (const int offset : { 10000, 4608 })
    {
        Rig rig;
        rig.toImageSelect();
        const auto before = rig.transport.writes.size();
        rig.answer ("60 06 01 00 10 00 00 " + le ((uint32_t) offset) + " " + le (crcOf (rig.files.image, (size_t) offset)));

        EXPECT_EQ ((int) rig.node[ID::object_size], 4096);
        EXPECT_EQ ((int) rig.node[ID::offset], offset);
        EXPECT_EQ ((int) rig.node[ID::num_confirmed_objects], offset / 4096);
        EXPECT_TRUE (rig.requests().empty()) << "no Create, no Execute";
        const auto sizes = rig.packetSizesSince (before);
        EXPECT_EQ (sizes.size(), 10u);
        EXPECT_LE (offset + 200, (offset / 4096 + 1) * 4096);
    }
}

TEST (TransferMachine, ResumeAtAnObjectBoundaryExecutesThatObject)
{
    Rig rig;
    rig.toImageSelect();
    rig.answer ("60 06 01 00 10 00 00 00 20 00 00 " + le (crcOf (rig.files.image, 8192)));
    EXPECT_EQ (rig.requests(), Requests { "04" });
    EXPECT_EQ ((int) rig.node[ID::num_confirmed_objects], 2);
}

TEST (TransferMachine, RestartsFromTheFirstByteWhenNothingUsableIsOnTheDevice)
{
    const auto whole = le (crcOf (TestFirmware::ring().image, 176256));
    const std::string cases[] = {
        "60 06 01 00 10 00 00 00 00 00 00 00 00 00 00",
        "60 06 01 00 10 00 00 80 B0 02 00 " + whole, // the whole image: executed again from the start
        "60 06 01 00 10 00 00 00 01 00 00 12 34 56 78",
        "60 06 01 00 10 00 00 00 00 00 F0 00 00 00 00", // beyond the image
    };

    for (const auto& select : cases)
    {
        Rig rig;
        rig.toImageSelect();
        rig.answer (select);
        EXPECT_EQ (rig.requests(), Requests { "01 02 00 10 00 00" }) << select;
        EXPECT_EQ ((int) rig.node[ID::offset], 0);
    }
}

// A link may deliver an answer twice. A success answer with the opcode of the request just acted on
// is a copy and is passed over wherever it comes; the answer waited for is still taken, and an answer
// of another opcode, or a copy that is no success, is still a fault.
TEST (TransferMachine, ACopyOfTheAnswerJustActedOnIsPassedOverAndNothingElseIs)
{
    {
        SCOPED_TRACE ("every notification of a whole update twice");
        Rig once, twice;
        DfuBootloaderCore first (DfuBootloaderCore::Kind::ring), second (DfuBootloaderCore::Kind::ring);
        once.runAgainst (first);
        twice.runAgainst (second, 2);
        EXPECT_EQ (twice.commands.types, juce::StringArray { "UPDATE_FINISHED" });
        EXPECT_EQ (twice.requests(), once.requests());
        EXPECT_EQ (second.getInstalledImage().size(), twice.files.image.getSize());
    }

    const auto select = std::string ("60 06 01 00 02 00 00 00 00 00 00 00 00 00 00");
    const auto selectData = std::string ("60 06 01 00 10 00 00 00 00 00 00 00 00 00 00");
    const struct
    {
        const char* name;
        std::vector<std::string> answers; // from the start
        const char* fault;                // what the log says, or nullptr: still going
        std::function<bool (const Rig&)> waits;
        Requests lastRequests;
    } cases[] = {
        { "Set PRN answered twice, then the Select", { "60 02 01", "60 02 01", select }, nullptr,
          [] (const Rig& r) { return r.machine.is<fsm::dfu::init_waiting_for_create>(); }, { "01 01 8E 00 00 00" } },
        { "the Select answered twice, then the Create", { "60 02 01", select, select, "60 01 01" }, nullptr,
          [] (const Rig& r) { return r.machine.is<fsm::dfu::init_waiting_for_prn>(); }, { "03" } },
        { "the Create answered twice while the init packet's checksum is awaited", { "60 02 01", select, "60 01 01", "60 01 01" }, nullptr,
          [] (const Rig& r) { return r.machine.is<fsm::dfu::init_waiting_for_prn>(); }, { "03" } },
        { "another opcode while the Select is awaited", { "60 02 01", "60 01 01" }, "(opcode 1, success)", {}, {} },
        { "a copy that is no success", { "60 02 01", "60 02 02" }, "(opcode 2, opcode not supported)", {}, {} },
        { "an Execute answer after the Select of the data object was answered", { "60 02 01" }, "(opcode 4, success)", {}, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        LogCapture log;
        Rig rig;

        if (c.answers.size() == 1)
        {
            // After the init packet, the image's Select and its copy: an Execute answer is neither.
            rig.toImageSelect();
            rig.answer (selectData);
            rig.answer (selectData);
            EXPECT_TRUE (rig.machine.is<fsm::dfu::firmware_creating_object>());
            rig.answer ("60 04 01");
        }
        else
        {
            rig.machine.process_event (fsm::events::start_update {});

            for (const auto& a : c.answers)
                rig.answer (a);
        }

        if (c.fault != nullptr)
        {
            EXPECT_TRUE (rig.machine.is<fsm::dfu::failed>());
            EXPECT_TRUE (log.contains ("refused a request or answered another one " + juce::String (c.fault))) << log.getText();
            EXPECT_EQ (rig.commands.types, juce::StringArray { "UPDATE_FAILED" });
        }
        else
        {
            EXPECT_TRUE (c.waits (rig));
            EXPECT_TRUE (rig.commands.types.isEmpty());
            auto requests = rig.requests();
            requests.erase (requests.begin(), requests.end() - (std::ptrdiff_t) std::min (requests.size(), c.lastRequests.size()));
            EXPECT_EQ (requests, c.lastRequests);
        }
    }
}

// Only the last Execute's missing answer leaves the outcome open: a time-out or a lost link there
// posts nothing and waits for the check, while the answer, should it come late, ends the update as
// it would have. Elsewhere both still fail the update.
TEST (TransferMachine, TheLastExecuteLeftUnansweredWaitsForTheCheckAndItsLateAnswerStillCounts)
{
    const struct
    {
        const char* name;
        bool linkLost;
        const char* lateAnswer; // nullptr: none comes
        const char* command;
    } cases[] = {
        { "time-out, then the answer", false, "60 04 01", "UPDATE_FINISHED" },
        { "link lost, then the answer", true, "60 04 01", "UPDATE_FINISHED" },
        { "time-out, then a verification failure", false, "60 04 0B 0C", "UPDATE_FAILED" },
        { "link lost, nothing more", true, nullptr, nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        LogCapture log;
        Rig rig;
        DfuBootloaderCore device (DfuBootloaderCore::Kind::ring);
        std::deque<std::vector<std::byte>> pending;
        device.notify = [&] (std::vector<std::byte> bytes)
        {
            if (! (device.getInstalledImage().size() > 0 && bytes.size() >= 2 && bytes[1] == std::byte { 0x04 }))
                pending.push_back (std::move (bytes));
        };
        rig.transport.device = &device;
        rig.machine.process_event (fsm::events::start_update {});

        while (! pending.empty())
        {
            auto tree = Dfu::parseNotification (pending.front());
            pending.pop_front();
            rig.machine.process_event (fsm::events::dfu_response { tree });
        }

        ASSERT_TRUE (rig.machine.is<fsm::dfu::firmware_waiting_for_execute>());
        EXPECT_EQ ((size_t) (int) rig.node[ID::offset], rig.files.image.getSize());

        if (c.linkLost)
            rig.machine.process_event (fsm::events::link_lost {});
        else
            rig.machine.process_event (fsm::events::timeout {});

        EXPECT_TRUE (rig.machine.is<fsm::dfu::confirming_installation>());
        EXPECT_TRUE (rig.commands.types.isEmpty());
        rig.machine.process_event (fsm::events::timeout {});
        rig.answer ("60 03 01 00 00 00 00 00 00 00 00");
        EXPECT_TRUE (rig.machine.is<fsm::dfu::confirming_installation>()) << "the check has the time-out; other answers pass";

        if (c.lateAnswer != nullptr)
            rig.answer (c.lateAnswer);

        EXPECT_EQ (rig.commands.types, c.command != nullptr ? juce::StringArray { c.command } : juce::StringArray()) << log.getText();
    }

    // A link lost anywhere else ends the update as failed.
    LogCapture log;
    Rig rig;
    rig.toSecondObject();
    rig.machine.process_event (fsm::events::link_lost {});
    EXPECT_TRUE (rig.machine.is<fsm::dfu::failed>());
    EXPECT_TRUE (log.contains ("the device was lost during the transfer"));
}

TEST (TransferMachine, EndsAsFailedWithALogLineOnAnswersItCannotGoOnFrom)
{
    const struct
    {
        const char* name;
        std::vector<std::string> answers; // after the Select of the data object was written
        const char* logged;
    } cases[] = {
        { "object size 0", { "60 06 01 00 00 00 00 00 00 00 00 00 00 00 00" }, "no room for the image" },
        { "select refused", { "60 06 0B 02" }, "refused" },
        { "create refused", { "60 06 01 00 10 00 00 00 00 00 00 00 00 00 00", "60 01 04" }, "refused" },
        { "answer to another request", { "60 06 01 00 10 00 00 00 00 00 00 00 00 00 00", "60 04 01" }, "refused" },
        { "verification failed",
          { "60 06 01 00 10 00 00 00 20 00 00 " + le (crcOf (TestFirmware::ring().image, 8192)), "60 04 0B 0C" },
          "could not verify" },
        { "other error on execute",
          { "60 06 01 00 10 00 00 00 20 00 00 " + le (crcOf (TestFirmware::ring().image, 8192)), "60 04 0B 05" },
          "refused" },
    };

    for (const auto& c : cases)
    {
        LogCapture log;
        Rig rig;
        rig.toImageSelect();

        for (const auto& a : c.answers)
            rig.answer (a);

        EXPECT_TRUE (rig.machine.is<fsm::dfu::failed>()) << c.name;
        EXPECT_EQ (rig.commands.types, juce::StringArray { "UPDATE_FAILED" }) << c.name;
        EXPECT_TRUE (log.contains ("Firmware update failed") && log.contains (c.logged)) << c.name << "\n" << log.getText();

        const auto written = rig.transport.writes.size();
        rig.answer ("60 04 01");
        EXPECT_EQ (rig.transport.writes.size(), written) << "nothing is written after the failure";
    }
}

TEST (TransferMachine, IgnoresLateChecksumsAndButtonlessAnswersAndFailsOnATimeOut)
{
    Rig rig;
    rig.toImageSelect();
    rig.answer ("60 06 01 00 10 00 00 00 20 00 00 " + le (crcOf (rig.files.image, 8192)));
    rig.requests();

    rig.answer ("60 03 01 00 20 00 00 " + le (crcOf (rig.files.image, 8192))); // second checksum of 8192
    rig.answer ("20 01 01");
    EXPECT_TRUE (rig.machine.is<fsm::dfu::firmware_waiting_for_execute>());
    EXPECT_TRUE (rig.requests().empty());

    rig.machine.process_event (fsm::events::timeout {});
    EXPECT_TRUE (rig.machine.is<fsm::dfu::failed>());
    EXPECT_EQ (rig.commands.types, juce::StringArray { "UPDATE_FAILED" });
}

TEST (TransferMachine, GivesUpOnAnObjectWhoseChecksumKeepsFailing)
{
    Rig rig;
    rig.toImageSelect();
    rig.answer ("60 06 01 00 10 00 00 00 00 00 00 00 00 00 00");

    for (int attempt = 0; attempt <= rig.retries.limit; ++attempt)
    {
        rig.answer ("60 01 01");
        rig.answer ("60 03 01 C8 00 00 00 00 00 00 00");
    }

    EXPECT_TRUE (rig.machine.is<fsm::dfu::failed>());
    EXPECT_EQ (rig.commands.types, juce::StringArray { "UPDATE_FAILED" });
}

TEST (TransferMachine, ARefusedAnswerWhileAnObjectIsSentRewindsToTheObjectsStartAndCreatesItAgain)
{
    // During the second object (bytes 4096 on): answers that are no success, with or without an
    // extended error, to the checksum or to another request.
    for (const std::string refusal : { "60 03 0B 03", "60 03 0A", "60 04 08" })
    {
        SCOPED_TRACE (refusal);
        Rig rig;
        rig.toSecondObject();
        rig.answer ("60 03 01 C8 10 00 00 " + le (crcOf (rig.files.image, 4296))); // verified up to 4296
        rig.requests();

        rig.answer (refusal);
        EXPECT_TRUE (rig.machine.is<fsm::dfu::firmware_creating_object>());
        EXPECT_EQ ((int) rig.node[ID::offset], 4096);
        EXPECT_EQ (rig.requests(), Requests { "01 02 00 10 00 00" });
        EXPECT_TRUE (rig.commands.types.isEmpty());

        // The object then goes again from its first byte.
        const auto before = rig.transport.writes.size();
        rig.answer ("60 01 01");
        EXPECT_EQ (rig.transport.writes[before].bytes.front(), static_cast<const std::byte*> (rig.files.image.getData())[4096]);

        // Within the retries of one object; a refusal beyond them ends the update.
        for (int retry = 1; retry < rig.retries.limit; ++retry)
        {
            rig.answer (refusal);
            rig.answer ("60 01 01");
        }

        EXPECT_FALSE (rig.machine.is<fsm::dfu::failed>());
        rig.answer (refusal);
        EXPECT_TRUE (rig.machine.is<fsm::dfu::failed>());
        EXPECT_EQ (rig.commands.types, juce::StringArray { "UPDATE_FAILED" });
    }
}

// A receipt held on a stalled link comes after the time-out has asked for the checksum, and the answer
// then reports the same offset: the first sends the next run, the answer finds that offset acted on and
// sends nothing, so no run reaches the device twice. Nineteen times over in one object.
TEST (TransferMachine, AChecksumForAnOffsetAlreadyActedOnIsStaleAndSendsNothing)
{
    Rig rig;
    rig.toSecondObject();

    for (int run = 1; run < 20; ++run)
    {
        SCOPED_TRACE ("run " + std::to_string (run));
        const auto from = rig.sentSoFar();
        rig.machine.process_event (fsm::events::timeout {});
        EXPECT_EQ (rig.requests(), Requests { "03" });

        const auto before = rig.transport.writes.size();
        rig.confirmSent(); // the late receipt
        ASSERT_EQ (rig.packetSizesSince (before), std::vector<size_t> (10, 20));
        EXPECT_EQ (rig.transport.writes[before].bytes.front(), static_cast<const std::byte*> (rig.files.image.getData())[from]);
        EXPECT_EQ ((size_t) (int) rig.node[ID::offset], from);

        const auto afterRun = rig.transport.writes.size();
        rig.answer ("60 03 01 " + le ((uint32_t) from) + " " + le (crcOf (rig.files.image, from))); // the answer, or a doubled receipt
        rig.answer ("60 03 01 " + le ((uint32_t) from - 200) + " " + le (crcOf (rig.files.image, from - 200))); // one older still
        EXPECT_EQ (rig.transport.writes.size(), afterRun) << "nothing sent again";
        EXPECT_EQ ((size_t) (int) rig.node[ID::offset], from);
        EXPECT_TRUE (rig.machine.is<fsm::dfu::firmware_waiting_for_prn>());
    }

    EXPECT_EQ (rig.retries.used, 0);
}

// The same for the init packet's runs, with three packets a receipt so that its 142 bytes take three.
TEST (TransferMachine, TheInitPacketsRunsGoOnceWhenTheirReceiptsComeLate)
{
    Rig rig;
    rig.node.setProperty (ID::prn_value, 3, nullptr);
    rig.machine.process_event (fsm::events::start_update {});
    rig.answer ("60 02 01");
    rig.answer ("60 06 01 00 02 00 00 00 00 00 00 00 00 00 00");
    rig.answer ("60 01 01");
    rig.requests();
    auto init = [&rig] (size_t n) { return "60 03 01 " + le ((uint32_t) n) + " " + le (crcOf (rig.files.initPacket, n)); };

    for (const size_t from : { 60, 120 })
    {
        SCOPED_TRACE ("init packet run from " + std::to_string (from));
        rig.machine.process_event (fsm::events::timeout {});
        EXPECT_EQ (rig.requests(), Requests { "03" });

        const auto before = rig.transport.writes.size();
        rig.answer (init (from));
        const std::vector<size_t> run = from == 60 ? std::vector<size_t> { 20, 20, 20 } : std::vector<size_t> { 20, 2 };
        ASSERT_EQ (rig.packetSizesSince (before), run);
        EXPECT_EQ (rig.transport.writes[before].bytes.front(), static_cast<const std::byte*> (rig.files.initPacket.getData())[from]);

        const auto afterRun = rig.transport.writes.size();
        rig.answer (init (from));
        EXPECT_EQ (rig.transport.writes.size(), afterRun) << "nothing sent again";
    }

    EXPECT_EQ (rig.requests(), Requests { "03" }) << "the last run asks for the checksum once";
    rig.answer (init (142));
    EXPECT_EQ (rig.requests(), Requests { "04" });
}

// The device confirms part of a run (its last packets still on their way): the next run goes on from
// how far the machine has sent, up to ten packets past the confirmed offset. A checksum for more than
// was sent describes no bytes of this object, and the object is created again.
TEST (TransferMachine, ARunConfirmedInPartGoesOnFromWhatWasSentAndAnOffsetNeverSentIsAMismatch)
{
    {
        Rig rig;
        rig.toSecondObject(); // 4096 to 4296 sent
        const auto before = rig.transport.writes.size();
        rig.answer ("60 03 01 " + le (4196) + " " + le (crcOf (rig.files.image, 4196)));
        ASSERT_EQ (rig.packetSizesSince (before), std::vector<size_t> (5, 20));
        EXPECT_EQ (rig.transport.writes[before].bytes.front(), static_cast<const std::byte*> (rig.files.image.getData())[4296]);
        EXPECT_EQ ((int) rig.node[ID::offset], 4196);
        EXPECT_TRUE (rig.requests().empty());
    }

    {
        Rig rig;
        rig.toSecondObject();
        rig.answer ("60 03 01 " + le (4496) + " " + le (crcOf (rig.files.image, 4496)));
        EXPECT_EQ (rig.requests(), Requests { "01 02 00 10 00 00" });
        EXPECT_EQ ((int) rig.node[ID::offset], 4096);
        EXPECT_EQ (rig.retries.used, 1);
    }
}

// A receipt that does not come makes the machine ask for the checksum, as often as the retries allow
// between two confirmations; then the object is created again, which replaces what the device holds of
// it, and it goes from its first byte.
TEST (TransferMachine, AReceiptThatNeverComesIsAskedForThenItsObjectIsCreatedAgain)
{
    Rig rig;
    rig.toSecondObject();

    rig.machine.process_event (fsm::events::timeout {});
    rig.machine.process_event (fsm::events::timeout {});
    EXPECT_EQ (rig.requests(), (Requests { "03", "03" }));
    rig.confirmSent(); // the device got it all: the waits start again

    for (int wait = 0; wait < rig.retries.limit; ++wait)
    {
        rig.machine.process_event (fsm::events::timeout {});
        EXPECT_EQ (rig.requests(), Requests { "03" }) << "wait " << wait;
    }

    rig.machine.process_event (fsm::events::timeout {});
    EXPECT_EQ (rig.requests(), Requests { "01 02 00 10 00 00" });
    EXPECT_EQ ((int) rig.node[ID::offset], 4096);
    EXPECT_TRUE (rig.commands.types.isEmpty());

    const auto before = rig.transport.writes.size();
    rig.answer ("60 01 01");
    ASSERT_EQ (rig.packetSizesSince (before).size(), 10u);
    EXPECT_EQ (rig.transport.writes[before].bytes.front(), static_cast<const std::byte*> (rig.files.image.getData())[4096]);
}
