#include "platform/DelayedCalls.h"

#include "MessagePump.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using tessel::test::pumpMessages;
using tessel::test::pumpUntil;

TEST (DelayedCalls, EachCallRunsOnceAfterItsDelayAndNoneOutlivesItsOwner)
{
    std::vector<int> made;
    auto calls = std::make_unique<DelayedCalls>();
    calls->callAfterDelay (60, [&] { made.push_back (2); });
    calls->callAfterDelay (10, [&] { made.push_back (1); });
    EXPECT_EQ (calls->pending(), 2u);

    ASSERT_TRUE (pumpUntil ([&] { return made.size() == 2; }, 2000));
    pumpMessages (100);
    EXPECT_EQ (made, (std::vector<int> { 1, 2 }));
    EXPECT_EQ (calls->pending(), 0u);

    // Destroyed or cancelled before their time, calls never run; the owner's end leaves no timer
    // behind for the message loop (the sanitized run reports one as a leak).
    calls->callAfterDelay (20, [&] { made.push_back (3); });
    calls->callAfterDelay (20, [&] { made.push_back (3); });
    calls.reset();

    DelayedCalls cancelled;
    cancelled.callAfterDelay (20, [&] { made.push_back (4); });
    cancelled.cancelAll();
    EXPECT_EQ (cancelled.pending(), 0u);

    pumpMessages (150);
    EXPECT_EQ (made, (std::vector<int> { 1, 2 }));
}

TEST (DelayedCalls, ACallMayPostAnotherCancelTheRestOrDestroyItsOwner)
{
    auto calls = std::make_unique<DelayedCalls>();
    int posted = 0, cancelledRan = 0;
    bool ownerGone = false;

    calls->callAfterDelay (10, [&]
    {
        calls->cancelAll(); // the one due later never runs
        calls->callAfterDelay (10, [&]
        {
            ++posted;
            calls.reset(); // the call's own owner goes while it runs
            ownerGone = true;
        });
    });
    calls->callAfterDelay (40, [&] { ++cancelledRan; });

    ASSERT_TRUE (pumpUntil ([&] { return ownerGone; }, 2000));
    pumpMessages (100);
    EXPECT_EQ (posted, 1);
    EXPECT_EQ (cancelledRan, 0);
}
