#include "LocalHttpServer.h"

#include <cstdlib>
#include <sys/socket.h>

namespace tessel::test
{
namespace
{
constexpr int ioTimeoutMs = 2000;

/** Reads until the blank line that ends the headers; returns the header block without it. */
bool readHeaderBlock (juce::StreamingSocket& socket, juce::MemoryBlock& pending, juce::String& headerBlock)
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

        if (socket.waitUntilReady (true, ioTimeoutMs) != 1)
            return false;

        char buffer[4096];
        const auto numRead = socket.read (buffer, (int) sizeof (buffer), false);

        if (numRead <= 0)
            return false;

        pending.append (buffer, (size_t) numRead);
    }
}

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

LocalHttpServer::LocalHttpServer()
    : juce::Thread ("LocalHttpServer")
{
    ::unsetenv ("http_proxy");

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
    return "http://127.0.0.1:" + juce::String (port);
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

bool LocalHttpServer::waitForRequests (int count, int timeoutMilliseconds) const
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMilliseconds;

    while (getNumRequests() < count)
    {
        if (juce::Time::getMillisecondCounter() >= deadline)
            return false;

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

        if (std::unique_ptr<juce::StreamingSocket> connection { listener.waitForNextConnection() })
            serve (*connection);
    }
}

void LocalHttpServer::serve (juce::StreamingSocket& connection)
{
    juce::MemoryBlock pending;
    juce::String headerBlock;

    if (! readHeaderBlock (connection, pending, headerBlock))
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

    while (pending.getSize() < contentLength && connection.waitUntilReady (true, ioTimeoutMs) == 1)
    {
        char buffer[4096];
        const auto numRead = connection.read (buffer, (int) sizeof (buffer), false);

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

    const auto message = head.toStdString() + body;
    size_t written = 0;

    while (written < message.size() && connection.waitUntilReady (false, ioTimeoutMs) == 1)
    {
        // MSG_NOSIGNAL: a client that gave up (a cancelled request) must not end the test run.
        const auto numWritten = (int) ::send (connection.getRawSocketHandle(), message.data() + written,
                                              message.size() - written, MSG_NOSIGNAL);

        if (numWritten <= 0)
            break;

        written += (size_t) numWritten;
    }

    connection.close();
}
} // namespace tessel::test
