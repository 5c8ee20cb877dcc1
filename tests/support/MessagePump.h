#pragma once

#include <juce_events/juce_events.h>

#include <functional>

namespace juce
{
// The framework's own step of its message loop (defined for Linux in juce_events; the framework's
// Linux plug-in message thread declares it the same way). The application never runs a nested loop:
// modal loops are compiled out, and only tests and developer tools pump the queue by hand.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace tessel::test
{
/** Runs the message loop on this (the message) thread for the given time, so that timers, async
    updates and posted messages run. The time is the monotonic counter's (which the wall clock's steps
    do not move, and which does not go round); it is up when it reaches the end. */
inline void pumpMessages (int milliseconds)
{
    jassert (juce::MessageManager::getInstance()->isThisTheMessageThread());
    const auto end = juce::Time::getMillisecondCounterHiRes() + milliseconds;

    do
    {
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    } while (juce::Time::getMillisecondCounterHiRes() < end);
}

/** Runs every message already waiting (posted messages, async calls, and what they post in turn) and
    returns once the queue is empty: "one loop turn later" without guessing how long that takes. Timers
    that are not due yet do not run. */
inline void runPendingMessages()
{
    jassert (juce::MessageManager::getInstance()->isThisTheMessageThread());

    for (int dispatched = 0; dispatched < 100000 && juce::dispatchNextMessageOnSystemQueue (true); ++dispatched)
    {
    }
}

/** Runs the message loop until the predicate holds or the time-out passes; returns the predicate's
    last value. */
inline bool pumpUntil (const std::function<bool()>& predicate, int timeoutMilliseconds = 5000)
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMilliseconds;

    while (! predicate())
    {
        if (juce::Time::getMillisecondCounterHiRes() >= deadline) // the 32-bit counter would go round
            return predicate();

        pumpMessages (2);
    }

    return true;
}
} // namespace tessel::test
