#pragma once

#include "bluetooth/TimerSource.h"

#include <cstdint>
#include <functional>
#include <map>

namespace tessel::test
{
/** Timers on a clock that only the test moves: `advance` fires every timer that falls due, in the
    order of their due times and, for the same moment, in the order they were started. */
class ManualTimers final : public TimerSource
{
public:
    ManualTimers() = default;
    ~ManualTimers() override;

    std::unique_ptr<Timer> startRepeating (int intervalMs, std::function<void()> callback) override;

    /** Moves the clock on, firing the timers due on the way (a timer may start or stop timers). */
    void advance (int milliseconds);

    /** Runs the message loop and moves the clock in 5 ms steps until the condition holds, at most the
        given time on this clock; returns the condition. Message thread only. */
    bool runUntil (const std::function<bool()>& condition, int maximumMs = 20000);

    std::int64_t now() const noexcept { return clock; }
    std::size_t running() const noexcept { return timers.size(); }

private:
    struct Entry
    {
        int interval;
        std::int64_t due;
        std::function<void()> callback;
    };
    class Handle;

    std::int64_t clock = 0;
    std::uint64_t nextId = 0; // start order: ids only grow
    std::map<std::uint64_t, Entry> timers;
};
} // namespace tessel::test
