#include "WrappingDisplay.h"

#include "ChildRun.h"
#include "TestSupport.h"

#include <ctime>
#include <map>
#include <memory>
#include <unistd.h>

namespace main_views_test
{
juce::Result startWrappingDisplay (juce::uint32 msBeforeWrap, juce::String& name)
{
    const juce::File clockLibrary (TESSEL_SHIFTED_MONOTONIC_CLOCK);

    if (! clockLibrary.existsAsFile())
        return juce::Result::fail ("the clock library is not built: " + clockLibrary.getFullPathName());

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

    // Ended as the test process ends, after main() has shut the framework down and with it its
    // connection to the display (the framework would take a server that went first for a lost display).
    static std::unique_ptr<tessel::test::ChildProcess> server;
    jassert (server == nullptr);
    server = std::make_unique<tessel::test::ChildProcess> (
        juce::StringArray { "Xvfb", "-displayfd", juce::String (fds[1]), "-screen", "0", "1280x1024x24", "-nolisten", "tcp" },
        std::map<juce::String, juce::String> { { "LD_PRELOAD", clockLibrary.getFullPathName() },
                                               { "TESSEL_TEST_MONOTONIC_SHIFT_MS", juce::String (shift) } });
    close (fds[1]);

    const auto number = tessel::test::readDisplayNumber (fds[0]);

    if (number.isEmpty())
        return juce::Result::fail ("Xvfb did not start (tools/install-deps.sh installs it)");

    name = ":" + number;
    setenv ("DISPLAY", name.toRawUTF8(), 1);
    return juce::Result::ok();
}
} // namespace main_views_test
