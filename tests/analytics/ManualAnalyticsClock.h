#pragma once

#include "analytics/AnalyticsClock.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <vector>

namespace tessel::test
{
/** An analytics clock that only the test moves.

    A thread waiting on it wakes at every advance and checks its deadline again. waitForSleep is the
    test's sync point: it returns once a thread has gone to sleep on the clock since the last advance,
    with its deadline still ahead, which the sending thread does only after it finished a step (the
    request answered, the queue and the period updated). So a check made then sees the whole step,
    and "no further request" is exact.

    Locking: a sleeper holds its own mutex while it registers under `clockMutex`; advance takes
    `clockMutex` first, lets it go, and only then takes each sleeper's mutex to notify it, so a sleeper
    is either registered before the advance (and notified once it waits) or sees the new time.
*/
class ManualAnalyticsClock final : public AnalyticsClock
{
public:
    std::int64_t now() const override
    {
        const std::lock_guard<std::mutex> lock (clockMutex);
        return time;
    }

    void waitUntil (std::condition_variable& condition, std::unique_lock<std::mutex>& lock, std::int64_t deadline) override
    {
        const auto id = nextId++;

        {
            const std::lock_guard<std::mutex> guard (clockMutex);

            if (time >= deadline)
                return;

            sleepers.push_back ({ id, &condition, lock.mutex(), deadline, advances });
        }

        changed.notify_all();
        condition.wait (lock);

        const std::lock_guard<std::mutex> guard (clockMutex);
        sleepers.erase (std::remove_if (sleepers.begin(), sleepers.end(), [id] (const Sleeper& s) { return s.id == id; }),
                        sleepers.end());
    }

    /** Moves the clock on and wakes every sleeper. */
    void advance (int milliseconds)
    {
        std::vector<Sleeper> toWake;

        {
            const std::lock_guard<std::mutex> guard (clockMutex);
            time += milliseconds;
            ++advances;
            toWake = sleepers;
        }

        for (const auto& sleeper : toWake)
        {
            const std::lock_guard<std::mutex> guard (*sleeper.mutex);
            sleeper.condition->notify_all();
        }
    }

    /** Waits (in real time, at most the cap) until a thread sleeps on the clock that went to sleep
        after the last advance; returns the milliseconds left until it wakes, or nothing when no
        thread went to sleep within the cap. */
    std::optional<std::int64_t> waitForSleep (int capMilliseconds = 30000) const
    {
        std::unique_lock<std::mutex> lock (clockMutex);
        std::optional<std::int64_t> left;

        changed.wait_for (lock, std::chrono::milliseconds (capMilliseconds), [&] {
            for (const auto& sleeper : sleepers)
                if (sleeper.since == advances && sleeper.deadline > time)
                    left = sleeper.deadline - time;

            return left.has_value();
        });

        return left;
    }

private:
    struct Sleeper
    {
        std::uint64_t id;
        std::condition_variable* condition;
        std::mutex* mutex;
        std::int64_t deadline;
        std::uint64_t since; // the number of advances when it went to sleep
    };

    mutable std::mutex clockMutex;
    mutable std::condition_variable changed;
    std::int64_t time = 0;                     // guarded by clockMutex
    std::uint64_t advances = 0;                // guarded by clockMutex
    std::vector<Sleeper> sleepers;             // guarded by clockMutex
    std::atomic<std::uint64_t> nextId { 0 };
};
} // namespace tessel::test
