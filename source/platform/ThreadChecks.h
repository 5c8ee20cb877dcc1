#pragma once

#include <juce_events/juce_events.h>

/** Checks that a function meant for the message thread runs there.

    State machines, tree listeners and the device link run on the message thread only; nothing guards
    them against another thread. TESSEL_ASSERT_MESSAGE_THREAD at their entry points catches a call from
    elsewhere in every build: it logs the function once and asserts in debug builds, and tests make it
    fatal (ThreadChecks::setFatal) so that a wrong thread fails the test that caused it. Where no
    message manager exists (a fuzz target feeding a parser), every thread counts as the message thread. */
namespace ThreadChecks
{
/** True when called on the message thread, or when there is no message manager at all. */
inline bool isMessageThread() noexcept
{
    const auto* manager = juce::MessageManager::getInstanceWithoutCreating();
    return manager == nullptr || manager->isThisTheMessageThread();
}

/** Called when the check fails: logs the function (once per call site) and asserts, or aborts when
    checks were made fatal. */
void reportWrongThread (const char* function, bool& alreadyReported);

/** Makes a failed check abort the process (tests). */
void setFatal (bool shouldAbort) noexcept;
} // namespace ThreadChecks

#define TESSEL_ASSERT_MESSAGE_THREAD                                                 \
    do                                                                               \
    {                                                                                \
        if (! ::ThreadChecks::isMessageThread())                                     \
        {                                                                            \
            static bool tesselThreadCheckReported = false;                           \
            ::ThreadChecks::reportWrongThread (__func__, tesselThreadCheckReported); \
        }                                                                            \
    } while (false)
