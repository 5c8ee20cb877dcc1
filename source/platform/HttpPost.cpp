#include "platform/HttpPost.h"

#include <cstring>

namespace
{
constexpr int waitSliceMs = 50;
} // namespace

bool HttpPost::isSupportedAddress (const juce::String& address)
{
    return address.startsWithIgnoreCase ("http://") && juce::URL (address).getDomain().isNotEmpty()
           && ! address.containsAnyOf (" \t\r\n");
}

HttpPost::HttpPost (const juce::String& address, const juce::String& contentType, const juce::String& body)
{
    const juce::URL url (address);
    host = url.getDomain();
    port = url.getPort() > 0 ? url.getPort() : 80;
    path = "/" + url.getSubPath (true);

    const auto utf8 = body.toUTF8();
    const auto bodyLength = utf8.sizeInBytes() - 1;

    juce::String head;
    head << "POST " << path << " HTTP/1.1\r\n"
         << "Host: " << host << (port != 80 ? ":" + juce::String (port) : juce::String()) << "\r\n"
         << "User-Agent: Tessel\r\n"
         << "Content-Type: " << contentType << "\r\n"
         << "Content-Length: " << (juce::int64) bodyLength << "\r\n"
         << "Connection: close\r\n\r\n";

    message.append (head.toRawUTF8(), head.getNumBytesAsUTF8());
    message.append (utf8.getAddress(), bodyLength);
}

bool HttpPost::waitFor (juce::StreamingSocket& socket, bool forReading, juce::uint32 deadline) const
{
    while (! cancelled)
    {
        const auto ready = socket.waitUntilReady (forReading, waitSliceMs);

        if (ready != 0)
            return ready > 0;

        if (juce::Time::getMillisecondCounter() >= deadline)
            return false;
    }

    return false;
}

bool HttpPost::writeAll (juce::StreamingSocket& socket, const juce::MemoryBlock& data, juce::uint32 deadline) const
{
    size_t written = 0;

    while (written < data.getSize())
    {
        if (! waitFor (socket, false, deadline))
            return false;

        const auto chunk = (int) juce::jmin ((size_t) 16384, data.getSize() - written);
        const auto numWritten = socket.write (static_cast<const char*> (data.getData()) + written, chunk);

        if (numWritten <= 0)
            return false;

        written += (size_t) numWritten;
    }

    return true;
}

int HttpPost::send (int timeoutMs)
{
    if (cancelled || host.isEmpty())
        return 0;

    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, timeoutMs);

    juce::StreamingSocket socket;

    if (! socket.connect (host, port, juce::jmax (1, timeoutMs)) || cancelled)
        return 0;

    if (! writeAll (socket, message, deadline))
        return 0;

    // The status line: "HTTP/1.x NNN reason".
    juce::MemoryBlock received;

    while (received.getSize() < 1024)
    {
        if (! waitFor (socket, true, deadline))
            return 0;

        char buffer[256];
        const auto numRead = socket.read (buffer, (int) sizeof (buffer), false);

        if (numRead <= 0)
            break;

        received.append (buffer, (size_t) numRead);

        if (std::memchr (received.getData(), '\n', received.getSize()) != nullptr)
            break;
    }

    // Only plain ASCII becomes a string: the framework's strings assume valid UTF-8.
    juce::String statusLine;

    for (size_t i = 0; i < received.getSize() && received[i] != '\n'; ++i)
    {
        const auto c = (unsigned char) received[i];

        if (c == 0 || c >= 0x80)
            return 0;

        statusLine += (juce::juce_wchar) c;
    }

    return parseStatusLine (statusLine);
}

int HttpPost::parseStatusLine (const juce::String& line)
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
