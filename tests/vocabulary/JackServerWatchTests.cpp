#include "platform/JackServerWatch.h"

#include "LogCapture.h"

#include <gtest/gtest.h>

namespace
{
/** A line as the kernel prints it in /proc/net/unix: "%pK: %08X %08X %08X %04X %02X %5lu", then a
    space and the name for a socket bound to one. */
juce::String kernelLine (bool listens, std::uint64_t inode, const juce::String& path = {})
{
    const auto line =
        juce::String::formatted ("%016llx: %08X %08X %08X %04X %02X %5llu", 0xffff8f2a1c3e4d00ull, listens ? 2 : 3, 0,
                                 listens ? 0x10000 : 0, 1, listens ? 1 : 3, (unsigned long long) inode);
    return path.isEmpty() ? line : line + " " + path;
}

const juce::String header ("Num       RefCount Protocol Flags    Type St Inode Path\n");
} // namespace

// The server is found by the socket that listens on its path in the kernel's table, without a client
// connecting: one that only exists as a file (its server was killed), listens elsewhere or is of
// another server does not count, and a table that cannot be read says nothing.
TEST (JackServerWatch, AServerIsTheSocketThatListensOnItsPath)
{
    const juce::StringArray paths { "/dev/shm/jack_tessel test_1000_0", "/dev/shm/jack_tessel test_0" };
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
        { "among other sockets",
          header + connected + "\n" + listening + "/run/other\n" + listening.replace ("4242", "77") + paths[0] + "\n",
          77 },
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

// The kernel pads the inode to five places with spaces before it: a server whose socket has an inode
// under 10000 read as none listening, and the settings made a JACK client each second to look. Each
// inode, of one to seven digits, is found among the lines the kernel prints around it.
TEST (JackServerWatch, TheServerIsFoundWhateverTheWidthOfItsInode)
{
    const juce::StringArray paths { "/dev/shm/jack_default_1000_0", "/dev/shm/jack_default_0" };

    for (const std::uint64_t inode : { 7ull, 42ull, 815ull, 3141ull, 22917ull, 975310ull, 8647001ull })
    {
        SCOPED_TRACE (inode);
        const auto table = header + kernelLine (false, 3, "@/tmp/.X11-unix/X0") + "\n" + kernelLine (false, 92907)
                           + "\n" + kernelLine (true, 40, "/tmp/.X11-unix/X0") + "\n"
                           + kernelLine (true, inode, paths[0]) + "\n" + kernelLine (false, inode + 1, paths[0]) + "\n";

        ASSERT_TRUE (
            table.contains (juce::String::repeatedString (" ", juce::jmax (1, 6 - juce::String (inode).length()))
                            + juce::String (inode) + " " + paths[0]));
        EXPECT_EQ (JackServerWatch::findListeningSocket (paths, table), inode);

        const auto line = JackServerWatch::readSocketLine (kernelLine (true, inode, paths[1]));
        ASSERT_TRUE (line.has_value());
        EXPECT_EQ (*line, (JackServerWatch::SocketLine { 0x10000, inode, paths[1] }));
    }
}

// This machine's own table, as the kernel prints it now (with inodes of fewer than five digits
// among them where the machine has such sockets), reads without a bad line.
TEST (JackServerWatch, TheKernelsOwnTableReadsWithoutABadLine)
{
    const juce::File table ("/proc/net/unix");

    if (! table.existsAsFile())
        GTEST_SKIP() << "no /proc/net/unix here";

    juce::FileInputStream stream (table);
    ASSERT_TRUE (stream.openedOk());
    const auto text = stream.readEntireStreamAsString();

    std::vector<JackServerWatch::BadLine> bad;
    EXPECT_TRUE (JackServerWatch::findListeningSocket ({ "/nowhere" }, text, &bad).has_value());
    EXPECT_TRUE (bad.empty()) << "line " << bad.front().number << ": " << bad.front().text;
}

// What follows the inode is the name, as the kernel printed it; everything before it must be the
// kernel's columns, else the line is no socket's.
TEST (JackServerWatch, ALineIsASocketsOnlyAsTheKernelPrintsIt)
{
    using JackServerWatch::SocketLine;

    struct Case
    {
        const char* what;
        juce::String line;
        std::optional<SocketLine> expected;
    };

    const Case cases[] = {
        { "bound to no name", kernelLine (false, 92907), SocketLine { 0, 92907, {} } },
        { "the same, with a space after the inode", kernelLine (false, 92907) + " ", SocketLine { 0, 92907, {} } },
        { "an abstract name", kernelLine (false, 44, "@/tmp/.X11-unix/X100"),
          SocketLine { 0, 44, "@/tmp/.X11-unix/X100" } },
        { "a name with spaces in it and at its start", kernelLine (true, 5, " jack_a b  c"),
          SocketLine { 0x10000, 5, " jack_a b  c" } },
        { "an address hidden as zeros, 32-bit", "00000000: 00000002 00000000 00010000 0001 01  4242 /p",
          SocketLine { 0x10000, 4242, "/p" } },
        { "the largest inode", kernelLine (false, 18446744073709551615ull, "/p"),
          SocketLine { 0, 18446744073709551615ull, "/p" } },
        { "an empty line", "", std::nullopt },
        { "spaces only", "      ", std::nullopt },
        { "cut after the flags", "0000000000000000: 00000002 00000000 00010000", std::nullopt },
        { "cut before the inode", "0000000000000000: 00000002 00000000 00010000 0001 01  ", std::nullopt },
        { "no colon after the address", "0000000000000000 00000002 00000000 00010000 0001 01  4242 /p", std::nullopt },
        { "flags not hexadecimal", "0000000000000000: 00000002 00000000 0001000g 0001 01  4242 /p", std::nullopt },
        { "an inode with a letter", "0000000000000000: 00000002 00000000 00010000 0001 01  42a2 /p", std::nullopt },
        { "a negative inode", "0000000000000000: 00000002 00000000 00010000 0001 01  -4242 /p", std::nullopt },
        { "an inode beyond 64 bits", kernelLine (false, 0, "/p").replace ("    0 /p", "18446744073709551616 /p"),
          std::nullopt },
        { "a column beyond 64 bits", "0000000000000000: 00000002 00000000 100000000000000000 0001 01  4242 /p",
          std::nullopt },
        { "the rest of a name that held a newline", "/tmp/a name", std::nullopt },
        { "a tab between columns", "0000000000000000:\t00000002 00000000 00010000 0001 01  4242 /p", std::nullopt },
    };

    for (const auto& c : cases)
        EXPECT_EQ (JackServerWatch::readSocketLine (c.line), c.expected) << c.what << ": \"" << c.line << "\"";
}

// A line that is not a socket's says nothing of the server and keeps no other line from being read:
// the listening socket after bad lines is found, and each bad line is told with its number.
TEST (JackServerWatch, BadLinesAreLeftOutAndTheRestIsRead)
{
    const juce::StringArray paths { "/dev/shm/jack_default_1000_0", "/dev/shm/jack_default_0" };
    const auto table = header + kernelLine (false, 12) + "\n" + "0000000000000000: 00000002 00000000 00010000\n"
                       + kernelLine (true, 31, "/tmp/with\nnewline") + "\n\n" + kernelLine (true, 815, paths[1]) + "\n"
                       + "garbage\n";

    std::vector<JackServerWatch::BadLine> bad;
    EXPECT_EQ (JackServerWatch::findListeningSocket (paths, table, &bad), 815u);

    ASSERT_EQ (bad.size(), 4u);
    EXPECT_EQ (bad[0].number, 3);
    EXPECT_EQ (bad[0].text, "0000000000000000: 00000002 00000000 00010000");
    EXPECT_EQ (bad[1].number, 5);
    EXPECT_EQ (bad[1].text, "newline");
    EXPECT_EQ (bad[2].number, 6);
    EXPECT_EQ (bad[2].text, "");
    EXPECT_EQ (bad[3].number, 8);
    EXPECT_EQ (bad[3].text, "garbage");
}

// The table is read each second while the settings are open. The log names a bad line once, as it
// first shows, however often it is read; a new one is named as it comes, one that went and came back
// again; and a table that cannot be read, or is not the kernel's, is named once until it reads again.
TEST (JackServerWatch, TheLogNamesEachBadLineOnceAsItShows)
{
    tessel::test::LogCapture log;
    const auto count = [&log] (const juce::String& fragment)
    {
        const auto text = log.getText();
        int found = 0;

        for (auto at = text.indexOf (fragment); at >= 0; at = text.indexOf (at + 1, fragment))
            ++found;

        return found;
    };

    const auto paths = JackServerWatch::socketPaths (JackServerWatch::serverName());
    juce::TemporaryFile file;
    JackServerWatch::Watch watch (file.getFile());

    const auto good = header + kernelLine (false, 3) + "\n" + kernelLine (true, 4242, paths[0]) + "\n";
    const auto withBad = header + "cut 00000002\n" + kernelLine (false, 3) + "\n" + kernelLine (true, 4242, paths[0])
                         + "\n" + "0000000000000000: 00000002 00000000 00010000 0001 01 \x01\n";

    ASSERT_TRUE (file.getFile().replaceWithText (withBad, false, false, "\n"));

    for (int reading = 1; reading <= 20; ++reading)
        EXPECT_EQ (watch.listeningSocket(), 4242u) << "reading " << reading;

    EXPECT_EQ (count ("is not a socket's line"), 2);
    EXPECT_EQ (count ("Line 2 of " + file.getFile().getFullPathName() + " is not a socket's line"), 1);
    EXPECT_TRUE (log.contains ("looking for the JACK server: \"cut 00000002\"")) << log.getText();
    EXPECT_TRUE (log.contains ("00010000 0001 01 \\x01\"")) << "control characters are shown as codes";

    ASSERT_TRUE (file.getFile().replaceWithText (good, false, false, "\n"));
    EXPECT_EQ (watch.listeningSocket(), 4242u);
    ASSERT_TRUE (file.getFile().replaceWithText (withBad + "another\n", false, false, "\n"));

    for (int reading = 1; reading <= 20; ++reading)
        EXPECT_EQ (watch.listeningSocket(), 4242u) << "reading " << reading;

    EXPECT_EQ (count ("is not a socket's line"), 5) << "the two that came back and the new one, once each";
    EXPECT_EQ (count ("\"another\""), 1);

    const auto notTheTable = "not the table\n" + kernelLine (true, 4242, paths[0]) + "\n";
    ASSERT_TRUE (file.getFile().replaceWithText (notTheTable, false, false, "\n"));

    for (int reading = 1; reading <= 20; ++reading)
        EXPECT_EQ (watch.listeningSocket(), std::nullopt);

    EXPECT_EQ (count ("does not start with the header"), 1);

    ASSERT_TRUE (file.getFile().deleteFile());

    for (int reading = 1; reading <= 20; ++reading)
        EXPECT_EQ (watch.listeningSocket(), std::nullopt);

    EXPECT_EQ (count ("cannot be read"), 0) << "still unreadable: already named";

    ASSERT_TRUE (file.getFile().replaceWithText (good, false, false, "\n"));
    EXPECT_EQ (watch.listeningSocket(), 4242u);
    ASSERT_TRUE (file.getFile().deleteFile());
    EXPECT_EQ (watch.listeningSocket(), std::nullopt);
    EXPECT_EQ (count ("cannot be read"), 1);
    EXPECT_EQ (count ("is not a socket's line"), 5);
}
