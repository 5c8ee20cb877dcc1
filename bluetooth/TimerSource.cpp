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
