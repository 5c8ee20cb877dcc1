#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <optional>
#include <set>
#include <vector>

/** Whether the JACK server this process's clients would open on is there, found without connecting to
    it: a client that connects, even for a moment, shows to the server's other clients (patchbays,
    session managers) as one that came and went.

    jackd listens on a socket in /dev/shm named after the server (JACK_DEFAULT_SERVER, else "default"),
    the user's id (left out for a server shared between users) and 0; the kernel lists the sockets that
    listen in /proc/net/unix, each with an inode of its own. */
namespace JackServerWatch
{
/** The server name a client opens on when it names none. */
juce::String serverName();

/** The paths jackd of that name may listen on. */
juce::StringArray socketPaths (const juce::String& serverName);

/** One socket of the kernel's table (/proc/net/unix), of the columns read here. */
struct SocketLine
{
    std::uint64_t flags = 0; // 0x10000 (__SO_ACCEPTCON): the socket listens
    std::uint64_t inode = 0;
    juce::String path; // the name the socket is bound to; empty for none

    bool listens() const noexcept { return (flags & 0x10000) != 0; }
    bool operator== (const SocketLine& other) const
    {
        return flags == other.flags && inode == other.inode && path == other.path;
    }
};

/** A line of the table as the kernel prints it ("%pK: %08X %08X %08X %04X %02X %5lu", then a space
    and the name for a socket bound to one): the columns Num (hexadecimal digits and a colon), RefCount,
    Protocol, Flags, Type, St (hexadecimal), Inode (decimal, padded with spaces to at least five places,
    so that columns are parted by one space or more) and what follows the space after the inode as the
    name, spaces and all. Nothing for a line that is not one. */
std::optional<SocketLine> readSocketLine (const juce::String& line);

/** A line of the table that is not a socket's, with its number (the header is line 1). */
struct BadLine
{
    int number = 0;
    juce::String text;
};

/** The inode of the socket that listens on one of the paths, as the table (/proc/net/unix) lists it:
    another each time the server starts, 0 while none listens (a socket file left by a server that was
    killed does not count). Nothing when the table cannot be read or has no header. A line that is not
    a socket's (readSocketLine) says nothing and keeps no other line from being read; such lines are
    added to badLines when it is given. */
std::optional<std::uint64_t> findListeningSocket (const juce::StringArray& paths, const juce::String& unixSocketTable,
                                                  std::vector<BadLine>* badLines = nullptr);

/** Follows the kernel's table (or another file of its form) for the server named by the environment.
    The log names each line of the table that is not a socket's as the line first shows, and a table
    that cannot be read or has no header as it becomes so: the table is read again each time the
    settings look, and a line that stays as it is is not named again. Not thread-safe. */
class Watch
{
public:
    explicit Watch (juce::File tableToRead = juce::File ("/proc/net/unix"));

    /** findListeningSocket for the server's paths, from the table of the moment. */
    std::optional<std::uint64_t> listeningSocket();

private:
    juce::File table;
    std::set<juce::String> badLinesBefore; // the lines of the last reading that were not sockets'
    bool unreadableBefore = false;
};
} // namespace JackServerWatch
