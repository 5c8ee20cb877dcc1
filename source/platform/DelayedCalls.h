#pragma once

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>
#include <vector>

/** One-shot calls on the message thread, each after its own delay, owned by the object they serve.
    Destroying the DelayedCalls (or cancelAll) drops every call not made yet: none runs after its owner
    is gone, and none is left behind in the timer list when the message loop ends. A call may post
    further calls, cancel the others or destroy the owner. Message thread only. */
class DelayedCalls
{
public:
    DelayedCalls();
    ~DelayedCalls();

    DelayedCalls (const DelayedCalls&) = delete;
    DelayedCalls& operator= (const DelayedCalls&) = delete;

    /** Calls `call` once, `milliseconds` from now, unless cancelled first. */
    void callAfterDelay (int milliseconds, std::function<void()> call);

    /** Drops every call not made yet. */
    void cancelAll();

    /** How many calls wait to be made. */
    std::size_t pending() const noexcept { return calls.size(); }

private:
    class Call;
    void made (Call& call);

    std::vector<std::unique_ptr<Call>> calls;
};
