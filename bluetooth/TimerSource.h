#pragma once

#include <functional>
#include <memory>

/** Where the Bluetooth code's repeating timers come from: the message thread's timers, or a clock
    that a test moves on by hand, so that timers due at the same moment always fire in the same
    order. Message thread only. */
class TimerSource
{
public:
    /** A running timer; destroying it stops it. */
    class Timer
    {
    public:
        virtual ~Timer() = default;
    };

    virtual ~TimerSource() = default;

    /** Calls `callback` every `intervalMs` milliseconds, the first time one interval from now. */
    virtual std::unique_ptr<Timer> startRepeating (int intervalMs, std::function<void()> callback) = 0;

    /** The message thread's timers. */
    static TimerSource& messageThread();
};
