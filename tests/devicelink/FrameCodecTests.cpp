#include "common/zerra/FramePacking.h"
#include "common/zerra/FrameReceiver.h"

#include "ByteSupport.h"
#include "FakeBleDevice.h"
#include "LogCapture.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace tessel::test;

namespace
{
const auto block7 = hex ("01 02 03 04 05 06 07");
const auto block7Groups = hex ("00 40 40 30 20 14 0C 07");

struct FrameCase
{
    const char* name;
    Bytes message;
    Bytes frame;
};

// Every frame here was worked out by hand from the packing rule: the message as one big-endian bit
// stream cut every seven bits, the last group padded with zero bits.
std::vector<FrameCase> frameCases()
{
    const auto header = hex ("F0 00 21 40");
    const auto end = hex ("F7");

    return {
        { "empty", {}, hex ("F0 00 21 40 F7") },
        { "one byte FF", hex ("FF"), hex ("F0 00 21 40 7F 40 F7") },
        { "six bytes", hex ("01 02 03 04 05 06"), hex ("F0 00 21 40 00 40 40 30 20 14 0C F7") },
        { "seven bytes fill eight groups", block7, concat ({ header, block7Groups, end }) },
        { "eight bytes", hex ("01 02 03 04 05 06 07 08"), hex ("F0 00 21 40 00 40 40 30 20 14 0C 07 04 00 F7") },
        { "recenter", hex ("01 70 00 00"), hex ("F0 00 21 40 00 5C 00 00 00 F7") },
        { "identify", hex ("01 06 00 00"), hex ("F0 00 21 40 00 41 40 00 00 F7") },
        { "device mode", hex ("01 05 01 00 64"), hex ("F0 00 21 40 00 41 20 10 03 10 F7") },
        // 21 x 8/7 in single precision lands just above 24: one extra, all-zero group.
        { "21 bytes send 25 groups", repeat (block7, 3),
          concat ({ header, repeat (block7Groups, 3), hex ("00"), end }) },
        { "512 bytes", concat ({ repeat (block7, 73), hex ("01") }),
          concat ({ header, repeat (block7Groups, 73), hex ("00 40"), end }) },
        { "512 bytes FF", repeat (hex ("FF"), 512), concat ({ header, repeat (hex ("7F"), 585), hex ("40"), end }) },
    };
}

/** Collects what a receiver delivers. */
struct Collector
{
    Zerra::DeferredLog log;
    std::vector<Bytes> messages;
    Zerra::FrameReceiver receiver { log, [this] (gsl::span<const std::byte> m) { messages.push_back (toBytes (m)); } };
};
} // namespace

TEST (FrameCodec, PacksAndUnpacksTheHandWorkedFrames)
{
    for (const auto& c : frameCases())
    {
        SCOPED_TRACE (c.name);
        const auto groups = Zerra::Frame::groupCount (c.message.size());
        ASSERT_EQ (groups + Zerra::Frame::overhead, c.frame.size());

        Bytes packed (groups);
        Zerra::Frame::pack (c.message, packed.data());
        EXPECT_EQ (toHex (packed), toHex (Bytes (c.frame.begin() + 4, c.frame.end() - 1)));

        Collector collector;
        collector.receiver.receive (c.frame);
        ASSERT_EQ (collector.messages.size(), 1u);
        EXPECT_EQ (toHex (collector.messages[0]), toHex (c.message));
    }
}

TEST (FrameCodec, GroupCountFollowsTheSinglePrecisionProduct)
{
    for (auto [length, groups] : { std::pair<size_t, size_t> { 0, 0 },
                                   { 1, 2 },
                                   { 7, 8 },
                                   { 8, 10 },
                                   { 14, 16 },
                                   { 21, 25 },
                                   { 42, 49 },
                                   { 49, 57 },
                                   { 28, 32 },
                                   { 512, 586 } })
        EXPECT_EQ (Zerra::Frame::groupCount (length), groups) << length;
}

TEST (FrameCodec, FramesSurviveEverySplitOfTheStream)
{
    Bytes stream;
    std::vector<Bytes> expected;

    for (const auto& c : frameCases())
    {
        stream.insert (stream.end(), c.frame.begin(), c.frame.end());
        expected.push_back (c.message);
    }

    {
        Collector merged;
        merged.receiver.receive (stream);
        EXPECT_EQ (merged.messages, expected);
    }

    for (size_t cut = 0; cut <= stream.size(); ++cut)
    {
        Collector split;
        split.receiver.receive ({ stream.data(), cut });
        split.receiver.receive ({ stream.data() + cut, stream.size() - cut });
        ASSERT_EQ (split.messages, expected) << "cut at " << cut;
    }

    for (size_t size : { 1, 2, 3, 5, 19, 20, 61, 244 })
    {
        Collector chunked;
        for (size_t at = 0; at < stream.size(); at += size)
            chunked.receiver.receive ({ stream.data() + at, std::min (size, stream.size() - at) });
        ASSERT_EQ (chunked.messages, expected) << "notifications of " << size;
    }
}

TEST (FrameCodec, DamagedStreamsLoseOnlyTheDamagedFrame)
{
    const auto recenter = hex ("F0 00 21 40 00 5C 00 00 00 F7");
    const auto ff = hex ("F0 00 21 40 7F 40 F7");

    struct Case
    {
        const char* name;
        Bytes stream;
        std::vector<Bytes> messages;
        const char* logged; // nullptr: nothing logged
    };

    const Case cases[] {
        { "junk ahead of the first frame",
          concat ({ hex ("11 22 F7"), recenter }),
          { hex ("01 70 00 00") },
          "1 bytes outside a frame dropped" },
        { "junk after the last frame", concat ({ ff, hex ("11") }), { hex ("FF") }, "1 bytes outside a frame dropped" },
        { "lost F7: the next F0 starts over",
          concat ({ hex ("F0 00 21 40 00 41 40"), recenter }),
          { hex ("01 70 00 00") },
          "Ring frame without end byte dropped (7 bytes)" },
        { "byte of 80 or above inside",
          concat ({ hex ("F0 00 21 40 00 90 00 F7"), ff }),
          { hex ("FF") },
          "Ring frame with byte 90 between its delimiters dropped (8 bytes)" },
        { "other manufacturers",
          concat ({ hex ("F0 00 21 41 00 F7 F0 7D 01 F7"), ff }),
          { hex ("FF") },
          "Ring frame from another manufacturer dropped (6 bytes)" },
        { "short frames",
          concat ({ hex ("F0 F7 F0 00 F7 F0 00 21 F7"), ff }),
          { hex ("FF") },
          "Ring frame too short dropped (4 bytes)" },
        { "short frame without its end",
          concat ({ hex ("F0 00 21"), ff }),
          { hex ("FF") },
          "Ring frame without end byte dropped (3 bytes)" },
        { "empty message", hex ("F0 00 21 40 F7"), { Bytes {} }, nullptr },
        { "586 groups unpack to 512 bytes",
          concat ({ hex ("F0 00 21 40"), Bytes (586), hex ("F7") }),
          { Bytes (512) },
          nullptr },
        { "587 groups would pass 512 bytes",
          concat ({ hex ("F0 00 21 40"), Bytes (587), hex ("F7"), ff }),
          { hex ("FF") },
          "Ring frame too long dropped (592 bytes" },
        { "longer than the receive ring",
          concat ({ hex ("F0 00 21 40"), Bytes (700), hex ("F7"), ff }),
          { hex ("FF") },
          "Ring frame too long dropped (705 bytes" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        LogCapture capture;
        Collector collector;

        for (auto b : c.stream) // byte by byte: the worst split
            collector.receiver.receive ({ &b, 1 });

        collector.log.flush();
        EXPECT_EQ (collector.messages, c.messages);

        if (c.logged != nullptr)
            EXPECT_TRUE (capture.getText().contains (c.logged)) << capture.getText();
        else
            EXPECT_FALSE (capture.getText().contains (" - ")) << capture.getText();

        EXPECT_EQ (collector.receiver.buffered(), 0u);
    }
}

TEST (FrameCodec, DeferredLogKeepsLinesUntilFlushedAndCountsOverflow)
{
    LogCapture capture;
    Zerra::DeferredLog log;

    for (int i = 0; i < 10; ++i)
        log.add ("line {}", i);

    EXPECT_EQ (log.pending(), Zerra::DeferredLog::slotCount);
    EXPECT_FALSE (capture.getText().contains ("line 0"));

    log.flush();
    const auto text = capture.getText();
    EXPECT_TRUE (text.contains ("line 0") && text.contains ("line 7"));
    EXPECT_FALSE (text.contains ("line 8"));
    EXPECT_TRUE (text.contains ("Device link: 2 more log lines dropped"));
}

TEST (FrameCodec, DeferredLogTakesLinesFromTwoThreadsWhileItWrites)
{
    // Two byte paths add lines while the message thread writes them: each line is written once, in
    // its thread's order, or counted as dropped.
    LogCapture capture;
    Zerra::DeferredLog log;
    constexpr int perThread = 2000;
    std::atomic<int> running { 2 };

    const auto producer = [&] (int thread)
    {
        for (int i = 0; i < perThread; ++i)
            log.add ("path {} line {}", thread, i);
        --running;
    };
    std::thread first (producer, 0), second (producer, 1);

    while (running > 0)
        log.flush();
    first.join();
    second.join();
    log.flush();

    int written = 0, dropped = 0;
    int previous[2] { -1, -1 };
    for (const auto& line : juce::StringArray::fromLines (capture.getText()))
    {
        if (line.contains ("more log lines dropped"))
        {
            dropped += line.fromFirstOccurrenceOf ("Device link: ", false, false).getIntValue();
        }
        else if (line.contains ("path "))
        {
            const auto thread = line.fromFirstOccurrenceOf ("path ", false, false).getIntValue();
            const auto index = line.fromFirstOccurrenceOf (" line ", false, false).getIntValue();
            ASSERT_TRUE (thread == 0 || thread == 1) << line;
            EXPECT_GT (index, previous[thread]) << line;
            previous[thread] = index;
            ++written;
        }
    }
    EXPECT_GT (written, 0);
    EXPECT_EQ (written + dropped, 2 * perThread);
}
