#include "ChildRun.h"

#include <csignal>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tessel::test
{
ChildRun runChild (const juce::File& program, const juce::StringArray& arguments,
                   const std::map<juce::String, juce::String>& environment, int timeoutMilliseconds)
{
    ChildRun run;

    // Everything the child needs is built before the fork: after it, only exec may run.
    std::vector<std::string> argStrings { program.getFullPathName().toStdString() };
    for (const auto& argument : arguments)
        argStrings.push_back (argument.toStdString());

    std::vector<std::string> envStrings;
    for (auto** variable = environ; *variable != nullptr; ++variable)
    {
        const juce::String entry (*variable);
        if (environment.count (entry.upToFirstOccurrenceOf ("=", false, false)) == 0)
            envStrings.emplace_back (*variable);
    }
    for (const auto& [name, value] : environment)
        envStrings.push_back ((name + "=" + value).toStdString());

    std::vector<char*> argv, envp;
    for (auto& s : argStrings)
        argv.push_back (s.data());
    argv.push_back (nullptr);
    for (auto& s : envStrings)
        envp.push_back (s.data());
    envp.push_back (nullptr);

    int output[2];
    if (pipe (output) != 0)
        return run;

    const auto pid = fork();

    if (pid == 0)
    {
        dup2 (output[1], STDOUT_FILENO);
        close (output[0]);
        close (output[1]);
        execve (argv[0], argv.data(), envp.data());
        _exit (127);
    }

    close (output[1]);

    juce::MemoryOutputStream text;
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMilliseconds;

    for (;;)
    {
        const auto left = (int) (deadline - juce::Time::getMillisecondCounter()); // also across the counter's wrap

        if (left <= 0)
        {
            run.timedOut = true;
            kill (pid, SIGKILL);
            break;
        }

        pollfd readable { output[0], POLLIN, 0 };

        if (poll (&readable, 1, juce::jmin (left, 100)) > 0)
        {
            char buffer[4096];
            const auto count = read (output[0], buffer, sizeof (buffer));

            if (count <= 0)
                break; // the child closed its output: it has ended

            text.write (buffer, (size_t) count);
        }
    }

    close (output[0]);

    int status = 0;
    waitpid (pid, &status, 0);

    if (WIFEXITED (status))
        run.exitCode = WEXITSTATUS (status);
    else if (WIFSIGNALED (status) && ! run.timedOut)
        run.signal = WTERMSIG (status);

    run.lines.addLines (text.toString());
    run.lines.removeEmptyStrings();
    return run;
}

ChildProcess::ChildProcess (const juce::StringArray& command, const std::map<juce::String, juce::String>& environment)
{
    // Everything the child needs is prepared before the fork: after it, only async-signal-safe calls.
    std::vector<std::string> arguments;
    for (const auto& argument : command)
        arguments.push_back (argument.toStdString());

    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back (argument.data());
    argv.push_back (nullptr);

    std::vector<std::pair<std::string, std::string>> variables;
    for (const auto& [key, value] : environment)
        variables.emplace_back (key.toStdString(), value.toStdString());

    pid = fork();

    if (pid == 0)
    {
        prctl (PR_SET_PDEATHSIG, SIGKILL);

        for (const auto& [key, value] : variables)
            setenv (key.c_str(), value.c_str(), 1);

        execvp (argv[0], argv.data());
        _exit (127);
    }
}

ChildProcess::~ChildProcess() { stop (5000); }

bool ChildProcess::isRunning()
{
    if (pid <= 0 || exited)
        return false;

    if (waitpid (pid, &status, WNOHANG) == pid)
        exited = true;

    return ! exited;
}

int ChildProcess::waitForExit (int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (isRunning() && (int) (deadline - juce::Time::getMillisecondCounter()) > 0)
        juce::Thread::sleep (50);

    if (! exited)
        return -1;

    return WIFEXITED (status) ? WEXITSTATUS (status) : -1;
}

void ChildProcess::end (int signal, int timeoutMs)
{
    if (pid <= 0 || ! isRunning())
        return;

    kill (pid, signal);

    if (waitForExit (timeoutMs) == -1 && ! exited)
    {
        kill (pid, SIGKILL);
        waitpid (pid, &status, 0);
        exited = true;
    }
}
} // namespace tessel::test
