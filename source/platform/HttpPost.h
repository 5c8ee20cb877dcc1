#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

/** One HTTP/1.1 POST over a plain TCP connection, answered by its status code.

    The framework's own POST on Linux writes a stray CR LF between the headers and the body, which
    shifts the body by two bytes for any server that honours Content-Length (the first line gains a
    CR LF, the last loses its last two characters). This request writes the message itself: request
    line, Host, User-Agent, Content-Type, Content-Length, "Connection: close", a blank line and the
    body, then reads the status line and closes.

    Only "http://host[:port][/path]" addresses; TLS is not built in.

    Threads: send() runs on one thread; cancel() may be called from any other. The socket is only
    used by the sending thread, which waits in short slices and gives up as soon as it sees the
    cancelled flag, so cancel() never touches the socket itself.
*/
class HttpPost
{
public:
    HttpPost (const juce::String& address, const juce::String& contentType, const juce::String& body);

    /** True for a plain http:// address with a host. */
    static bool isSupportedAddress (const juce::String& address);

    /** Connects, sends and waits for the status line, for at most timeoutMs in all. Returns the HTTP
        status (100..599), or 0 when there was no answer: refused, timed out, cancelled, unreadable. */
    int send (int timeoutMs);

    /** The status of a response's first line "HTTP/1.x NNN[ reason]", or 0 when it is not one. */
    static int parseStatusLine (const juce::String& line);

    /** Makes a send() in progress, or one still to come, give up and return 0. */
    void cancel() noexcept { cancelled = true; }

private:
    bool waitFor (juce::StreamingSocket& socket, bool forReading, juce::uint32 deadline) const;
    bool writeAll (juce::StreamingSocket& socket, const juce::MemoryBlock& data, juce::uint32 deadline) const;

    juce::String host, path;
    int port = 80;
    juce::MemoryBlock message;
    std::atomic<bool> cancelled { false };
};
