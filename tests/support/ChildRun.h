#pragma once

#include <juce_core/juce_core.h>

#include <csignal>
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

/** A child process started with extra environment variables and left to run; killed when this goes,
    unless it has ended. It also dies with the test process (a test that crashes leaves nothing
    running). */
class ChildProcess
{
public:
    ChildProcess (const juce::StringArray& command, const std::map<juce::String, juce::String>& environment);
    ~ChildProcess();

    int getPid() const noexcept { return pid; }
    bool isRunning();

    /** Waits for the exit; the exit status, or -1 after a time-out or when a signal ended it. */
    int waitForExit (int timeoutMs);

    /** Sends SIGTERM and waits for the exit (SIGKILL after the time-out). */
    void stop (int timeoutMs = 10000) { end (SIGTERM, timeoutMs); }

    /** Sends the signal and waits for the exit (SIGKILL after the time-out). */
    void end (int signal, int timeoutMs = 10000);

private:
    int pid = -1;
    bool exited = false;
    int status = 0;

    JUCE_DECLARE_NON_COPYABLE (ChildProcess)
};
} // namespace tessel::test
