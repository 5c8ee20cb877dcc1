#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

/** The time by which the analytics sending thread spaces its batches.

    The application uses the system's steady clock. Tests give a clock they move by hand, so that
    batch periods and back-off run in virtual time and "after 200 ms" is an exact check.
*/
class AnalyticsClock
{
public:
    virtual ~AnalyticsClock() = default;

    /** Milliseconds from an arbitrary origin; never goes back. */
    virtual std::int64_t now() const = 0;

    /** Waits on the condition, whose mutex the lock holds, until it is notified or this clock reaches
        the deadline, like std::condition_variable::wait_until. It may return early: the caller checks
        its own state and the time again. */
    virtual void waitUntil (std::condition_variable& condition, std::unique_lock<std::mutex>& lock, std::int64_t deadline) = 0;

    /** The system's steady clock, shared by every destination that is given no clock of its own. */
    static std::shared_ptr<AnalyticsClock> system();
};
