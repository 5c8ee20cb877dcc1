#include "analytics/AnalyticsClock.h"

#include <chrono>

namespace
{
class SteadyClock final : public AnalyticsClock
{
public:
    std::int64_t now() const override
    {
        return std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now().time_since_epoch()).count();
    }

    void waitUntil (std::condition_variable& condition, std::unique_lock<std::mutex>& lock, std::int64_t deadline) override
    {
        condition.wait_until (lock, std::chrono::steady_clock::time_point (std::chrono::milliseconds (deadline)));
    }
};
} // namespace

std::shared_ptr<AnalyticsClock> AnalyticsClock::system()
{
    static const auto clock = std::make_shared<SteadyClock>();
    return clock;
}
