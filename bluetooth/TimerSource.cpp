#include "bluetooth/TimerSource.h"

#include "bluetooth/LambdaTimer.h"

namespace
{
class MessageThreadTimers final : public TimerSource
{
    struct Running final : TimerSource::Timer
    {
        Running (int intervalMs, std::function<void()> callback)
            : timer (std::move (callback))
        {
            timer.startTimer (intervalMs);
        }

        LambdaTimer timer;
    };

public:
    std::unique_ptr<Timer> startRepeating (int intervalMs, std::function<void()> callback) override
    {
        return std::make_unique<Running> (intervalMs, std::move (callback));
    }
};
} // namespace

TimerSource& TimerSource::messageThread()
{
    static MessageThreadTimers timers;
    return timers;
}

void OneShotCalls::callAfter (TimerSource& timers, int delayMs, std::function<void()> call)
{
    pending.remove_if ([] (const Pending& entry) { return entry.done && ! entry.running; });

    auto& entry = pending.emplace_back();
    entry.timer = timers.startRepeating (delayMs, [&entry, call = std::move (call)]
                                         {
                                             if (entry.done)
                                                 return;

                                             // Marked once the call has run, so that a callAfter or
                                             // cancelAll made inside it keeps this entry.
                                             entry.running = true;
                                             call();
                                             entry.running = false;
                                             entry.done = true;
                                         });
}

void OneShotCalls::cancelAll()
{
    for (auto& entry : pending)
        entry.done = true;

    pending.remove_if ([] (const Pending& entry) { return ! entry.running; });
}
