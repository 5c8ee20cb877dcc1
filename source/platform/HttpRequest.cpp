#include "platform/HttpRequest.h"

#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
constexpr int waitSliceMs = 50;
constexpr size_t maximumHeaderBytes = 64 * 1024;

/** Closes the socket when it goes out of scope. */
struct SocketCloser
{
    int handle;
    ~SocketCloser()
    {
        if (handle >= 0)
            ::close (handle);
    }
};

/** The bytes as text when they are plain printable ASCII (tabs allowed), else nothing: the
    framework's strings assume valid UTF-8, so foreign bytes never become one unchecked. */
std::optional<juce::String> asciiText (const char* data, size_t size)
{
    juce::String text;
    text.preallocateBytes (size + 1);

    for (size_t i = 0; i < size; ++i)
    {
        const auto c = (unsigned char) data[i];

        if (c >= 0x80 || (c < 0x20 && c != '\t' && c != '\r' && c != '\n'))
            return {};

        text += (juce::juce_wchar) c;
    }

    return text;
}

juce::String headerValue (const juce::StringArray& lines, const char* name)
{
    for (const auto& line : lines)
        if (line.upToFirstOccurrenceOf (":", false, false).trim().equalsIgnoreCase (name))
            return line.fromFirstOccurrenceOf (":", false, false).trim();

    return {};
}
} // namespace

std::unique_ptr<HttpRequest> HttpRequest::post (const juce::String& address, const juce::String& contentType,
                                                const juce::String& body)
{
    return std::unique_ptr<HttpRequest> (new HttpRequest ("POST", address, contentType, body));
}

std::unique_ptr<HttpRequest> HttpRequest::get (const juce::String& address)
{
    return std::unique_ptr<HttpRequest> (new HttpRequest ("GET", address, {}, {}));
}

bool HttpRequest::isSupportedAddress (const juce::String& address)
{
    return address.startsWithIgnoreCase ("http://") && juce::URL (address).getDomain().isNotEmpty()
           && ! address.containsAnyOf (" \t\r\n");
}

HttpRequest::HttpRequest (const juce::String& method, const juce::String& address, const juce::String& contentType,
                          const juce::String& body)
    : isGet (method == "GET")
{
    const juce::URL url (address);
    host = url.getDomain();
    port = url.getPort() > 0 ? url.getPort() : 80;

    const auto utf8 = body.toUTF8();
    const auto bodyLength = utf8.sizeInBytes() - 1;

    juce::String head;
    head << method << " /" << url.getSubPath (true) << " HTTP/1.1\r\n"
         << "Host: " << host << (port != 80 ? ":" + juce::String (port) : juce::String()) << "\r\n"
         << "User-Agent: Tessel\r\n";

    if (! isGet)
        head << "Content-Type: " << contentType << "\r\n"
             << "Content-Length: " << (juce::int64) bodyLength << "\r\n";

    head << "Connection: close\r\n\r\n";

    message.append (head.toRawUTF8(), head.getNumBytesAsUTF8());
    message.append (utf8.getAddress(), bodyLength);
}

bool HttpRequest::waitFor (int socket, short events, juce::uint32 deadline) const
{
    while (! cancelled)
    {
        pollfd descriptor { socket, events, 0 };
        const auto result = ::poll (&descriptor, 1, waitSliceMs);

        if (result > 0)
            return true;

        if (result < 0 && errno != EINTR)
            return false;

        if (juce::Time::getMillisecondCounter() >= deadline)
            return false;
    }

    return false;
}

int HttpRequest::connectSocket (juce::uint32 deadline) const
{
    addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;

    addrinfo* addresses = nullptr;

    if (::getaddrinfo (host.toRawUTF8(), juce::String (port).toRawUTF8(), &hints, &addresses) != 0)
        return -1;

    int connected = -1;

    for (auto* a = addresses; a != nullptr && connected < 0 && ! cancelled; a = a->ai_next)
    {
        const auto handle = ::socket (a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);

        if (handle < 0)
            continue;

        if (::connect (handle, a->ai_addr, a->ai_addrlen) == 0
            || (errno == EINPROGRESS && waitFor (handle, POLLOUT, deadline)))
        {
            int error = 0;
            socklen_t length = sizeof (error);

            if (::getsockopt (handle, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0)
            {
                connected = handle;
                continue;
            }
        }

        ::close (handle);
    }

    ::freeaddrinfo (addresses);
    return connected;
}

bool HttpRequest::readAll (int socket, juce::MemoryBlock& received, size_t limit, juce::uint32 deadline,
                           bool& overLimit) const
{
    char buffer[8192];

    for (;;)
    {
        if (! waitFor (socket, POLLIN, deadline))
            return false;

        const auto numRead = ::recv (socket, buffer, sizeof (buffer), 0);

        if (numRead == 0)
            return true; // the server closed the connection: the answer is complete

        if (numRead < 0)
        {
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)
                continue;

            return false;
        }

        received.append (buffer, (size_t) numRead);

        if (received.getSize() > limit)
        {
            overLimit = true;
            return true;
        }

        if (! isGet && std::memchr (received.getData(), '\n', received.getSize()) != nullptr)
            return true; // a POST needs the status line only
    }
}

HttpRequest::Response HttpRequest::send (int timeoutMs, size_t maximumBodyBytes)
{
    Response response;

    if (cancelled || host.isEmpty())
        return response;

    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, timeoutMs);
    const SocketCloser socket { connectSocket (deadline) };

    if (socket.handle < 0 || cancelled)
        return response;

    for (size_t written = 0; written < message.getSize();)
    {
        if (! waitFor (socket.handle, POLLOUT, deadline))
            return response;

        const auto numWritten = ::send (socket.handle, static_cast<const char*> (message.getData()) + written,
                                        message.getSize() - written, MSG_NOSIGNAL);

        if (numWritten < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
            continue;

        if (numWritten <= 0)
            return response;

        written += (size_t) numWritten;
    }

    juce::MemoryBlock received;
    bool overLimit = false;

    if (! readAll (socket.handle, received, maximumHeaderBytes + maximumBodyBytes, deadline, overLimit))
        return response;

    const auto* bytes = static_cast<const char*> (received.getData());
    const auto* firstLineEnd = static_cast<const char*> (std::memchr (bytes, '\n', received.getSize()));

    if (firstLineEnd == nullptr)
        return response;

    if (const auto statusLine = asciiText (bytes, (size_t) (firstLineEnd - bytes)))
        response.status = parseStatusLine (*statusLine);

    if (! isGet || response.status == 0)
        return response;

    // The headers end at the first blank line; the body follows.
    size_t headerEnd = 0;

    for (size_t i = 0; i + 3 < received.getSize() && headerEnd == 0; ++i)
        if (std::memcmp (bytes + i, "\r\n\r\n", 4) == 0)
            headerEnd = i + 4;

    const auto headers = headerEnd > 0 ? asciiText (bytes, headerEnd) : std::nullopt;

    if (! headers.has_value())
    {
        response.status = 0;
        return response;
    }

    if (overLimit)
    {
        response.bodyTooLarge = true;
        return response;
    }

    const auto headerLines = juce::StringArray::fromLines (*headers);
    juce::MemoryBlock body (bytes + headerEnd, received.getSize() - headerEnd);

    if (headerValue (headerLines, "Transfer-Encoding").containsIgnoreCase ("chunked"))
    {
        juce::MemoryBlock decoded;

        if (! decodeChunked (body, decoded))
        {
            response.status = 0; // broken or cut short
            return response;
        }

        body = std::move (decoded);
    }
    else if (const auto length = headerValue (headerLines, "Content-Length"); length.isNotEmpty())
    {
        if (length.length() > 15 || ! length.containsOnly ("0123456789") || (size_t) length.getLargeIntValue() > body.getSize())
        {
            response.status = 0; // cut short
            return response;
        }

        body.setSize ((size_t) length.getLargeIntValue());
    }

    if (body.getSize() > maximumBodyBytes)
        response.bodyTooLarge = true;
    else
        response.body = std::move (body);

    return response;
}

int HttpRequest::parseStatusLine (const juce::String& line)
{
    const auto statusLine = line.trim();

    if (! statusLine.startsWith ("HTTP/1.") || statusLine.substring (8, 9) != " ")
        return 0;

    const auto code = statusLine.substring (9, 12);

    if (code.length() != 3 || ! code.containsOnly ("0123456789") || statusLine.substring (12, 13).trim().isNotEmpty())
        return 0;

    const auto status = code.getIntValue();
    return status >= 100 && status <= 599 ? status : 0;
}

bool HttpRequest::decodeChunked (const juce::MemoryBlock& coded, juce::MemoryBlock& decoded)
{
    const auto* bytes = static_cast<const char*> (coded.getData());
    const auto size = coded.getSize();
    size_t position = 0;

    for (;;)
    {
        // "<hex size>[;extensions]\r\n"
        const auto* lineEnd = static_cast<const char*> (std::memchr (bytes + position, '\n', size - position));

        if (lineEnd == nullptr)
            return false;

        size_t chunkSize = 0;
        int digits = 0;

        for (auto* p = bytes + position; p < lineEnd && juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) *p) >= 0; ++p)
        {
            if (++digits > 8)
                return false;

            chunkSize = chunkSize * 16 + (size_t) juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) *p);
        }

        if (digits == 0)
            return false;

        position = (size_t) (lineEnd - bytes) + 1;

        if (chunkSize == 0)
            return true; // trailers, if any, are of no interest

        if (chunkSize > size - position)
            return false;

        decoded.append (bytes + position, chunkSize);
        position += chunkSize;

        // The CR LF after the chunk's data.
        if (position < size && bytes[position] == '\r')
            ++position;

        if (position >= size || bytes[position] != '\n')
            return false;

        ++position;
    }
}
