// Framed transport: any sequence of queued messages, write completions (good, failed, never
// answered) and notifications keeps the window and the rings consistent, never writes an empty or
// oversized chunk, and once every write is answered the link is idle and empty. Without failures,
// the bytes written are exactly the frames queued. Every message queued is told its outcome exactly
// once by the time the link is idle, and never as delivered when one of its chunks failed.

#include "common/zerra/BluetoothBridge.h"
#include "common/zerra/FramePacking.h"

#include <cstdint>
#include <cstdlib>
#include <map>
#include <vector>

namespace
{
struct RecordingDevice
{
    void write (const juce::Uuid&, gsl::span<const std::byte> chunk, bool withResponse)
    {
        if (chunk.empty() || chunk.size() > 61 || chunk.size() > limit || ! withResponse)
            std::abort();
        written.insert (written.end(), chunk.begin(), chunk.end());
    }

    size_t limit = 61;
    std::vector<std::byte> written;
};

void appendFrame (std::vector<std::byte>& out, gsl::span<const std::byte> message)
{
    const auto start = out.size();
    out.resize (start + Zerra::Frame::groupCount (message.size()) + Zerra::Frame::overhead);
    out[start] = Zerra::Frame::start;
    out[start + 1] = Zerra::Frame::manufacturer[0];
    out[start + 2] = Zerra::Frame::manufacturer[1];
    out[start + 3] = Zerra::Frame::manufacturer[2];
    Zerra::Frame::pack (message, out.data() + start + 4);
    out.back() = Zerra::Frame::end;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;

    const int maxWrite = (int) (int8_t) data[0]; // negative, zero, small and large maxima
    RecordingDevice device;
    device.limit = maxWrite > 0 ? (size_t) maxWrite : 20;
    BluetoothBridge<RecordingDevice> bridge (device, maxWrite,
                                             [] (gsl::span<const std::byte> m)
                                             {
                                                 if (m.size() > 512)
                                                     std::abort();
                                             });

    std::vector<std::byte> expected;
    std::map<std::uint32_t, Zerra::FrameOutcome> told;
    std::map<std::uint32_t, bool> queued;
    bridge.setOutcomeHandler ([&] (std::uint32_t ticket, Zerra::FrameOutcome outcome)
                              {
                                  if (queued.count (ticket) == 0 || ! told.emplace (ticket, outcome).second)
                                      std::abort();
                              });
    bool lossy = false;
    const auto now = juce::Time::getMillisecondCounter();

    for (size_t i = 1; i < size; ++i)
    {
        const auto op = data[i];
        const auto argument = i + 1 < size ? data[i + 1] : 0;

        switch (op % 5)
        {
            case 0:
            {
                std::vector<std::byte> message ((size_t) argument * 3 % 600, std::byte { (uint8_t) (op ^ argument) });
                if (const auto ticket = bridge.transmit (message); ticket != 0)
                {
                    appendFrame (expected, message);
                    queued[ticket] = true;
                }
                ++i;
                break;
            }
            case 1:
                // With nothing in flight this stands for a late answer to a write given up.
                lossy = lossy || bridge.getState().in_flight.empty();
                bridge.writeCompleted (true);
                break;
            case 2:
                bridge.writeCompleted (false);
                lossy = true;
                break;
            case 3:
                bridge.checkWriteTimeout (now + 60000);
                lossy = true;
                break;
            default:
            {
                const auto n = std::min<size_t> (argument % 40, size - i - 1);
                bridge.receive ({ reinterpret_cast<const std::byte*> (data + i + 1), n });
                i += n;
                break;
            }
        }

        const auto& state = bridge.getState();
        if (state.in_flight.size() > 8 || state.sent() > state.tx_ring.size() || state.tx_ring.size() > 650)
            std::abort();

        std::size_t framed = 0;
        for (std::size_t f = 0; f < state.frames.size(); ++f)
            framed += state.frames[f].remaining;
        if (framed != state.tx_ring.size())
            std::abort();
    }

    for (int i = 0; i < 2000 && ! bridge.getState().in_flight.empty(); ++i)
        bridge.writeCompleted (true);

    if (! bridge.getState().tx_ring.empty() || ! bridge.getMachine().is<fsm::transport_tx::idle>())
        std::abort();

    if (! lossy && device.written != expected)
        std::abort();

    if (told.size() != queued.size())
        std::abort();

    if (! lossy)
        for (const auto& entry : told)
            if (entry.second != Zerra::FrameOutcome::delivered)
                std::abort();

    return 0;
}
