// Device link byte paths: ring frames taken out of 20-byte notifications, BLE-MIDI decoding of
// 256-byte notifications, ring frames carried as system-exclusive messages that span several 20-byte
// BLE-MIDI packets, and stored-preset edits framed into 20-byte chunks whose completions come back
// out of order and whose outcome is told. All report throughput and the allocations each unit of work
// costs.

#include "AllocationCounter.h"

#include "common/zerra/BluetoothBridge.h"
#include "common/zerra/BluetoothMidiBridge.h"
#include "common/zerra/FramePacking.h"
#include "common/zerra/FrameReceiver.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{
/** A stream of motion frames (a 68-byte message: header and eight id/value pairs), as the ring
    sends them, cut into notifications of the given size. */
std::vector<std::vector<std::byte>> motionNotifications (std::size_t frames, std::size_t notificationSize)
{
    std::vector<std::byte> message (68);
    message[0] = std::byte { 0x01 };
    message[1] = std::byte { 0x78 };
    message[2] = std::byte { 64 };
    for (std::size_t i = 4; i < message.size(); ++i)
        message[i] = std::byte ((i * 37) & 0xff);

    std::vector<std::byte> frame (Zerra::Frame::groupCount (message.size()) + Zerra::Frame::overhead);
    frame[0] = Zerra::Frame::start;
    for (std::size_t i = 0; i < 3; ++i)
        frame[1 + i] = Zerra::Frame::manufacturer[i];
    Zerra::Frame::pack (message, frame.data() + 4);
    frame.back() = Zerra::Frame::end;

    std::vector<std::byte> stream;
    for (std::size_t i = 0; i < frames; ++i)
        stream.insert (stream.end(), frame.begin(), frame.end());

    std::vector<std::vector<std::byte>> notifications;
    for (std::size_t at = 0; at < stream.size(); at += notificationSize)
        notifications.emplace_back (stream.begin() + (std::ptrdiff_t) at,
                                    stream.begin() + (std::ptrdiff_t) std::min (stream.size(), at + notificationSize));
    return notifications;
}

void FrameExtractionFrom20ByteNotifications (benchmark::State& state)
{
    const auto notifications = motionNotifications (256, 20);
    std::size_t bytes = 0;
    for (const auto& n : notifications)
        bytes += n.size();

    Zerra::DeferredLog log;
    std::size_t frames = 0;
    Zerra::FrameReceiver receiver (log,
                                   [&frames] (gsl::span<const std::byte> message) { frames += message.size() == 68; });

    const auto allocationsBefore = tessel::test::allocationCount();

    for (auto _ : state)
        for (const auto& n : notifications)
            receiver.receive (n);

    const auto allocations = tessel::test::allocationCount() - allocationsBefore;
    state.SetBytesProcessed ((int64_t) (state.iterations() * bytes));
    state.SetItemsProcessed ((int64_t) frames);
    state.counters["allocs_per_frame"] = frames > 0 ? (double) allocations / (double) frames : 0.0;
    state.counters["frames"] = (double) frames;
}
BENCHMARK (FrameExtractionFrom20ByteNotifications);

struct NullDevice
{
    void write (const juce::Uuid&, gsl::span<const std::byte>, bool) {}
};

/** 256-byte BLE-MIDI packets: notes with timestamps and running status, and one system-exclusive
    message inside a packet (with timing clocks after it). */
std::vector<std::vector<std::byte>> bleMidiPackets()
{
    std::vector<std::vector<std::byte>> packets;

    std::vector<std::byte> notes { std::byte { 0x80 } };
    for (int i = 0; notes.size() + 4 <= 256; ++i)
    {
        notes.push_back (std::byte { 0x80 });
        notes.push_back (std::byte { 0x90 });
        notes.push_back (std::byte (i & 0x7f));
        notes.push_back (std::byte { 0x64 });
    }
    packets.push_back (notes);

    std::vector<std::byte> running { std::byte { 0x80 }, std::byte { 0x80 }, std::byte { 0xb0 }, std::byte { 0x07 },
                                     std::byte { 0x40 } };
    while (running.size() + 2 <= 256)
    {
        running.push_back (std::byte { 0x07 });
        running.push_back (std::byte (running.size() & 0x7f));
    }
    packets.push_back (running);

    std::vector<std::byte> sysex { std::byte { 0x80 }, std::byte { 0x80 }, std::byte { 0xf0 }, std::byte { 0x7d } };
    for (int i = 0; i < 60; ++i)
        sysex.push_back (std::byte (i));
    sysex.push_back (std::byte { 0x80 });
    sysex.push_back (std::byte { 0xf7 });
    while (sysex.size() + 2 <= 256)
    {
        sysex.push_back (std::byte { 0x80 });
        sysex.push_back (std::byte { 0xf8 });
    }
    packets.push_back (sysex);
    return packets;
}

void BleMidiDecodeOf256BytePackets (benchmark::State& state)
{
    const auto packets = bleMidiPackets();
    std::size_t bytes = 0;
    for (const auto& p : packets)
        bytes += p.size();

    NullDevice device;
    std::size_t messages = 0;
    BluetoothMidiBridge<NullDevice> bridge (
        device, {}, [&messages] (const juce::MidiMessage&) { ++messages; }, 256);

    const auto allocationsBefore = tessel::test::allocationCount();

    for (auto _ : state)
        for (const auto& p : packets)
            bridge.receive (p);

    const auto allocations = tessel::test::allocationCount() - allocationsBefore;
    const auto notifications = state.iterations() * (int64_t) packets.size();
    state.SetBytesProcessed ((int64_t) (state.iterations() * bytes));
    state.SetItemsProcessed ((int64_t) messages);
    // The one system-exclusive message per round is rebuilt as a juce::MidiMessage, whose bytes
    // JUCE takes from the heap.
    state.counters["allocs_per_notification"] = notifications > 0 ? (double) allocations / (double) notifications : 0.0;
}
BENCHMARK (BleMidiDecodeOf256BytePackets);

/** A ring frame (a 52-byte message) as the ring sends it through BLE-MIDI on a link of the smallest
    packet size: one system-exclusive message whose body (00 21 40 and 60 groups) starts in the
    first 20-byte packet and goes on in continuation packets (a header byte, then data bytes) until
    the last one ends it with a timestamp and F7. */
std::vector<std::vector<std::byte>> sysExAcrossPackets()
{
    std::vector<std::byte> message (52);
    for (std::size_t i = 0; i < message.size(); ++i)
        message[i] = std::byte ((i * 29 + 3) & 0xff);

    std::vector<std::byte> body (Zerra::Frame::manufacturer, Zerra::Frame::manufacturer + 3);
    body.resize (3 + Zerra::Frame::groupCount (message.size()));
    Zerra::Frame::pack (message, body.data() + 3);

    constexpr std::size_t packetSize = 20;
    std::vector<std::vector<std::byte>> packets;
    packets.push_back ({ std::byte { 0x81 }, std::byte { 0x82 }, std::byte { 0xf0 } });

    for (const auto b : body)
    {
        if (packets.back().size() == packetSize)
            packets.push_back ({ std::byte { 0x81 } });
        packets.back().push_back (b);
    }

    if (packets.back().size() + 2 > packetSize)
        packets.push_back ({ std::byte { 0x81 } });
    packets.back().push_back (std::byte { 0x83 });
    packets.back().push_back (std::byte { 0xf7 });
    return packets;
}

void BleMidiSysExAcrossPackets (benchmark::State& state)
{
    const auto packets = sysExAcrossPackets();
    std::size_t bytes = 0;
    for (const auto& p : packets)
        bytes += p.size();

    NullDevice device;
    std::size_t frames = 0, messages = 0;
    BluetoothMidiBridge<NullDevice> bridge (
        device, [&frames] (gsl::span<const std::byte> frame) { frames += frame.size() == 52; },
        [&messages] (const juce::MidiMessage&) { ++messages; }, 20);

    // The path measured: nothing is delivered until the last packet, which completes the message.
    for (std::size_t i = 0; i < packets.size(); ++i)
    {
        bridge.receive (packets[i]);
        const auto complete = i + 1 == packets.size();
        if (packets.size() < 3 || messages != (complete ? 1u : 0u) || frames != messages)
        {
            std::fprintf (stderr, "BleMidiSysExAcrossPackets: the message does not span the packets as meant\n");
            std::abort();
        }
    }

    const auto allocationsBefore = tessel::test::allocationCount();

    for (auto _ : state)
        for (const auto& p : packets)
            bridge.receive (p);

    const auto allocations = tessel::test::allocationCount() - allocationsBefore;
    state.SetBytesProcessed ((int64_t) (state.iterations() * bytes));
    state.SetItemsProcessed ((int64_t) (frames - 1));
    state.counters["packets_per_message"] = (double) packets.size();
    state.counters["allocs_per_message"] =
        state.iterations() > 0 ? (double) allocations / (double) state.iterations() : 0.0;
}
BENCHMARK (BleMidiSysExAcrossPackets);

/** A device whose writes are numbered, as the connection's are. */
struct NumberingDevice
{
    std::uint32_t write (const juce::Uuid&, gsl::span<const std::byte>, bool) { return ++written; }
    std::uint32_t written = 0;
};

/** A 499-byte stored-preset edit, the longest the loader sends, framed and cut into 20-byte chunks; the
    completions of each window come back newest first, and every message is told delivered. */
void FramedEditsWithOutcomes (benchmark::State& state)
{
    NumberingDevice device;
    BluetoothBridge<NumberingDevice> bridge (device, 20, [] (gsl::span<const std::byte>) {});
    std::size_t delivered = 0;
    bridge.setOutcomeHandler ([&delivered] (std::uint32_t, Zerra::FrameOutcome o) { delivered += o == Zerra::FrameOutcome::delivered; });
    std::vector<std::byte> message (4 + 499, std::byte { 0x11 });
    message[0] = std::byte { 0x01 };
    message[1] = std::byte { 0x7e };
    message[2] = std::byte { 499 & 0xff };
    message[3] = std::byte { 499 >> 8 };

    const auto allocationsBefore = tessel::test::allocationCount();
    std::size_t messages = 0, answered = 0;

    for (auto _ : state)
    {
        bridge.transmit (message);
        ++messages;

        while (! bridge.isIdle())
        {
            const auto newest = device.written;
            const auto oldest = answered + 1;

            for (auto id = newest; id >= oldest; --id)
                bridge.writeCompleted (true, id);

            answered = newest;
        }
    }

    const auto allocations = tessel::test::allocationCount() - allocationsBefore;
    state.SetItemsProcessed ((int64_t) messages);
    state.SetBytesProcessed ((int64_t) (messages * message.size()));
    state.counters["allocs_per_message"] = messages > 0 ? (double) allocations / (double) messages : 0.0;
    state.counters["told_delivered"] = messages > 0 ? (double) delivered / (double) messages : 0.0;
}
BENCHMARK (FramedEditsWithOutcomes);
} // namespace
