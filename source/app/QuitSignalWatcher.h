#pragma once

#include <juce_events/juce_events.h>

#include <functional>

/** Turns SIGTERM and SIGINT (a desktop session ending, Ctrl+C in a terminal) into an orderly quit
    request on the message thread, so that the settings and the processor state are saved as on any
    other way out.

    The signal handler only sets a flag (the one thing a handler may safely do); a timer on the
    message thread polls it every 100 ms and calls the quit function once. */
class QuitSignalWatcher final : private juce::Timer
{
public:
    explicit QuitSignalWatcher (std::function<void()> onQuitRequested);
    ~QuitSignalWatcher() override;

private:
    void timerCallback() override;

    std::function<void()> onQuit;
    bool reported = false;

    JUCE_DECLARE_NON_COPYABLE (QuitSignalWatcher)
};
