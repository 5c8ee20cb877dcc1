// The kernel's table of unix sockets (/proc/net/unix) as the JACK server's watch reads it: any bytes
// give an answer or none and never crash; every line is either a socket's or told as bad, the lines
// after a bad one are read all the same, and a socket's line printed again as the kernel prints it
// (the inode padded to five places) reads as the same socket.

#include "FuzzCheck.h"
#include "platform/JackServerWatch.h"

#include <cstdint>
#include <vector>

using tessel::fuzz::check;

namespace
{
/** The table's lines, parted by '\n' alone, without the empty piece after a last '\n'. */
std::vector<juce::String> linesOf (const juce::String& table)
{
    std::vector<juce::String> lines;
    auto rest = table.getCharPointer();

    while (! rest.isEmpty())
    {
        const auto start = rest;

        while (! rest.isEmpty() && *rest != '\n')
            ++rest;

        lines.emplace_back (start, rest);

        if (! rest.isEmpty())
            ++rest;
    }

    return lines;
}

juce::String printedByTheKernel (const JackServerWatch::SocketLine& socket)
{
    const auto line =
        juce::String::formatted ("%016llx: %08X %08X %08llX %04X %02X %5llu", 0ull, 2, 0,
                                 (unsigned long long) socket.flags, 1, 1, (unsigned long long) socket.inode);
    return socket.path.isEmpty() ? line : line + " " + socket.path;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // As the watch reads the file: the stream's bytes as text.
    const auto table = juce::String::createStringFromData (data, (int) size);
    const juce::StringArray paths { "/dev/shm/jack_default_1000_0", "/dev/shm/jack_default_0" };

    std::vector<JackServerWatch::BadLine> bad;
    const auto listening = JackServerWatch::findListeningSocket (paths, table, &bad);
    const auto lines = linesOf (table);

    check (listening.has_value() == (! lines.empty() && lines.front().startsWith ("Num")));

    if (! listening.has_value())
        return 0;

    std::size_t nextBad = 0;
    bool found = *listening == 0;

    for (std::size_t i = 1; i < lines.size(); ++i)
    {
        const auto socket = JackServerWatch::readSocketLine (lines[i]);

        // Told as bad exactly when it is not a socket's line, with its number.
        if (! socket.has_value())
        {
            check (nextBad < bad.size() && bad[nextBad].number == (int) i + 1 && bad[nextBad].text == lines[i]);
            ++nextBad;
            continue;
        }

        const auto again = JackServerWatch::readSocketLine (printedByTheKernel (*socket));
        check (again.has_value() && *again == *socket);

        // None listens (0) only when no socket with an inode listens on the paths.
        if (socket->listens() && paths.contains (socket->path))
        {
            check (*listening != 0 || socket->inode == 0);
            found = found || socket->inode == *listening;
        }
    }

    check (nextBad == bad.size());
    check (found);
    return 0;
}
