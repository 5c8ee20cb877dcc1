#include "ManualTimers.h"

#include "MessagePump.h"

#include <juce_core/juce_core.h>

namespace tessel::test
{
class ManualTimers::Handle final : public TimerSource::Timer
{
public:
    Handle (ManualTimers& ownerToUse, std::uint64_t idToUse)
        : owner (ownerToUse)
        , id (idToUse)
    {
    }

    ~Handle() override { owner.timers.erase (id); }

private:
    ManualTimers& owner;
    const std::uint64_t id;
};

ManualTimers::~ManualTimers()
{
    // Every timer must be stopped before its clock goes away.
    jassert (timers.empty());
}

std::unique_ptr<TimerSource::Timer> ManualTimers::startRepeating (int intervalMs, std::function<void()> callback)
{
    jassert (intervalMs > 0);
    const auto id = nextId++;
    timers[id] = { intervalMs, clock + intervalMs, std::move (callback) };
    return std::make_unique<Handle> (*this, id);
}

void ManualTimers::advance (int milliseconds)
{
    const auto until = clock + milliseconds;

    for (;;)
    {
        // The earliest due timer; std::map iterates in start order, so the first of equal due
        // times is the one started first.
        auto next = timers.end();
        for (auto it = timers.begin(); it != timers.end(); ++it)
            if (it->second.due <= until && (next == timers.end() || it->second.due < next->second.due))
                next = it;

        if (next == timers.end())
            break;

        clock = next->second.due;
        next->second.due += next->second.interval;
        auto callback = next->second.callback; // the timer may be stopped while it runs
        callback();
    }

    clock = until;
}

bool ManualTimers::runUntil (const std::function<bool()>& condition, int maximumMs)
{
    for (int elapsed = 0; elapsed <= maximumMs; elapsed += 5)
    {
        runPendingMessages();

        if (condition())
            return true;

        advance (5);
    }

    return condition();
}
} // namespace tessel::test
