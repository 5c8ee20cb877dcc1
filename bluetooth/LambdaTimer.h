#pragma once

#include <juce_events/juce_events.h>

#include <functional>

/** A timer that calls a function on the message thread. It stops before the function is destroyed. */
class LambdaTimer : public juce::Timer
{
public:
    LambdaTimer() = default;
    explicit LambdaTimer (std::function<void()> callback)
        : function (std::move (callback))
    {
    }

    ~LambdaTimer() override { stopTimer(); }

    void timerCallback() override
    {
        if (function)
            function();
    }

    std::function<void()> function;
};
