#include "platform/DelayedCalls.h"

#include "platform/ThreadChecks.h"

#include <algorithm>

class DelayedCalls::Call final : private juce::Timer
{
public:
    Call (DelayedCalls& ownerToUse, int milliseconds, std::function<void()> callToMake)
        : owner (ownerToUse)
        , function (std::move (callToMake))
    {
        startTimer (std::max (1, milliseconds));
    }

    ~Call() override { stopTimer(); }

private:
    void timerCallback() override
    {
        stopTimer();
        // Taken out first: the call is made once this object and its entry are gone, so that what the
        // call does (post more calls, cancel them, destroy the owner) finds a consistent list.
        auto toMake = std::move (function);
        owner.made (*this);
        toMake();
    }

    DelayedCalls& owner;
    std::function<void()> function;
};

DelayedCalls::DelayedCalls() = default;

DelayedCalls::~DelayedCalls() { cancelAll(); }

void DelayedCalls::callAfterDelay (int milliseconds, std::function<void()> call)
{
    TESSEL_ASSERT_MESSAGE_THREAD;
    calls.push_back (std::make_unique<Call> (*this, milliseconds, std::move (call)));
}

void DelayedCalls::cancelAll()
{
    TESSEL_ASSERT_MESSAGE_THREAD;
    // Moved out first, so that a call's destructor (what its function captured) cannot reach the list.
    auto dropped = std::move (calls);
    calls.clear();
}

void DelayedCalls::made (Call& call)
{
    const auto found = std::find_if (calls.begin(), calls.end(), [&call] (const auto& entry) { return entry.get() == &call; });

    if (found != calls.end())
        calls.erase (found);
}
