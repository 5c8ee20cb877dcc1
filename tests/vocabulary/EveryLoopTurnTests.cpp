#include "platform/EveryLoopTurn.h"

#include "MessagePump.h"

#include <gtest/gtest.h>

#include <memory>

using tessel::test::pumpMessages;

namespace
{
/** One turn of the message loop; false when nothing was waiting. */
bool turn() { return juce::dispatchNextMessageOnSystemQueue (true); }
} // namespace

TEST (EveryLoopTurn, CallsOncePerTurnWithThePostedMessagesRunBetweenUntilStopped)
{
    int calls = 0, postedRan = 0, postedBehind = 0;
    EveryLoopTurn turns (
        [&]
        {
            // What the last call posted has run by now: the calls leave the loop's other work its turn.
            if (postedRan < calls)
                ++postedBehind;

            ++calls;
            juce::MessageManager::callAsync ([&] { ++postedRan; });
        });

    pumpMessages (20);
    EXPECT_EQ (calls, 0) << "not started";

    turns.start();
    turns.start(); // a second start changes nothing
    EXPECT_TRUE (turns.isRunning());

    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE (turn());

    EXPECT_EQ (calls, 5) << "one call per turn";
    EXPECT_EQ (postedBehind, 0);

    turns.stop();
    EXPECT_FALSE (turns.isRunning());
    pumpMessages (20);
    EXPECT_EQ (calls, 5);
    EXPECT_EQ (postedRan, 5);

    turns.start();
    ASSERT_TRUE (turn());
    EXPECT_EQ (calls, 6) << "started again";
    turns.stop();
}

TEST (EveryLoopTurn, ACallMayStopItsTurnsOrDestroyTheirOwner)
{
    int calls = 0;
    std::unique_ptr<EveryLoopTurn> turns;
    turns = std::make_unique<EveryLoopTurn> (
        [&]
        {
            if (++calls == 3)
                turns->stop();
        });
    turns->start();
    pumpMessages (30);
    EXPECT_EQ (calls, 3);

    int ownedCalls = 0;
    std::unique_ptr<EveryLoopTurn> owned;
    owned = std::make_unique<EveryLoopTurn> (
        [&]
        {
            ++ownedCalls;
            owned.reset();
        });
    owned->start();
    pumpMessages (30);
    EXPECT_EQ (ownedCalls, 1);
    EXPECT_EQ (owned, nullptr);

    // Destroyed while running, between turns: no call afterwards.
    int laterCalls = 0;
    auto destroyed = std::make_unique<EveryLoopTurn> ([&] { ++laterCalls; });
    destroyed->start();
    destroyed.reset();
    pumpMessages (30);
    EXPECT_EQ (laterCalls, 0);
}
