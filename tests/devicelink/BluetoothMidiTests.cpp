#include "common/zerra/BluetoothMidiBridge.h"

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
using Bridge = BluetoothMidiBridge<FakeBleDevice>;

juce::MidiMessage midi (const std::string& text, double seconds = 0.0)
{
    const auto b = hex (text);
    return juce::MidiMessage (b.data(), (int) b.size(), seconds);
}

Bytes bytesOf (const juce::MidiMessage& m)
{
    const auto* raw = reinterpret_cast<const std::byte*> (m.getRawData());
    return { raw, raw + m.getRawDataSize() };
}

struct Ring
{
    explicit Ring (int maxPacket = 256, bool withResponse = false)
        : bridge (
            device, [this] (gsl::span<const std::byte> p) { packets.push_back (toBytes (p)); },
            [this] (const juce::MidiMessage& m)
            {
                messages.push_back (toHex (bytesOf (m)));
                times.push_back (m.getTimeStamp());
            },
            maxPacket)
    {
        bridge.setWithResponse (withResponse);
    }

    std::vector<std::string> written() const
    {
        std::vector<std::string> out;
        for (const auto& w : device.writes)
            out.push_back (toHex (w.bytes));
        return out;
    }

    void notify (const std::string& text) { bridge.receive (hex (text)); }

    FakeBleDevice device;
    std::vector<Bytes> packets;
    std::vector<std::string> messages;
    std::vector<double> times;
    Bridge bridge;
};

using Strings = std::vector<std::string>;
} // namespace

TEST (BluetoothMidi, EncodesQueuedMessagesIntoPackets)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> pushed;
        Strings packets;
    };

    const Case cases[] {
        { "program change", { "C0 05" }, { "80 80 C0 05" } },
        { "two statuses", { "90 3C 64", "80 3C 00" }, { "80 80 90 3C 64 80 80 3C 00" } },
        { "running status at the same time", { "90 3C 64", "90 3E 64" }, { "80 80 90 3C 64 3E 64" } },
        { "system common keeps its data",
          { "F2 10 20", "F1 05", "F3 07", "F6", "F8" },
          { "80 80 F2 10 20 80 F1 05 80 F3 07 80 F6 80 F8" } },
        { "ring frame as system exclusive",
          { "F0 00 21 40 00 40 60 00 00 F7" },
          { "80 80 F0 00 21 40 00 40 60 00 00 80 F7" } },
        { "short body starting with 00 is sent as it is", { "F0 00 05 F7" }, { "80 80 F0 00 05 80 F7" } },
        { "id without data still goes out", { "F0 41 F7" }, { "80 80 F0 41 80 F7" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Ring ring;
        ring.bridge.setWithResponse (true); // hold the first packet until every message is queued
        ring.bridge.pushMidiMessage (midi ("FE"));
        for (const auto& m : c.pushed)
            ring.bridge.pushMidiMessage (midi (m));

        ring.bridge.setWithResponse (false);
        ring.bridge.writeCompleted (true);
        ASSERT_EQ (ring.device.writes.size(), 1 + c.packets.size());
        const auto written = ring.written();
        EXPECT_EQ (Strings (written.begin() + 1, written.end()), c.packets);
        EXPECT_FALSE (ring.device.writes.back().withResponse);
    }
}

TEST (BluetoothMidi, SystemMessagesThatDoNotFitStartTheNextPacketWithTheirStatus)
{
    // 20-byte packets. Four F2 messages take 1 + 4 x 4 bytes; the fifth needs four more and only three
    // are left. F8 and five F1 messages take 1 + 2 + 5 x 3 bytes; the sixth needs three and two are left.
    // Running status would fit the data bytes, but it is not for system messages.
    struct Case
    {
        const char* name;
        std::vector<std::string> pushed;
        Strings packets;
    };

    const Case cases[] {
        { "song position",
          { "F2 10 20", "F2 10 20", "F2 10 20", "F2 10 20", "F2 10 20" },
          { "80 80 F2 10 20 80 F2 10 20 80 F2 10 20 80 F2 10 20", "80 80 F2 10 20" } },
        { "time code quarter frame",
          { "F8", "F1 05", "F1 05", "F1 05", "F1 05", "F1 05", "F1 05" },
          { "80 80 F8 80 F1 05 80 F1 05 80 F1 05 80 F1 05 80 F1 05", "80 80 F1 05" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Ring ring (20, true);
        ring.bridge.pushMidiMessage (midi ("FE")); // held until every message is queued
        for (const auto& m : c.pushed)
            ring.bridge.pushMidiMessage (midi (m));

        ring.bridge.setWithResponse (false);
        ring.bridge.writeCompleted (true);
        const auto written = ring.written();
        ASSERT_EQ (written.size(), 1 + c.packets.size());
        EXPECT_EQ (Strings (written.begin() + 1, written.end()), c.packets);
    }
}

TEST (BluetoothMidi, TimestampsOrderThePacketAndSysExEndsRunningStatus)
{
    Ring ring (256, true);
    ring.bridge.pushMidiMessage (midi ("FE"));
    ring.bridge.pushMidiMessage (midi ("90 3E 64", 0.001));
    ring.bridge.pushMidiMessage (midi ("F0 7D 01 F7", 0.001));
    ring.bridge.pushMidiMessage (midi ("90 3C 64", 0.0));
    ring.bridge.writeCompleted (true);

    // Sorted by time; the system-exclusive message goes before messages of its own time, and the
    // note after it carries its status again.
    EXPECT_EQ (ring.written().back(), "80 80 90 3C 64 81 F0 7D 01 81 F7 81 90 3E 64");
}

TEST (BluetoothMidi, SysExSpansPacketsAndRealTimeGoesBetweenItsDataBytes)
{
    Ring ring (20, true);
    Bytes data;
    for (int i = 1; i <= 60; ++i)
        data.push_back (std::byte (i));

    ring.bridge.pushMidiMessage (midi ("F0 7D " + toHex (data) + " F7"));
    ASSERT_EQ (ring.written(), Strings { "80 80 F0 7D 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10" });

    ring.bridge.pushMidiMessage (midi ("F8")); // waits for the completion, then goes between data bytes
    ring.bridge.writeCompleted (true);
    ring.bridge.writeCompleted (true);
    ring.bridge.writeCompleted (true);
    ring.bridge.writeCompleted (true);

    EXPECT_EQ (ring.written(), (Strings {
                                   "80 80 F0 7D 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10",
                                   "80 80 F8 11 12 13 14 15 16 17 18 19 1A 1B 1C 1D 1E 1F 20 21",
                                   "80 22 23 24 25 26 27 28 29 2A 2B 2C 2D 2E 2F 30 31 32 33 34",
                                   "80 35 36 37 38 39 3A 3B 3C 80 F7",
                               }));
    EXPECT_FALSE (ring.bridge.isWritePending());
}

TEST (BluetoothMidi, LastSysExDataByteTravelsWithItsEnd)
{
    // Fifteen data bytes with 20-byte packets: after fourteen, one is left and two bytes of room;
    // it goes into the next packet together with the timestamp and F7.
    Ring ring (20);
    ring.bridge.pushMidiMessage (midi ("F0 7D 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F F7"));
    EXPECT_EQ (ring.written(), (Strings { "80 80 F0 7D 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E", "80 0F 80 F7" }));
}

TEST (BluetoothMidi, StartedSysExIsNeverReplacedButAWaitingOneIs)
{
    {
        Ring ring (20, true);
        ring.bridge.pushMidiMessage (midi ("F0 7D " + toHex (repeat (hex ("11"), 30)) + " F7"));
        ring.bridge.pushMidiMessage (midi ("F0 7E 01 02 03 F7")); // the first is under way: this one waits
        ring.bridge.writeCompleted (true);
        ring.bridge.writeCompleted (true);

        EXPECT_EQ (ring.written(), (Strings {
                                       "80 80 F0 7D 11 11 11 11 11 11 11 11 11 11 11 11 11 11 11 11",
                                       "80 11 11 11 11 11 11 11 11 11 11 11 11 11 11 80 F7 80 F0 7E",
                                       "80 01 02 03 80 F7",
                                   }));
    }
    {
        Ring ring (20, true);
        ring.bridge.pushMidiMessage (midi ("C0 05"));       // written, waits for its completion
        ring.bridge.pushMidiMessage (midi ("F0 7D 01 F7")); // not started yet ...
        ring.bridge.pushMidiMessage (midi ("F0 7E 02 F7")); // ... so the newer one takes its place
        ring.bridge.writeCompleted (true);
        EXPECT_EQ (ring.written(), (Strings { "80 80 C0 05", "80 80 F0 7E 02 80 F7" }));
    }
}

TEST (BluetoothMidi, FailedWritesAreRetriedABoundedNumberOfTimes)
{
    LogCapture capture;
    Ring ring (256, true);
    ring.bridge.pushMidiMessage (midi ("C0 05"));

    for (int i = 0; i < 4; ++i)
        ring.bridge.writeCompleted (false);

    EXPECT_EQ (ring.written(), Strings (4, "80 80 C0 05"));
    EXPECT_FALSE (ring.bridge.isWritePending());

    ring.bridge.pushMidiMessage (midi ("C0 06"));
    EXPECT_EQ (ring.written().back(), "80 80 C0 06");

    ring.bridge.getLog().flush();
    EXPECT_TRUE (capture.getText().contains ("BLE-MIDI: packet given up after 4 failed writes"));
}

TEST (BluetoothMidi, OverlongOrInvalidPushesAreDroppedWithALogLine)
{
    LogCapture capture;
    Ring ring;
    ring.bridge.pushMidiMessage (midi ("F0 7D " + toHex (Bytes (64)) + " F7")); // 64 data bytes fit
    ring.bridge.pushMidiMessage (midi ("F0 7D " + toHex (Bytes (65)) + " F7")); // 65 do not
    EXPECT_EQ (ring.device.writes.size(), 1u);

    ring.bridge.getLog().flush();
    EXPECT_TRUE (capture.getText().contains ("BLE-MIDI: 1 system-exclusive messages dropped"));
}

TEST (BluetoothMidi, MessagesFromTheMidiThreadGoOutOnTheMessageThread)
{
    Ring ring;
    std::thread midiThread (
        [&ring]
        {
            ring.bridge.pushMidiMessage (midi ("90 3C 64"));
            ring.bridge.pushMidiMessage (midi ("F0 7D " + toHex (Bytes (65)) + " F7")); // too long: counted
            ring.bridge.pushMidiMessage (midi ("90 3E 64"));
        });
    midiThread.join();
    EXPECT_TRUE (ring.device.writes.empty()); // nothing is written on the MIDI thread

    LogCapture capture;
    EXPECT_TRUE (pumpUntil ([&ring] { return ! ring.device.writes.empty(); }, 2000));
    EXPECT_EQ (ring.written(), Strings { "80 80 90 3C 64 3E 64" });

    ring.bridge.getLog().flush(); // the drop counted on the MIDI thread is logged from the message thread
    EXPECT_TRUE (capture.getText().contains ("BLE-MIDI: 1 system-exclusive messages dropped"));
}

TEST (BluetoothMidi, TheMidiThreadPushesWhileTheMessageThreadSends)
{
    // Every message pushed on the MIDI thread while the message thread collects and writes is sent
    // once and in order, or counted as dropped.
    LogCapture capture;
    Ring ring;
    constexpr int pushed = 5000;
    std::atomic<bool> done { false };

    std::thread midiThread (
        [&]
        {
            for (int i = 0; i < pushed; ++i) // the message's index in its controller number and value
                ring.bridge.pushMidiMessage (juce::MidiMessage::controllerEvent (1, i / 128, i % 128));
            done = true;
        });

    EXPECT_TRUE (pumpUntil ([&] { return done.load(); }, 20000));
    midiThread.join();
    ring.bridge.collectHandedOver();
    ring.bridge.getLog().flush();

    Ring receiver;
    for (const auto& write : ring.device.writes)
        receiver.bridge.receive (write.bytes);

    int previous = -1;
    for (const auto& text : receiver.messages)
    {
        const auto b = hex (text);
        ASSERT_EQ (b.size(), 3u) << text;
        const auto index = std::to_integer<int> (b[1]) * 128 + std::to_integer<int> (b[2]);
        EXPECT_GT (index, previous) << text;
        previous = index;
    }

    int dropped = 0;
    bool linesLost = false; // the device-link log was full: some drop counts went with its lines
    for (const auto& line : juce::StringArray::fromLines (capture.getText()))
    {
        if (line.contains ("output queue full"))
            dropped += line.fromFirstOccurrenceOf ("full, ", false, false).getIntValue();
        linesLost = linesLost || line.contains ("more log lines dropped");
    }

    EXPECT_GT (receiver.messages.size(), 0u);
    if (linesLost)
        EXPECT_LE ((int) receiver.messages.size() + dropped, pushed);
    else
        EXPECT_EQ ((int) receiver.messages.size() + dropped, pushed);
}

TEST (BluetoothMidi, DecodesNotifiedPackets)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> notifications;
        Strings messages;
        const char* logged;
    };

    const Case cases[] {
        { "control change", { "80 80 B0 07 40" }, { "B0 07 40" }, nullptr },
        { "lone trailing data byte", { "80 80 B0 07 40 41" }, { "B0 07 40" }, "malformed packet, 1 bytes dropped" },
        { "running status with timestamp", { "80 80 C0 05 81 06" }, { "C0 05", "C0 06" }, nullptr },
        { "running status without timestamp", { "80 80 C0 05 06" }, { "C0 05", "C0 06" }, nullptr },
        { "no running status across packets", { "80 80 90 3C 64", "80 3E 64" }, { "90 3C 64" }, "malformed packet" },
        { "system common with data",
          { "80 80 F2 10 20 80 F1 05 80 F3 07" },
          { "F2 10 20", "F1 05", "F3 07" },
          nullptr },
        { "real time between channel messages",
          { "80 80 90 3C 64 80 F8 3E 64" },
          { "90 3C 64", "F8", "90 3E 64" },
          nullptr },
        { "sysex across packets", { "80 80 F0 7D 01 02", "80 03 04 80 F7" }, { "F0 7D 01 02 03 04 F7" }, nullptr },
        { "real time inside sysex keeps its order",
          { "80 80 90 3C 64 80 F0 7D 01 80 F8 02 80 F7" },
          { "90 3C 64", "F8", "F0 7D 01 02 F7" },
          nullptr },
        { "two-byte id and short bodies",
          { "80 80 F0 00 01 02 03 80 F7 80 F0 00 05 80 F7 80 F0 80 F7" },
          { "F0 00 01 02 03 F7", "F0 00 05 F7", "F0 F7" },
          nullptr },
        { "continuation without header",
          { "80 80 F0 7D 01", "05 06", "80 80 C0 05" },
          { "C0 05" },
          "malformed packet, 2 bytes dropped" },
        { "packet without header", { "3C 64", "80 80 C0 05" }, { "C0 05" }, "malformed packet, 2 bytes dropped" },
        { "sysex of 64 data bytes",
          { "80 80 F0 " + toHex (repeat (hex ("01"), 64)) + " 80 F7" },
          { "F0 " + toHex (repeat (hex ("01"), 64)) + " F7" },
          nullptr },
        { "sysex of id and 64 data bytes",
          { "80 80 F0 00 01 02 " + toHex (repeat (hex ("01"), 64)) + " 80 F7" },
          { "F0 00 01 02 " + toHex (repeat (hex ("01"), 64)) + " F7" },
          nullptr },
        { "sysex of 65 data bytes",
          { "80 80 F0 " + toHex (repeat (hex ("01"), 66)) + " 80 F7", "80 80 C0 05" },
          { "C0 05" },
          "system-exclusive message of 66 body bytes dropped" },
        { "sysex body beyond 67 bytes",
          { "80 80 F0 " + toHex (repeat (hex ("01"), 68)) + " 80 F7", "80 80 C0 05" },
          { "C0 05" },
          "with an unfinished system-exclusive message" },
        { "notification over 256 bytes",
          { "80 80 C0 05 " + toHex (repeat (hex ("06"), 253)), "80 80 C0 07" },
          { "C0 07" },
          "notification of 257 bytes dropped" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        LogCapture capture;
        Ring ring;

        for (const auto& n : c.notifications)
            ring.notify (n);

        EXPECT_EQ (ring.messages, c.messages);
        ring.bridge.getLog().flush();

        if (c.logged != nullptr)
            EXPECT_TRUE (capture.getText().contains (c.logged)) << capture.getText();
        else
            EXPECT_FALSE (capture.getText().contains (" - ")) << capture.getText();
    }
}

TEST (BluetoothMidi, TimestampsCarryTheHighPartAndWrap)
{
    Ring ring;
    // Header 81: high part 1 (128 ms). FF: 128 + 127 = 255 ms. 81: the low part went down from 127 to 1,
    // so it wrapped: 256 + 1 = 257 ms. A running-status message without timestamp keeps 257 ms.
    ring.notify ("81 FF 90 3C 64 81 3E 64 40 64");
    EXPECT_EQ (ring.messages, (Strings { "90 3C 64", "90 3E 64", "90 40 64" }));
    ASSERT_EQ (ring.times.size(), 3u);
    EXPECT_NEAR (ring.times[0], 0.255, 1e-6);
    EXPECT_NEAR (ring.times[1], 0.257, 1e-6);
    EXPECT_NEAR (ring.times[2], 0.257, 1e-6);
}

TEST (BluetoothMidi, RingFramesOverBleMidiReachTheDispatchAndTheMidiOutput)
{
    Ring ring;
    ring.notify ("80 80 F0 00 21 40 00 40 60 00 00 80 F7 80 F0 00 21 41 00 80 F7");
    // 00 40 60 00 00 are five groups: 0000000 1000000 1100000 0000000 0000000 -> 01 03 00 00.
    EXPECT_EQ (ring.packets, std::vector<Bytes> { hex ("01 03 00 00") });
    EXPECT_EQ (ring.messages, (Strings { "F0 00 21 40 00 40 60 00 00 F7", "F0 00 21 41 00 F7" }));
}

TEST (BluetoothMidi, MoreThanAQueueOfMessagesInOnePacketAllArrive)
{
    Ring ring;
    std::string packet = "80 80 C0 00";
    Strings expected { "C0 00" };
    for (int i = 1; i < 100; ++i)
    {
        const auto value = juce::String::toHexString (i).paddedLeft ('0', 2).toUpperCase().toStdString();
        packet += " " + value;
        expected.push_back ("C0 " + value);
    }

    ring.notify (packet);
    EXPECT_EQ (ring.messages, expected);
}
