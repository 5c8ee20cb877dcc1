#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

/** One HTTP/1.1 request over a plain TCP connection: a POST answered by its status, or a GET whose
    body is read as well.

    The framework's own HTTP client does not fit the two background tasks that use this: on Linux its
    POST writes a stray CR LF between the headers and the body (any server that honours
    Content-Length then sees a body shifted by two bytes), its connect has no time-out, and a
    cancel cannot interrupt it. This request writes the message itself (request line, Host,
    User-Agent, Content-Type and Content-Length for a body, "Connection: close", a blank line, the
    body), waits in short slices so that cancel() takes effect within about 50 ms in every phase but
    the host-name lookup, writes with MSG_NOSIGNAL (a peer that hung up cannot raise SIGPIPE), and
    reads the answer until the server closes the connection. Redirects are not followed.

    Only "http://host[:port][/path]" addresses; TLS is not built in.

    Threads: send() runs on one thread; cancel() may be called from any other and only sets a flag.
*/
class HttpRequest
{
public:
    struct Response
    {
        int status = 0;           // 100..599, or 0 when there was no (readable) answer
        juce::MemoryBlock body;   // GET only: the decoded body (chunked transfer coding undone)
        bool bodyTooLarge = false; // GET only: the body exceeded the limit and was not kept
    };

    static std::unique_ptr<HttpRequest> post (const juce::String& address, const juce::String& contentType,
                                              const juce::String& body);
    static std::unique_ptr<HttpRequest> get (const juce::String& address);

    /** True for a plain http:// address with a host. */
    static bool isSupportedAddress (const juce::String& address);

    /** Connects, sends and reads the answer, for at most timeoutMs in all (the host-name lookup
        aside). A POST reads only the status line; a GET keeps at most maximumBodyBytes of body. */
    Response send (int timeoutMs, size_t maximumBodyBytes = 0);

    /** Makes a send() in progress, or one still to come, give up with status 0. */
    void cancel() noexcept { cancelled = true; }

    /** The status of a response's first line "HTTP/1.x NNN[ reason]", or 0 when it is not one. */
    static int parseStatusLine (const juce::String& line);

    /** The body of a chunked transfer coding, or false when the coding is broken or incomplete. */
    static bool decodeChunked (const juce::MemoryBlock& coded, juce::MemoryBlock& decoded);

private:
    HttpRequest (const juce::String& method, const juce::String& address, const juce::String& contentType,
                 const juce::String& body);

    int connectSocket (juce::uint32 deadline) const;
    bool waitFor (int socket, short events, juce::uint32 deadline) const;
    bool readAll (int socket, juce::MemoryBlock& received, size_t limit, juce::uint32 deadline, bool& overLimit) const;

    bool isGet = false;
    juce::String host;
    int port = 80;
    juce::MemoryBlock message;
    std::atomic<bool> cancelled { false };

    JUCE_DECLARE_NON_COPYABLE (HttpRequest)
};
