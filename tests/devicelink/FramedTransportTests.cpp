#include "bluetooth/BleTransport.h"
#include "common/zerra/BluetoothBridge.h"
#include "common/zerra/BluetoothMidiBridge.h"

#include "ByteSupport.h"
#include "FakeBleDevice.h"
#include "LogCapture.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace tessel::test;

namespace
{
using Bridge = BluetoothBridge<FakeBleDevice>;

// The application's bridges are built over the connection's transport.
static_assert (sizeof (BluetoothBridge<BleTransport>) > 0 && sizeof (BluetoothMidiBridge<BleTransport>) > 0);

// Messages whose frames were worked out by hand (see the frame codec tests).
const auto recenter = hex ("01 70 00 00"); // 10-byte frame
const auto recenterFrame = hex ("F0 00 21 40 00 5C 00 00 00 F7");
const auto twentyOne = repeat (hex ("01 02 03 04 05 06 07"), 3); // 30-byte frame
const auto twentyOneFrame =
    concat ({ hex ("F0 00 21 40"), repeat (hex ("00 40 40 30 20 14 0C 07"), 3), hex ("00 F7") });

/** A zero message of the given length frames as F0 00 21 40, all-zero groups, F7. */
Bytes zeroFrame (size_t groups) { return concat ({ hex ("F0 00 21 40"), Bytes (groups), hex ("F7") }); }

struct Link
{
    explicit Link (int maxWrite)
        : bridge (device, maxWrite, [this] (gsl::span<const std::byte> m) { received.push_back (toBytes (m)); })
    {
    }

    std::vector<size_t> writeSizes() const
    {
        std::vector<size_t> sizes;
        for (const auto& w : device.writes)
            sizes.push_back (w.bytes.size());
        return sizes;
    }

    Bytes written() const
    {
        Bytes all;
        for (const auto& w : device.writes)
            all.insert (all.end(), w.bytes.begin(), w.bytes.end());
        return all;
    }

    bool idle() const { return bridge.getMachine().is<fsm::transport_tx::idle>(); }

    FakeBleDevice device;
    std::vector<Bytes> received;
    Bridge bridge;
};
} // namespace

TEST (FramedTransport, ShortFrameGoesOutAsOneWriteWithResponse)
{
    Link link (61);
    ASSERT_TRUE (link.bridge.encodeAndTransmit (recenter));
    ASSERT_EQ (link.device.writes.size(), 1u);
    EXPECT_EQ (toHex (link.device.writes[0].bytes), toHex (recenterFrame));
    EXPECT_TRUE (link.device.writes[0].withResponse);
    EXPECT_EQ (link.device.writes[0].characteristic, juce::Uuid ("65e92bb0-8dfb-11ea-bc55-0242ac130003"));

    link.bridge.writeCompleted (true);
    EXPECT_TRUE (link.idle());
    EXPECT_EQ (link.bridge.getState().tx_ring.size(), 0u);
}

TEST (FramedTransport, ChunkLengthFollowsTheConnectionAndIsClampedBothWays)
{
    struct Case
    {
        int maxWrite;
        std::vector<size_t> chunks;
    };

    // The 21-byte message frames into 30 bytes.
    for (const auto& c : { Case { 20, { 20, 10 } }, Case { 61, { 30 } }, Case { 512, { 30 } },
                           Case { 7, { 7, 7, 7, 7, 2 } }, Case { 0, { 20, 10 } }, Case { -1, { 20, 10 } } })
    {
        SCOPED_TRACE (c.maxWrite);
        Link link (c.maxWrite);
        link.bridge.encodeAndTransmit (twentyOne);
        EXPECT_EQ (link.writeSizes(), c.chunks);
        EXPECT_EQ (toHex (link.written()), toHex (twentyOneFrame));
    }
}

TEST (FramedTransport, EightChunksInFlightTheRestFollowCompletionsInOrder)
{
    Link link (61);
    // 516 zero bytes: 590 groups, a 595-byte frame: nine chunks of 61 and one of 46.
    ASSERT_TRUE (link.bridge.encodeAndTransmit (Bytes (516)));
    EXPECT_EQ (link.device.writes.size(), 8u);
    EXPECT_TRUE (link.bridge.getMachine().is<fsm::transport_tx::tx_waiting>());

    link.bridge.writeCompleted (true);
    EXPECT_EQ (link.device.writes.size(), 9u);
    link.bridge.writeCompleted (true);
    EXPECT_EQ (link.writeSizes(), (std::vector<size_t> { 61, 61, 61, 61, 61, 61, 61, 61, 61, 46 }));

    for (int i = 0; i < 8; ++i)
        link.bridge.writeCompleted (true);

    EXPECT_TRUE (link.idle());
    EXPECT_EQ (toHex (link.written()), toHex (zeroFrame (590)));

    link.bridge.writeCompleted (true); // an answer to nothing changes nothing
    EXPECT_TRUE (link.idle());
    EXPECT_EQ (link.device.writes.size(), 10u);
}

TEST (FramedTransport, FramesQueuedBehindAFullWindowShareChunks)
{
    Link link (20);
    link.bridge.encodeAndTransmit (Bytes (170)); // 195 groups: a 200-byte frame, ten chunks of 20
    link.bridge.encodeAndTransmit (recenter);
    EXPECT_EQ (link.device.writes.size(), 8u);

    for (int i = 0; i < 4; ++i)
        link.bridge.writeCompleted (true);

    EXPECT_EQ (link.writeSizes(), (std::vector<size_t> { 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 10 }));
    EXPECT_EQ (toHex (link.written()), toHex (concat ({ zeroFrame (195), recenterFrame })));
}

TEST (FramedTransport, AdmissionNeedsRoomForTheWholeFrame)
{
    Link link (61);
    // Fill 640 of the 650 bytes with unanswered frames: 64 recenter frames would be 640 bytes.
    for (int i = 0; i < 64; ++i)
        ASSERT_TRUE (link.bridge.encodeAndTransmit (recenter));

    EXPECT_EQ (link.bridge.getState().tx_ring.size(), 640u);
    EXPECT_FALSE (link.bridge.encodeAndTransmit (hex ("01 05 01 00 64"))); // 11 bytes, 10 free
    EXPECT_TRUE (link.bridge.encodeAndTransmit (recenter));                // exactly 10 free
    EXPECT_FALSE (link.bridge.encodeAndTransmit (hex ("FF")));
    EXPECT_EQ (link.device.writes.size(), 8u); // what was queued still goes out as before
}

TEST (FramedTransport, NothingToSendWritesNothing)
{
    Link link (61);
    EXPECT_FALSE (link.bridge.encodeAndTransmit (Bytes (600))); // larger than the ring
    EXPECT_TRUE (link.device.writes.empty());
    EXPECT_TRUE (link.idle());
}

TEST (FramedTransport, FailedChunkReleasesItsPlaceAndDropsTheRestOfItsFrame)
{
    LogCapture capture;
    Link link (20);
    link.bridge.encodeAndTransmit (Bytes (170)); // 200-byte frame: 8 chunks out, 40 bytes unsent
    link.bridge.encodeAndTransmit (recenter);

    link.bridge.writeCompleted (false);
    // The failed chunk's frame cannot arrive whole: its unsent 40 bytes are dropped and the next
    // frame goes out at once, in the place the failed chunk left.
    ASSERT_EQ (link.device.writes.size(), 9u);
    EXPECT_EQ (toHex (link.device.writes[8].bytes), toHex (recenterFrame));

    for (int i = 0; i < 8; ++i)
        link.bridge.writeCompleted (true);

    EXPECT_TRUE (link.idle());
    EXPECT_EQ (link.bridge.getState().tx_ring.size(), 0u);

    link.bridge.getLog().flush();
    EXPECT_TRUE (
        capture.getText().contains ("Ring link: chunk of 20 bytes not delivered; 40 unsent bytes of its frame dropped"));
}

TEST (FramedTransport, FailureOfAWholeFrameLeavesTheLinkIdle)
{
    Link link (61);
    link.bridge.encodeAndTransmit (recenter);
    link.bridge.writeCompleted (false);
    EXPECT_TRUE (link.idle());
    EXPECT_EQ (link.bridge.getState().tx_ring.size(), 0u);

    link.bridge.encodeAndTransmit (recenter);
    EXPECT_EQ (link.device.writes.size(), 2u);
}

TEST (FramedTransport, UnansweredWriteTimesOutAndALateAnswerDoesNoHarm)
{
    LogCapture capture;
    Link link (61);
    link.bridge.encodeAndTransmit (recenter);
    const auto start = juce::Time::getMillisecondCounter();

    link.bridge.checkWriteTimeout (start + 100); // still waiting
    EXPECT_FALSE (link.idle());

    link.bridge.checkWriteTimeout (start + Bridge::writeTimeoutMs + 1000); // never answered
    EXPECT_TRUE (link.idle());

    link.bridge.writeCompleted (true); // the late answer
    EXPECT_TRUE (link.idle());

    link.bridge.encodeAndTransmit (recenter);
    link.bridge.writeCompleted (true);
    EXPECT_TRUE (link.idle());
    EXPECT_EQ (link.device.writes.size(), 2u);

    link.bridge.getLog().flush();
    EXPECT_TRUE (capture.getText().contains ("Ring link: write not answered within 5000 ms"));
}

TEST (FramedTransport, NotifiedFramesReachTheReceiver)
{
    Link link (61);
    const auto stream = concat ({ recenterFrame, twentyOneFrame });

    for (size_t at = 0; at < stream.size(); at += 20)
        link.bridge.receive ({ stream.data() + at, std::min<size_t> (20, stream.size() - at) });

    EXPECT_EQ (link.received, (std::vector<Bytes> { recenter, twentyOne }));
}

TEST (FramedTransport, OneWholeFrameIsCheckedBeforeItIsUnpacked)
{
    struct Case
    {
        const char* name;
        Bytes frame;
        const char* logged; // nullptr: delivered
    };

    const Case cases[] {
        { "recenter", recenterFrame, nullptr },
        { "empty message", hex ("F0 00 21 40 F7"), nullptr },
        { "too short", hex ("F0 00 21 F7"), "Ring frame too short dropped (4 bytes)" },
        { "other manufacturer", hex ("F0 00 21 41 00 F7"), "Ring frame from another manufacturer dropped (6 bytes)" },
        { "no end byte", hex ("F0 00 21 40 00 5C 00"),
          "Ring frame without its F0 and F7 delimiters dropped (7 bytes)" },
        { "byte of 80 or above", hex ("F0 00 21 40 00 F7 00 F7"),
          "Ring frame with byte F7 between its delimiters dropped (8 bytes)" },
        { "587 groups", zeroFrame (587), "Ring frame too long dropped (592 bytes" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        LogCapture capture;
        FakeBleDevice device;
        Bridge::Transport transport { juce::Uuid (Bridge::characteristicUuid), &device, {} };
        Zerra::DeferredLog log;
        std::vector<Bytes> received;
        Bridge::Codec codec (transport, 61, log,
                             [&received] (gsl::span<const std::byte> m) { received.push_back (toBytes (m)); });

        codec.handleSysExMessage (c.frame);
        log.flush();

        if (c.logged == nullptr)
        {
            EXPECT_EQ (received, std::vector<Bytes> { c.frame == recenterFrame ? recenter : Bytes {} });
            EXPECT_FALSE (capture.getText().contains (" - ")) << capture.getText();
        }
        else
        {
            EXPECT_TRUE (received.empty());
            EXPECT_TRUE (capture.getText().contains (c.logged)) << capture.getText();
        }
    }
}

namespace
{
/** A link whose bridge tells each message's outcome into a map, on a clock the test moves. */
struct TrackedLink : Link
{
    explicit TrackedLink (int maxWrite)
        : Link (maxWrite)
    {
        bridge.setClock ([this] { return clock; });
        bridge.setOutcomeHandler ([this] (Bridge::Ticket t, Zerra::FrameOutcome o) { told.push_back ({ t, o }); });
    }

    /** What was told of the ticket, as text; "" while nothing. */
    std::string outcome (Bridge::Ticket ticket) const
    {
        std::string text;
        for (const auto& [t, o] : told)
            if (t == ticket)
                text += std::string (text.empty() ? "" : ",")
                        + (o == Zerra::FrameOutcome::delivered ? "delivered"
                           : o == Zerra::FrameOutcome::refused ? "refused"
                                                                : "unknown");
        return text;
    }

    juce::uint32 clock = 1000;
    std::vector<std::pair<Bridge::Ticket, Zerra::FrameOutcome>> told;
};
} // namespace

// A message is delivered only when every chunk of it was acknowledged; a refused chunk fails each
// message it carries a byte of, and no other. Twenty rounds on one link: the tickets and the tally
// stay in step however often it happens.
TEST (FramedTransport, EachMessageIsToldDeliveredOrRefusedByTheChunksThatCarriedIt)
{
    TrackedLink link (20);

    for (int round = 0; round < 20; ++round)
    {
        SCOPED_TRACE (round);
        // 30-byte frame: chunks of 20 and 10; then a 10-byte frame that shares no chunk with it.
        const auto a = link.bridge.transmit (twentyOne);
        const auto b = link.bridge.transmit (recenter);
        ASSERT_NE (a, 0u);
        ASSERT_NE (b, a);

        // Nothing is told while a chunk of it waits for its answer.
        link.bridge.writeCompleted (true);
        EXPECT_EQ (link.outcome (a), "");

        const auto refuseSecond = round % 2 == 1;
        link.bridge.writeCompleted (! refuseSecond); // the chunk of a's last 10 bytes
        link.bridge.writeCompleted (true);           // b's only chunk
        EXPECT_EQ (link.outcome (a), refuseSecond ? "refused" : "delivered");
        EXPECT_EQ (link.outcome (b), "delivered");
        EXPECT_TRUE (link.idle());
    }

    // One chunk carrying the end of one message and the start of the next fails both: such chunks are
    // cut while a full window holds the messages back.
    std::vector<Bridge::Ticket> fillers;
    for (int i = 0; i < 8; ++i)
        fillers.push_back (link.bridge.transmit (recenter));
    const auto c = link.bridge.transmit (recenter);  // 10 bytes
    const auto d = link.bridge.transmit (twentyOne); // 30 bytes
    const auto e = link.bridge.transmit (recenter);
    for (int i = 0; i < 8; ++i)
        link.bridge.writeCompleted (true); // each lets the next chunk go: 20 (10 of c, 10 of d), 20, 10
    const auto sizes = link.writeSizes();
    ASSERT_GE (sizes.size(), 3u);
    EXPECT_EQ ((std::vector<size_t> (sizes.end() - 3, sizes.end())), (std::vector<size_t> { 20, 20, 10 }));
    link.bridge.writeCompleted (false);
    link.bridge.writeCompleted (true);
    link.bridge.writeCompleted (true);
    EXPECT_TRUE (link.idle());
    EXPECT_EQ (link.outcome (fillers.back()), "delivered");
    EXPECT_EQ (link.outcome (c), "refused");
    EXPECT_EQ (link.outcome (d), "refused");
    EXPECT_EQ (link.outcome (e), "delivered");

    // A frame that never reached the link, dropped with the rest of a failed one's, is refused too.
    EXPECT_EQ (link.bridge.transmit (Bytes (600)), 0u) << "no room: no ticket";
}

// Each completion names its write: a write never answered is given up by its own time-out, and only
// the message it carried a byte of is unknown; the answers to the writes after it, which come first,
// go to their own chunks, and a late answer to the write given up changes nothing. Twenty rounds on one
// link.
TEST (FramedTransport, AWriteNeverAnsweredLeavesOnlyItsOwnMessageUnknown)
{
    TrackedLink link (20);

    for (int round = 0; round < 20; ++round)
    {
        SCOPED_TRACE (round);
        const auto firstWrite = (std::uint32_t) link.device.writes.size() + 1;
        const auto a = link.bridge.transmit (recenter); // write firstWrite
        const auto b = link.bridge.transmit (recenter); // write firstWrite + 1
        const auto c = link.bridge.transmit (recenter); // write firstWrite + 2

        link.bridge.writeCompleted (false, firstWrite + 1);
        link.bridge.writeCompleted (true, firstWrite + 2);
        EXPECT_EQ (link.outcome (b), "") << "told once the chunks before it are answered";

        link.clock += Bridge::writeTimeoutMs - 1;
        link.bridge.checkWriteTimeout();
        EXPECT_EQ (link.outcome (a), "");
        link.clock += 1;
        link.bridge.checkWriteTimeout();
        EXPECT_EQ (link.outcome (a), "unknown");
        EXPECT_EQ (link.outcome (b), "refused");
        EXPECT_EQ (link.outcome (c), "delivered");
        EXPECT_TRUE (link.idle());

        // The late answer to the write given up is no other's.
        const auto d = link.bridge.transmit (recenter);
        link.bridge.writeCompleted (true, firstWrite);
        EXPECT_EQ (link.outcome (d), "");
        link.bridge.writeCompleted (true, firstWrite + 3);
        EXPECT_EQ (link.outcome (d), "delivered");
    }
}

// A window that never drains still tells each message once, as its chunks are answered.
TEST (FramedTransport, AWindowThatNeverDrainsTellsEachMessageOnce)
{
    TrackedLink link (61);
    std::vector<Bridge::Ticket> tickets;

    for (int i = 0; i < 600; ++i)
    {
        if (const auto t = link.bridge.transmit (recenter); t != 0)
            tickets.push_back (t);

        if (i % 3 != 0 && link.bridge.getState().in_flight.size() > 1)
            link.bridge.writeCompleted (true); // always one left in flight
    }

    while (! link.bridge.getState().in_flight.empty())
        link.bridge.writeCompleted (true);

    for (const auto t : tickets)
        EXPECT_EQ (link.outcome (t), "delivered") << t;

    EXPECT_EQ (link.told.size(), tickets.size());
}
