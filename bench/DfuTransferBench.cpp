// Firmware transfer in virtual time: the transfer machine sends a 200 KB image to the simulated DFU
// bootloader over a modelled link, and the figures are the link's, not the computer's.
//
// The link: 1M PHY, one connection event per interval. In an event the central sends its queued
// writes back to back while they fit: each costs its packet on air (10 bytes of framing, the L2CAP
// and ATT headers, the value; 8 us a byte), the interframe space, the peripheral's empty reply and a
// second interframe space. Values up to 20 bytes fit 27-byte link packets (MTU 23); at MTU 247 the
// link carries 251-byte packets. What the device answers during an event (write responses,
// notifications) reaches the central at the start of the next event, which may then use the rest of
// that event for what the answer lets it send. Capacity is the most a full event of 244- or 20-byte
// writes carries; the reported efficiency is throughput over that capacity.

#include "bluetooth/SimulatedDfuTarget.h"
#include "common/firmware/DfuResponseParser.h"
#include "common/firmware/transfer/TransferMachine.h"
#include "common/firmware/TestFirmware.h"

#include <benchmark/benchmark.h>

#include <deque>

namespace
{
struct Write
{
    juce::Uuid uuid;
    std::vector<std::byte> bytes;
};

/** The central's writes, queued for the air. */
struct LinkTransport
{
    juce::Uuid buttonless { Dfu::buttonlessUuid }, controlPoint { Dfu::controlPointUuid }, packet { Dfu::packetUuid };
    std::deque<Write> queue;

    void write (const juce::Uuid& uuid, gsl::span<const std::byte> data, bool) { queue.push_back ({ uuid, { data.begin(), data.end() } }); }
};

constexpr double microsPerByte = 8.0, interframeSpace = 150.0, emptyPacket = 80.0;

double exchangeMicros (std::size_t valueBytes)
{
    const auto linkPayload = valueBytes + 3 /* ATT */ + 4 /* L2CAP */;
    return (double) (linkPayload + 10) * microsPerByte + interframeSpace + emptyPacket + interframeSpace;
}

struct Result
{
    double seconds = 0, capacity = 0;
    bool finished = false;
};

Result transfer (int mtu, int prn, double intervalMs, const TestFirmware::Files& files)
{
    const auto value = (std::size_t) (mtu - 3);
    const auto intervalMicros = intervalMs * 1000.0;

    juce::ValueTree node (ID::FIRMWARE_UPDATE, { { ID::prn_value, prn }, { ID::packet_size, (int) value },
                                                 { ID::firmware_size, (int) files.image.getSize() },
                                                 { ID::init_packet_size, (int) files.initPacket.getSize() } });
    LinkTransport link;
    fsm::Binaries binaries { { static_cast<const std::byte*> (files.initPacket.getData()), files.initPacket.getSize() },
                             { static_cast<const std::byte*> (files.image.getData()), files.image.getSize() } };
    fsm::TransferRetries retries;
    fsm::TransferWindow window;
    fsm::LastAnswer lastAnswer;
    fsm::sm<fsm::update_in_progress<LinkTransport>> machine { node, link, binaries, retries, window, lastAnswer };

    DfuBootloaderCore device (DfuBootloaderCore::Kind::ring);
    std::vector<std::vector<std::byte>> answers;
    device.notify = [&] (std::vector<std::byte> bytes) { answers.push_back (std::move (bytes)); };

    machine.process_event (fsm::events::start_update {});

    long events = 0;
    for (; ! machine.is_terminated() && ! machine.is<fsm::dfu::failed>() && events < 10'000'000; ++events)
    {
        for (auto& bytes : std::exchange (answers, {}))
        {
            auto tree = Dfu::parseNotification (bytes);
            machine.process_event (fsm::events::dfu_response { tree });
        }

        for (double budget = intervalMicros; ! link.queue.empty() && budget >= exchangeMicros (link.queue.front().bytes.size());)
        {
            auto write = std::move (link.queue.front());
            link.queue.pop_front();
            budget -= exchangeMicros (write.bytes.size());
            device.written (write.uuid, write.bytes);
        }
    }

    Result result;
    result.seconds = (double) events * intervalMs / 1000.0;
    result.finished = machine.is_terminated();
    const auto perEvent = std::floor (intervalMicros / exchangeMicros (value));
    result.capacity = perEvent * (double) value / (intervalMs / 1000.0);
    return result;
}

void dfuTransfer200KB (benchmark::State& state)
{
    const auto mtu = (int) state.range (0);
    const auto prn = (int) state.range (1);
    const auto intervalMs = (double) state.range (2) / 10.0;
    static const auto files = TestFirmware::make (1, 200 * 1024, 1, 7, 2);

    Result result;
    for (auto _ : state)
        benchmark::DoNotOptimize (result = transfer (mtu, prn, intervalMs, files));

    if (! result.finished)
        state.SkipWithError ("the transfer did not finish");

    const auto throughput = (double) files.image.getSize() / result.seconds;
    state.counters["virtual_s"] = result.seconds;
    state.counters["kB_per_s"] = throughput / 1000.0;
    state.counters["capacity_kB_per_s"] = result.capacity / 1000.0;
    state.counters["efficiency_pct"] = 100.0 * throughput / result.capacity;
}
} // namespace

BENCHMARK (dfuTransfer200KB)
    ->ArgNames ({ "mtu", "prn", "interval_x10ms" })
    ->ArgsProduct ({ { 23, 247 }, { 0, 10 }, { 75, 300 } })
    ->Unit (benchmark::kMillisecond);
