#pragma once

#include "common/zerra/DeferredLog.h"
#include "common/zerra/FramePacking.h"

#include <gsl/span>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace Zerra
{
/** Takes ring frames out of the notified byte stream and hands each unpacked message on.

    Bytes arrive in notifications of any size; a frame may span notifications and a notification may
    hold several frames. The frame being received is kept in a fixed buffer, so nothing is allocated.
    Rules for a damaged stream:
    - bytes outside a frame (before an F0) are dropped, and their count is logged per notification;
    - an F0 inside a frame starts a new frame there: the frame whose F7 was lost is dropped (logged),
      and the next frame arrives intact;
    - a frame of ours with a byte of 80 or above between its delimiters is dropped (logged);
    - a frame of ours that would unpack to more than 512 bytes is dropped as soon as it is known to be
      too long, its remaining bytes skipped up to its F7 (logged); the buffer never overflows;
    - frames shorter than five bytes or of another manufacturer are dropped (logged).
    Runs on one thread at a time (the message thread, in the device callbacks).
*/
class FrameReceiver
{
public:
    using Handler = std::function<void (gsl::span<const std::byte>)>;

    static constexpr std::size_t maxMessage = 512;
    /** The most groups a frame may carry: they unpack to at most maxMessage bytes. */
    static constexpr std::size_t maxGroups = (maxMessage * 8 + 6) / 7;

    FrameReceiver (DeferredLog& log, Handler handler);

    /** Appends one notification's bytes and hands every frame completed by them to the handler, in order. */
    void receive (gsl::span<const std::byte> bytes);

    /** Forgets the frame being received. */
    void clear() noexcept;

    /** Bytes of the frame being received (its F0 and manufacturer bytes included). */
    std::size_t buffered() const noexcept;

private:
    enum class State : std::uint8_t
    {
        outside, // waiting for F0
        header,  // F0 seen, checking the manufacturer bytes
        body,    // collecting groups
        foreign, // another manufacturer's frame: dropped at its end
        badByte, // our frame with a byte of 80 or above: dropped at its end
        tooLong  // our frame beyond maxGroups: dropped at its end
    };

    void startFrame();
    void finishFrame();
    void restartFrame();

    DeferredLog& log;
    Handler handler;

    State state = State::outside;
    std::size_t headerBytes = 0;
    std::size_t groupCount = 0;
    std::size_t skipped = 0;
    unsigned badValue = 0;
    std::array<std::byte, maxGroups> groups {};
    std::array<std::byte, maxMessage> packet {};
};
} // namespace Zerra
