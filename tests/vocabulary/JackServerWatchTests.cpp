#include "platform/JackServerWatch.h"

#include <gtest/gtest.h>

// The server is found by the socket that listens on its path in the kernel's table, without a client
// connecting: one that only exists as a file (its server was killed), listens elsewhere or is of
// another server does not count, and a table that cannot be read says nothing.
TEST (JackServerWatch, AServerIsTheSocketThatListensOnItsPath)
{
    const juce::StringArray paths { "/dev/shm/jack_tessel test_1000_0", "/dev/shm/jack_tessel test_0" };
    const juce::String header ("Num       RefCount Protocol Flags    Type St Inode Path\n");
    const juce::String listening ("0000000000000000: 00000002 00000000 00010000 0001 01 4242 ");
    const juce::String connected ("0000000000000000: 00000003 00000000 00000000 0001 03 4343 ");

    struct Case
    {
        const char* what;
        juce::String table;
        std::optional<std::uint64_t> expected;
    };

    const Case cases[] = {
        { "listening on the user's path", header + listening + paths[0] + "\n", 4242 },
        { "listening on the path of a server shared between users", header + listening + paths[1] + "\n", 4242 },
        { "among other sockets", header + connected + "\n" + listening + "/run/other\n" + listening.replace ("4242", "77") + paths[0] + "\n", 77 },
        { "a connection on the path, none listening", header + connected + paths[0] + "\n", 0 },
        { "another server's", header + listening + "/dev/shm/jack_default_1000_0\n", 0 },
        { "no socket at all", header, 0 },
        { "an unreadable table", {}, std::nullopt },
        { "a table without its header", listening + paths[0] + "\n", std::nullopt },
    };

    for (const auto& c : cases)
        EXPECT_EQ (JackServerWatch::findListeningSocket (paths, c.table), c.expected) << c.what;

    EXPECT_TRUE (JackServerWatch::socketPaths ("tessel test").contains ("/dev/shm/jack_tessel test_0"));
}
