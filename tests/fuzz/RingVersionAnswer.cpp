// The firmware updater's reading of a ring's device information answer, from notified bytes: any
// bytes cut into notifications give a version only for an information message whose header's length
// holds and whose payload carries the information; and an answer framed behind whatever the stream
// left over gives the version it carries.

#include "FuzzCheck.h"

#include "common/firmware/FirmwareRecords.h"
#include "common/zerra/FramePacking.h"
#include "common/zerra/FrameReceiver.h"

#include <cstdint>
#include <optional>
#include <vector>

using tessel::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;

    const auto cut = (size_t) (data[0] % 64) + 1;
    const auto* bytes = reinterpret_cast<const std::byte*> (data + 1);
    const auto length = size - 1;

    Zerra::DeferredLog log;
    std::optional<Zerra::Version> read;
    Zerra::FrameReceiver receiver (log,
                                   [&read] (gsl::span<const std::byte> message)
                                   {
                                       read = Dfu::readVersionAnswer (message);

                                       if (read)
                                       {
                                           const auto claimed = std::to_integer<size_t> (message[2]) | (std::to_integer<size_t> (message[3]) << 8);
                                           check (message.size() >= 4 + 35 && message[1] == std::byte { 0x03 } && claimed == message.size() - 4);
                                           check (read->major == std::to_integer<uint8_t> (message[4]) && read->minor == std::to_integer<uint8_t> (message[5])
                                                  && read->patch == std::to_integer<uint8_t> (message[6]));
                                       }
                                   });

    for (size_t at = 0; at < length; at += cut)
        receiver.receive ({ bytes + at, std::min (cut, length - at) });

    // An information answer whose payload is the input's first 35 bytes (zeros where it is shorter).
    std::vector<std::byte> answer { std::byte { 0x01 }, std::byte { 0x03 }, std::byte { 35 }, std::byte { 0x00 } };
    answer.resize (4 + 35);
    std::copy (bytes, bytes + std::min<size_t> (length, 35), answer.begin() + 4);

    std::vector<std::byte> frame (Zerra::Frame::groupCount (answer.size()) + Zerra::Frame::overhead);
    frame[0] = Zerra::Frame::start;
    frame[1] = Zerra::Frame::manufacturer[0];
    frame[2] = Zerra::Frame::manufacturer[1];
    frame[3] = Zerra::Frame::manufacturer[2];
    Zerra::Frame::pack (answer, frame.data() + 4);
    frame.back() = Zerra::Frame::end;

    read.reset();
    for (size_t at = 0; at < frame.size(); at += cut)
        receiver.receive ({ frame.data() + at, std::min (cut, frame.size() - at) });

    check (read.has_value() && read->major == std::to_integer<uint8_t> (answer[4]) && read->minor == std::to_integer<uint8_t> (answer[5])
           && read->patch == std::to_integer<uint8_t> (answer[6]));
    return 0;
}
