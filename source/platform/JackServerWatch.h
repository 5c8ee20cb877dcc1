#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <optional>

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

/** The inode of the socket that listens on one of the paths, as the table (/proc/net/unix) lists it:
    another each time the server starts, 0 while none listens (a socket file left by a server that was
    killed does not count). Nothing when the table cannot be read or has no header. */
std::optional<std::uint64_t> findListeningSocket (const juce::StringArray& paths, const juce::String& unixSocketTable);

/** The same for the server named by the environment, from the kernel's table of the moment. */
std::optional<std::uint64_t> listeningSocket();
} // namespace JackServerWatch
