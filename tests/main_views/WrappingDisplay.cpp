#include "WrappingDisplay.h"

#include "TestSupport.h"

#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/prctl.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace main_views_test
{
juce::Result startWrappingDisplay (juce::uint32 msBeforeWrap, juce::String& name)
{
    const juce::File clockLibrary (TESSEL_SHIFTED_MONOTONIC_CLOCK);

    if (! clockLibrary.existsAsFile())
        return juce::Result::fail ("the clock library is not built: " + clockLibrary.getFullPathName());

    juce::File server;

    for (const auto& folder :
         juce::StringArray::fromTokens (juce::SystemStats::getEnvironmentVariable ("PATH", {}), ":", {}))
        if (folder.isNotEmpty() && server == juce::File() && juce::File (folder).getChildFile ("Xvfb").existsAsFile())
            server = juce::File (folder).getChildFile ("Xvfb");

    if (server == juce::File())
        return juce::Result::fail ("Xvfb is not installed (tools/install-deps.sh installs it)");

    // The server reads the monotonic clock as this process does; moved on by this much, its 32 bits of
    // milliseconds read 2^32 - msBeforeWrap now.
    timespec now {};
    clock_gettime (CLOCK_MONOTONIC, &now);
    const auto nowMs = (juce::uint64) now.tv_sec * 1000 + (juce::uint64) now.tv_nsec / 1000000;
    const auto shift = (juce::uint32) (0x100000000ull - msBeforeWrap - (nowMs & 0xffffffffull));

    // Xvfb picks a free display number itself and writes it to the descriptor once it takes clients.
    int fds[2];

    if (pipe (fds) != 0)
        return juce::Result::fail ("no pipe");

    // Everything the child needs is made before the fork: after it, only async-signal-safe calls.
    const auto program = server.getFullPathName().toStdString();
    std::vector<std::string> arguments { "Xvfb", "-displayfd", std::to_string (fds[1]), "-screen", "0",
                                         "1280x1024x24", "-nolisten", "tcp" };
    std::vector<std::string> environment { "LD_PRELOAD=" + clockLibrary.getFullPathName().toStdString(),
                                           "TESSEL_TEST_MONOTONIC_SHIFT_MS=" + std::to_string (shift) };

    for (auto** variable = environ; *variable != nullptr; ++variable)
        if (const std::string text (*variable); text.rfind ("LD_PRELOAD=", 0) != 0)
            environment.push_back (text);

    const auto pointersTo = [] (std::vector<std::string>& texts)
    {
        std::vector<char*> pointers;

        for (auto& text : texts)
            pointers.push_back (text.data());

        pointers.push_back (nullptr);
        return pointers;
    };

    auto argv = pointersTo (arguments);
    auto envp = pointersTo (environment);
    const auto openFiles = (int) juce::jlimit (64L, 4096L, sysconf (_SC_OPEN_MAX));

    if (const auto pid = fork(); pid == 0)
    {
        // Ends with the test process, after the framework has closed its connection at the end. It
        // keeps none of the test's files, not its output either, which the test's runner reads to the
        // end.
        prctl (PR_SET_PDEATHSIG, SIGTERM);

        if (const auto nothing = open ("/dev/null", O_RDWR); nothing >= 0)
            for (int standard = 0; standard < 3; ++standard)
                dup2 (nothing, standard);

        for (int descriptor = 3; descriptor < openFiles; ++descriptor)
            if (descriptor != fds[1])
                close (descriptor);

        execve (program.c_str(), argv.data(), envp.data());
        _exit (127);
    }
    else if (pid < 0)
    {
        close (fds[0]);
        close (fds[1]);
        return juce::Result::fail ("no fork");
    }

    close (fds[1]);
    const auto number = tessel::test::readDisplayNumber (fds[0]);

    if (number.isEmpty())
        return juce::Result::fail ("Xvfb did not start");

    name = ":" + number;
    setenv ("DISPLAY", name.toRawUTF8(), 1);
    return juce::Result::ok();
}
} // namespace main_views_test
