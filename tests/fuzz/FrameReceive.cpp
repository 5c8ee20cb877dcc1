// Ring frame receive: arbitrary bytes cut into notifications must never overrun a buffer and never
// deliver more than 512 bytes; and any message packed into a frame must come back unchanged, however
// the frame is cut and whatever junk comes before it.

#include "common/zerra/FramePacking.h"
#include "common/zerra/FrameReceiver.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;

    const auto cut = (size_t) (data[0] % 64) + 1;
    const auto* bytes = reinterpret_cast<const std::byte*> (data + 1);
    const auto length = size - 1;

    Zerra::DeferredLog log;
    std::vector<std::vector<std::byte>> delivered;
    Zerra::FrameReceiver receiver (log,
                                   [&delivered] (gsl::span<const std::byte> m)
                                   {
                                       if (m.size() > Zerra::FrameReceiver::maxMessage)
                                           std::abort();
                                       delivered.emplace_back (m.begin(), m.end());
                                   });

    for (size_t at = 0; at < length; at += cut)
        receiver.receive ({ bytes + at, std::min (cut, length - at) });

    // Round trip: the input as a message, framed behind whatever the stream left over.
    const auto message =
        gsl::span<const std::byte> (bytes, std::min<size_t> (length, Zerra::FrameReceiver::maxMessage));
    std::vector<std::byte> frame (Zerra::Frame::groupCount (message.size()) + Zerra::Frame::overhead);
    frame[0] = Zerra::Frame::start;
    frame[1] = Zerra::Frame::manufacturer[0];
    frame[2] = Zerra::Frame::manufacturer[1];
    frame[3] = Zerra::Frame::manufacturer[2];
    Zerra::Frame::pack (message, frame.data() + 4);
    frame.back() = Zerra::Frame::end;

    delivered.clear();
    for (size_t at = 0; at < frame.size(); at += cut)
        receiver.receive ({ frame.data() + at, std::min (cut, frame.size() - at) });

    if (delivered.empty()
        || ! std::equal (delivered.back().begin(), delivered.back().end(), message.begin(), message.end()))
        std::abort();

    return 0;
}
