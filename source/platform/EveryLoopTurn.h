#pragma once

#include <functional>
#include <memory>

/** Calls a function once on every turn of the framework's message loop while it runs, beside the
    window system's events and the posted messages of that turn, never in their place: work split
    into slices this way leaves the window painting and answering between slices.

    A chain of posted messages (or of timer callbacks that keep falling due) does not do that: on
    Linux the framework's loop runs every posted message that waits, including those posted
    meanwhile, before it reads the window system's events again, so such a chain freezes the window
    however short each link is. Here each turn is asked for through a file descriptor that stays
    readable while running; the loop polls it with the window system's connection and calls the
    function once per poll.

    The function may call stop() or destroy this object. Message thread only. */
class EveryLoopTurn
{
public:
    explicit EveryLoopTurn (std::function<void()> call);
    ~EveryLoopTurn();

    EveryLoopTurn (const EveryLoopTurn&) = delete;
    EveryLoopTurn& operator= (const EveryLoopTurn&) = delete;

    /** From the next turn on, calls the function on every turn; nothing when running already. */
    void start();

    /** No more calls, also none in the turn under way. */
    void stop();

    bool isRunning() const noexcept;

private:
    struct Turns;
    std::shared_ptr<Turns> turns;
};
