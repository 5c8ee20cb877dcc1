#include "ChildRun.h"

#include <csignal>
#include <poll.h>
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
        const auto left = (int) deadline - (int) juce::Time::getMillisecondCounter();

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
} // namespace tessel::test
