#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

namespace tessel::test
{
/** A small HTTP/1.1 server for tests, listening on 127.0.0.1 on a port the system picks.

    It serves one connection at a time on its own thread: reads the request line, the headers and a
    body of Content-Length bytes, asks the handler for the answer, writes it and closes the
    connection. Every request is recorded. The handler runs on the server's thread.

    It also clears $http_proxy for the process, because the framework would otherwise route plain
    HTTP to a proxy and test traffic must not leave the loopback interface.
*/
class LocalHttpServer : private juce::Thread
{
public:
    struct Request
    {
        juce::String method;
        juce::String path;
        juce::StringPairArray headers;
        juce::String body;
        juce::uint32 receivedAt = 0; // millisecond counter
    };

    struct Response
    {
        int status = 200;
        juce::String body = "ok";
        juce::String contentType = "text/plain";
        bool chunked = false; // sent with the chunked transfer coding, in chunks of 7 bytes
    };

    /** Gets the request and how many came before it. */
    using Handler = std::function<Response (const Request&, int index)>;

    LocalHttpServer();
    ~LocalHttpServer() override;

    /** False when the listening socket could not be opened. */
    bool isListening() const noexcept { return port > 0; }
    int getPort() const noexcept { return port; }

    /** "http://127.0.0.1:<port>" */
    juce::String getBaseUrl() const;

    void setHandler (Handler newHandler);

    /** Answers every request with the given status and body. */
    void respondWith (int status, const juce::String& body = "ok");

    std::vector<Request> getRequests() const;
    int getNumRequests() const;

    /** Waits (without running the message loop) until at least count requests arrived. */
    bool waitForRequests (int count, int timeoutMilliseconds) const;

private:
    void run() override;
    void serve (juce::StreamingSocket& connection);

    juce::StreamingSocket listener;
    int port = 0;

    juce::CriticalSection lock;
    Handler handler;
    std::vector<Request> requests;
};
} // namespace tessel::test
