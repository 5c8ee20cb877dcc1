#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tessel::test
{
/** A certificate and its private key, PEM files made for one test run. */
struct TestCertificate
{
    juce::File certificate;
    juce::File key;

    /** A self-signed certificate (its own authority) for the given subject alternative name, e.g.
        "IP:127.0.0.1", made with the openssl command in the folder; nothing when that fails. */
    static std::optional<TestCertificate> make (const juce::File& folder, const juce::String& subjectAltName);
};

/** A small HTTP/1.1 server for tests, listening on 127.0.0.1 on a port the system picks, speaking
    plain HTTP or, given a certificate, HTTPS.

    It serves one connection at a time on its own thread: reads the request line, the headers and a
    body of Content-Length bytes, asks the handler for the answer, writes it and closes the
    connection. Every request is recorded; a connection whose TLS handshake fails records none. The
    handler runs on the server's thread.

    It also clears the proxy variables of the process, because test traffic must not leave the
    loopback interface.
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

    /** Plain HTTP. */
    LocalHttpServer();
    /** HTTPS with the certificate. */
    explicit LocalHttpServer (const TestCertificate& certificate);
    ~LocalHttpServer() override;

    /** False when the listening socket (or the TLS side) could not be set up. */
    bool isListening() const noexcept { return port > 0; }
    int getPort() const noexcept { return port; }

    /** "http://127.0.0.1:<port>", or "https://..." for an HTTPS server. */
    juce::String getBaseUrl() const;

    void setHandler (Handler newHandler);

    /** Answers every request with the given status and body. */
    void respondWith (int status, const juce::String& body = "ok");

    std::vector<Request> getRequests() const;
    int getNumRequests() const;

    /** Connections whose TLS handshake failed (a client that refused the certificate). */
    int getNumFailedHandshakes() const;

    /** Waits (without running the message loop) until at least count requests arrived. */
    bool waitForRequests (int count, int timeoutMilliseconds) const;

    /** Waits the same way until at least count handshakes failed (the server counts them on its own
        thread, possibly after the client has already given up). */
    bool waitForFailedHandshakes (int count, int timeoutMilliseconds) const;

private:
    struct Tls;
    class Connection;

    void open();
    bool waitUntil (const std::function<bool()>& condition, int timeoutMilliseconds) const;
    void run() override;
    void serve (Connection& connection);

    std::unique_ptr<Tls> tls;
    juce::StreamingSocket listener;
    int port = 0;

    mutable juce::CriticalSection lock;
    Handler handler;
    std::vector<Request> requests;
    int failedHandshakes = 0;
};
} // namespace tessel::test
