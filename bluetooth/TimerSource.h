#pragma once

#include <functional>
#include <list>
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

/** One-shot calls on a timer source, owned by the object they serve: destroying this (or cancelAll)
    drops every call not made yet, so none runs after its owner is gone. A call may make further calls
    or cancel the others. Message thread only. */
class OneShotCalls
{
public:
    OneShotCalls() = default;
    OneShotCalls (const OneShotCalls&) = delete;
    OneShotCalls& operator= (const OneShotCalls&) = delete;

    /** Calls `call` once, `delayMs` from now on the given clock, unless cancelled first. */
    void callAfter (TimerSource& timers, int delayMs, std::function<void()> call);

    /** Drops every call not made yet. */
    void cancelAll();

private:
    struct Pending
    {
        std::unique_ptr<TimerSource::Timer> timer;
        bool done = false;    // made, or cancelled
        bool running = false; // its call runs now
    };

    // An entry whose call has run is cleared at the next callAfter or cancelAll, never from inside its
    // own callback.
    std::list<Pending> pending;
};
