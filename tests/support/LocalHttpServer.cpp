#include "LocalHttpServer.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <csignal>
#include <cstdlib>
#include <sys/socket.h>
#include <sys/time.h>

namespace tessel::test
{
namespace
{
constexpr int ioTimeoutMs = 2000;

juce::String reasonPhrase (int status)
{
    switch (status)
    {
        case 200: return "OK";
        case 204: return "No Content";
        case 400: return "Bad Request";
        case 404: return "Not Found";
        case 429: return "Too Many Requests";
        case 500: return "Internal Server Error";
        case 503: return "Service Unavailable";
        default: return "Status";
    }
}
} // namespace

std::optional<TestCertificate> TestCertificate::make (const juce::File& folder, const juce::String& subjectAltName)
{
    TestCertificate made { folder.getChildFile ("certificate.pem"), folder.getChildFile ("key.pem") };

    juce::ChildProcess openssl;
    const juce::StringArray command { "openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                                      "-nodes", "-days", "2", "-subj", "/CN=Tessel test", "-addext", "subjectAltName=" + subjectAltName,
                                      "-keyout", made.key.getFullPathName(), "-out", made.certificate.getFullPathName() };

    if (! openssl.start (command) || ! openssl.waitForProcessToFinish (10000) || openssl.getExitCode() != 0)
        return std::nullopt;

    return made;
}

/** The server's TLS context, made once from the certificate. */
struct LocalHttpServer::Tls
{
    SSL_CTX* context = nullptr;

    explicit Tls (const TestCertificate& certificate)
    {
        context = SSL_CTX_new (TLS_server_method());

        if (context != nullptr
            && (SSL_CTX_use_certificate_chain_file (context, certificate.certificate.getFullPathName().toRawUTF8()) != 1
                || SSL_CTX_use_PrivateKey_file (context, certificate.key.getFullPathName().toRawUTF8(), SSL_FILETYPE_PEM) != 1))
        {
            SSL_CTX_free (context);
            context = nullptr;
        }
    }

    ~Tls() { SSL_CTX_free (context); }
};

/** One accepted connection: plain, or TLS over it. Reads and writes block for at most ioTimeoutMs. */
class LocalHttpServer::Connection
{
public:
    Connection (juce::StreamingSocket& acceptedSocket, SSL_CTX* context)
        : socket (acceptedSocket)
    {
        const timeval timeout { ioTimeoutMs / 1000, (ioTimeoutMs % 1000) * 1000 };
        ::setsockopt (socket.getRawSocketHandle(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof (timeout));
        ::setsockopt (socket.getRawSocketHandle(), SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof (timeout));

        if (context != nullptr)
        {
            ssl = SSL_new (context);
            SSL_set_fd (ssl, socket.getRawSocketHandle());
            handshakeFailed = SSL_accept (ssl) != 1;
            ERR_clear_error();
        }
    }

    ~Connection()
    {
        if (ssl != nullptr)
        {
            if (! handshakeFailed)
                SSL_shutdown (ssl);

            SSL_free (ssl);
        }

        socket.close();
    }

    bool failedHandshake() const noexcept { return handshakeFailed; }

    int read (char* buffer, int size)
    {
        return ssl != nullptr ? SSL_read (ssl, buffer, size) : (int) ::recv (socket.getRawSocketHandle(), buffer, (size_t) size, 0);
    }

    void writeAll (const std::string& message)
    {
        for (size_t written = 0; written < message.size();)
        {
            // MSG_NOSIGNAL: a client that gave up (a cancelled request) must not end the test run.
            const auto numWritten = ssl != nullptr ? SSL_write (ssl, message.data() + written, (int) (message.size() - written))
                                                   : (int) ::send (socket.getRawSocketHandle(), message.data() + written,
                                                                   message.size() - written, MSG_NOSIGNAL);
            if (numWritten <= 0)
                return;

            written += (size_t) numWritten;
        }
    }

    /** Reads until the blank line that ends the headers; returns the header block without it. */
    bool readHeaderBlock (juce::MemoryBlock& pending, juce::String& headerBlock)
    {
        for (;;)
        {
            const auto text = pending.toString();
            const auto end = text.indexOf ("\r\n\r\n");

            if (end >= 0)
            {
                headerBlock = text.substring (0, end);
                pending.removeSection (0, (size_t) end + 4);
                return true;
            }

            char buffer[4096];
            const auto numRead = read (buffer, (int) sizeof (buffer));

            if (numRead <= 0)
                return false;

            pending.append (buffer, (size_t) numRead);
        }
    }

private:
    juce::StreamingSocket& socket;
    SSL* ssl = nullptr;
    bool handshakeFailed = false;
};

LocalHttpServer::LocalHttpServer()
    : juce::Thread ("LocalHttpServer")
{
    open();
}

LocalHttpServer::LocalHttpServer (const TestCertificate& certificate)
    : juce::Thread ("LocalHttpsServer")
    , tls (std::make_unique<Tls> (certificate))
{
    // OpenSSL writes to the socket without MSG_NOSIGNAL: a client that hung up must not end the run.
    std::signal (SIGPIPE, SIG_IGN);

    if (tls->context != nullptr)
        open();
}

void LocalHttpServer::open()
{
    for (const auto* variable : { "http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY" })
        ::unsetenv (variable);

    if (listener.createListener (0, "127.0.0.1"))
    {
        port = listener.getBoundPort();
        startThread();
    }
}

LocalHttpServer::~LocalHttpServer()
{
    signalThreadShouldExit();
    stopThread (5000);
    listener.close();
}

juce::String LocalHttpServer::getBaseUrl() const
{
    return juce::String (tls != nullptr ? "https" : "http") + "://127.0.0.1:" + juce::String (port);
}

void LocalHttpServer::setHandler (Handler newHandler)
{
    const juce::ScopedLock sl (lock);
    handler = std::move (newHandler);
}

void LocalHttpServer::respondWith (int status, const juce::String& body)
{
    setHandler ([status, body] (const Request&, int) { return Response { status, body, "text/plain" }; });
}

std::vector<LocalHttpServer::Request> LocalHttpServer::getRequests() const
{
    const juce::ScopedLock sl (lock);
    return requests;
}

int LocalHttpServer::getNumRequests() const
{
    const juce::ScopedLock sl (lock);
    return (int) requests.size();
}

int LocalHttpServer::getNumFailedHandshakes() const
{
    const juce::ScopedLock sl (lock);
    return failedHandshakes;
}

bool LocalHttpServer::waitForRequests (int count, int timeoutMilliseconds) const
{
    return waitUntil ([this, count] { return getNumRequests() >= count; }, timeoutMilliseconds);
}

bool LocalHttpServer::waitForFailedHandshakes (int count, int timeoutMilliseconds) const
{
    return waitUntil ([this, count] { return getNumFailedHandshakes() >= count; }, timeoutMilliseconds);
}

bool LocalHttpServer::waitUntil (const std::function<bool()>& condition, int timeoutMilliseconds) const
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMilliseconds;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounterHiRes() >= deadline) // the 32-bit counter would go round
            return condition();

        juce::Thread::sleep (5);
    }

    return true;
}

void LocalHttpServer::run()
{
    while (! threadShouldExit())
    {
        // Poll, so that the thread notices the request to exit between connections.
        if (listener.waitUntilReady (true, 50) != 1)
            continue;

        if (std::unique_ptr<juce::StreamingSocket> socket { listener.waitForNextConnection() })
        {
            Connection connection (*socket, tls != nullptr ? tls->context : nullptr);

            if (connection.failedHandshake())
            {
                const juce::ScopedLock sl (lock);
                ++failedHandshakes;
                continue;
            }

            serve (connection);
        }
    }
}

void LocalHttpServer::serve (Connection& connection)
{
    juce::MemoryBlock pending;
    juce::String headerBlock;

    if (! connection.readHeaderBlock (pending, headerBlock))
        return;

    Request request;
    request.receivedAt = juce::Time::getMillisecondCounter();

    auto lines = juce::StringArray::fromLines (headerBlock);
    const auto requestLine = juce::StringArray::fromTokens (lines[0], " ", {});
    request.method = requestLine[0];
    request.path = requestLine[1];

    for (int i = 1; i < lines.size(); ++i)
        request.headers.set (lines[i].upToFirstOccurrenceOf (":", false, false).trim(),
                             lines[i].fromFirstOccurrenceOf (":", false, false).trim());

    const auto contentLength = (size_t) request.headers.getValue ("Content-Length", "0").getLargeIntValue();

    while (pending.getSize() < contentLength)
    {
        char buffer[4096];
        const auto numRead = connection.read (buffer, (int) sizeof (buffer));

        if (numRead <= 0)
            break;

        pending.append (buffer, (size_t) numRead);
    }

    request.body = juce::String::fromUTF8 (static_cast<const char*> (pending.getData()),
                                           (int) juce::jmin (pending.getSize(), contentLength));

    Handler currentHandler;
    int index = 0;

    {
        const juce::ScopedLock sl (lock);
        currentHandler = handler;
        index = (int) requests.size();
        requests.push_back (request);
    }

    const auto response = currentHandler != nullptr ? currentHandler (request, index) : Response {};
    auto body = response.body.toStdString();

    juce::String head;
    head << "HTTP/1.1 " << response.status << " " << reasonPhrase (response.status) << "\r\n"
         << "Content-Type: " << response.contentType << "\r\n";

    if (response.chunked)
    {
        std::string coded;

        for (size_t i = 0; i < body.size(); i += 7)
        {
            const auto piece = body.substr (i, 7);
            coded += juce::String::toHexString ((int) piece.size()).toStdString() + "\r\n" + piece + "\r\n";
        }

        body = coded + "0\r\n\r\n";
        head << "Transfer-Encoding: chunked\r\n";
    }
    else
    {
        head << "Content-Length: " << (int) body.size() << "\r\n";
    }

    head << "Connection: close\r\n\r\n";
    connection.writeAll (head.toStdString() + body);
}
} // namespace tessel::test
