#pragma once

#include <juce_core/juce_core.h>

#include <map>

namespace tessel::test
{
/** How a child program ended, and what it printed. */
struct ChildRun
{
    juce::StringArray lines; // its standard output, line by line
    int exitCode = -1;       // when it exited
    int signal = 0;          // when a signal ended it (SIGSEGV for a crash)
    bool timedOut = false;   // killed after the time-out

    bool exitedWith (int code) const noexcept { return signal == 0 && ! timedOut && exitCode == code; }
};

/** Runs a program with the given arguments and, on top of this process's environment, the given
    variables; waits for it (killing it after the time-out) and collects its standard output. */
ChildRun runChild (const juce::File& program, const juce::StringArray& arguments,
                   const std::map<juce::String, juce::String>& environment, int timeoutMilliseconds = 60000);
} // namespace tessel::test
