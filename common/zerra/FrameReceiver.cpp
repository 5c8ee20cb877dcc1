#include "common/zerra/FrameReceiver.h"

#include <algorithm>
#include <cstring>

namespace Zerra
{
FrameReceiver::FrameReceiver (DeferredLog& logToUse, Handler handlerToUse)
    : log (logToUse)
    , handler (std::move (handlerToUse))
{
}

void FrameReceiver::clear() noexcept
{
    state = State::outside;
    headerBytes = groupCount = skipped = 0;
}

std::size_t FrameReceiver::buffered() const noexcept
{
    switch (state)
    {
        case State::outside:
            return 0;
        case State::header:
            return 1 + headerBytes;
        case State::body:
            return Frame::overhead - 1 + groupCount;
        case State::foreign:
        case State::badByte:
        case State::tooLong:
            return 1 + headerBytes + groupCount + skipped;
    }

    return 0;
}

void FrameReceiver::startFrame()
{
    state = State::header;
    headerBytes = groupCount = skipped = 0;
}

void FrameReceiver::restartFrame()
{
    // An F0 before the F7: the frame under way lost its end.
    if (state != State::outside)
        log.add ("Ring frame without end byte dropped ({} bytes)", buffered());

    startFrame();
}

void FrameReceiver::finishFrame()
{
    switch (state)
    {
        case State::body:
        {
            const auto length = Frame::unpackedLength (groupCount);
            Frame::unpack ({ groups.data(), groupCount }, packet.data());

            if (handler)
                handler ({ packet.data(), length });
            break;
        }
        case State::badByte:
            log.add ("Ring frame with byte {:02X} between its delimiters dropped ({} bytes)", badValue, buffered() + 1);
            break;
        case State::tooLong:
            log.add ("Ring frame too long dropped ({} bytes; messages are at most {} bytes)", buffered() + 1,
                     maxMessage);
            break;
        case State::foreign:
            log.add ("Ring frame from another manufacturer dropped ({} bytes)", buffered() + 1);
            break;
        case State::header:
            log.add ("Ring frame too short dropped ({} bytes)", buffered() + 1);
            break;
        case State::outside:
            break;
    }

    state = State::outside;
}

void FrameReceiver::receive (gsl::span<const std::byte> bytes)
{
    const auto* p = reinterpret_cast<const std::uint8_t*> (bytes.data());
    const auto* const end = p + bytes.size();

    while (p < end)
    {
        switch (state)
        {
            case State::outside:
            {
                const auto* f0 = static_cast<const std::uint8_t*> (std::memchr (p, 0xf0, (std::size_t) (end - p)));
                const auto junk = (std::size_t) ((f0 != nullptr ? f0 : end) - p);

                if (junk > 0)
                    log.add ("Ring data: {} bytes outside a frame dropped", junk);

                if (f0 == nullptr)
                    return;

                p = f0 + 1;
                startFrame();
                break;
            }

            case State::header:
            {
                const auto b = *p++;

                if (b == 0xf0)
                    restartFrame();
                else if (b == 0xf7)
                    finishFrame(); // shorter than five bytes
                else if (std::byte (b) == Frame::manufacturer[headerBytes])
                    state = ++headerBytes == 3 ? State::body : State::header;
                else
                {
                    ++headerBytes;
                    state = State::foreign;
                }
                break;
            }

            case State::body:
            {
                // Copy the run of group bytes in one go, as far as the buffer takes them.
                const auto* runEnd = p;
                while (runEnd < end && *runEnd < 0x80)
                    ++runEnd;

                const auto run = (std::size_t) (runEnd - p);
                const auto fits = std::min (run, maxGroups - groupCount);
                std::memcpy (groups.data() + groupCount, p, fits);
                groupCount += fits;

                if (fits < run)
                {
                    skipped = run - fits;
                    state = State::tooLong;
                }

                p = runEnd;

                if (p == end)
                    return;

                const auto b = *p++;

                if (b == 0xf7)
                    finishFrame();
                else if (b == 0xf0)
                    restartFrame();
                else if (state == State::body)
                {
                    badValue = b;
                    ++skipped;
                    state = State::badByte;
                }
                else
                    ++skipped;
                break;
            }

            case State::foreign:
            case State::badByte:
            case State::tooLong:
            {
                const auto b = *p++;

                if (b == 0xf7)
                    finishFrame();
                else if (b == 0xf0)
                    restartFrame();
                else
                    ++skipped;
                break;
            }
        }
    }
}
} // namespace Zerra
