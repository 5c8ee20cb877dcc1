#include "platform/JackServerWatch.h"

#include "platform/Logging.h"

#include <limits>
#include <set>
#include <utility>

#include <unistd.h>

namespace
{
using TableCharacters = juce::String::CharPointerType;

/** The column that starts at `p` after the spaces before it, up to the next space or the end; `p`
    ends after it. */
juce::String nextTableColumn (TableCharacters& p)
{
    while (*p == ' ')
        ++p;

    const auto start = p;

    while (! p.isEmpty() && *p != ' ')
        ++p;

    return { start, p };
}

/** A number of 1 to maxDigits digits in base 10 or 16, and nothing else; nothing beyond 64 bits. */
std::optional<std::uint64_t> readTableNumber (const juce::String& digits, int base, int maxDigits)
{
    if (digits.isEmpty() || digits.length() > maxDigits)
        return std::nullopt;

    std::uint64_t value = 0;

    for (const auto c : digits)
    {
        const auto digit =
            base == 16 ? juce::CharacterFunctions::getHexDigitValue (c) : (c >= '0' && c <= '9' ? (int) (c - '0') : -1);

        if (digit < 0
            || value > (std::numeric_limits<std::uint64_t>::max() - (std::uint64_t) digit) / (std::uint64_t) base)
            return std::nullopt;

        value = value * (std::uint64_t) base + (std::uint64_t) digit;
    }

    return value;
}

/** A line of the table as the log shows it: control characters (a socket's name may hold any byte but
    NUL) written as \xNN, and at most 200 characters of it. */
juce::String tableLineForLog (const juce::String& line)
{
    constexpr int shown = 200;
    juce::String text;

    for (const auto c : line.substring (0, shown))
        text += c < 0x20 || c == 0x7f ? "\\x" + juce::String::toHexString ((int) c).paddedLeft ('0', 2)
                                      : juce::String::charToString (c);

    return line.length() > shown ? text + "..." : text;
}
} // namespace

namespace JackServerWatch
{
juce::String serverName()
{
    const auto name = juce::SystemStats::getEnvironmentVariable ("JACK_DEFAULT_SERVER", {});
    return name.isNotEmpty() ? name : juce::String ("default");
}

juce::StringArray socketPaths (const juce::String& name)
{
    const auto base = "/dev/shm/jack_" + name + "_";
    return { base + juce::String ((int) ::getuid()) + "_0", base + "0" };
}

std::optional<SocketLine> readSocketLine (const juce::String& line)
{
    auto p = line.getCharPointer();

    // Num: the socket's kernel address (zeros where the kernel hides it) and a colon.
    const auto num = nextTableColumn (p);

    if (! num.endsWithChar (':') || ! readTableNumber (num.dropLastCharacters (1), 16, 16).has_value())
        return std::nullopt;

    // RefCount, Protocol, Flags, Type and St, in hexadecimal.
    std::optional<std::uint64_t> columns[5];

    for (auto& column : columns)
        if (! (column = readTableNumber (nextTableColumn (p), 16, 16)).has_value())
            return std::nullopt;

    // Inode, in decimal. The kernel pads it on the left to five places, so the column before it may
    // end with several spaces.
    const auto inode = readTableNumber (nextTableColumn (p), 10, 20);

    if (! inode.has_value())
        return std::nullopt;

    // One space, then the name to the end of the line: it may hold spaces of its own.
    if (! p.isEmpty())
        ++p;

    return SocketLine { *columns[2], *inode, juce::String (p) };
}

std::optional<std::uint64_t> findListeningSocket (const juce::StringArray& paths, const juce::String& unixSocketTable,
                                                  std::vector<BadLine>* badLines)
{
    // "Num       RefCount Protocol Flags    Type St Inode Path", then a line per socket. The lines are
    // parted by '\n' alone: a socket's name may hold any other byte but NUL.
    std::optional<std::uint64_t> listening;
    auto rest = unixSocketTable.getCharPointer();

    for (int number = 1; ! rest.isEmpty(); ++number)
    {
        const auto start = rest;

        while (! rest.isEmpty() && *rest != '\n')
            ++rest;

        const juce::String line (start, rest);

        if (! rest.isEmpty())
            ++rest;

        if (number == 1)
        {
            if (! line.startsWith ("Num"))
                return std::nullopt;

            listening = 0;
            continue;
        }

        // A line that is not a socket's tells nothing; the lines after it are read all the same.
        const auto socket = readSocketLine (line);

        if (! socket.has_value())
        {
            if (badLines != nullptr)
                badLines->push_back ({ number, line });

            continue;
        }

        if (listening == 0u && socket->listens() && paths.contains (socket->path))
            listening = socket->inode;
    }

    return listening;
}

Watch::Watch (juce::File tableToRead)
    : table (std::move (tableToRead))
{
}

std::optional<std::uint64_t> Watch::listeningSocket()
{
    // The table's length reads as 0: it is read until its end.
    juce::FileInputStream stream (table);

    if (! stream.openedOk())
    {
        if (! std::exchange (unreadableBefore, true))
            Logging::logMessage ("{} cannot be read ({}): the JACK server's lists are looked at each time instead",
                                 table.getFullPathName(), stream.getStatus().getErrorMessage());

        return std::nullopt;
    }

    std::vector<BadLine> badLines;
    const auto listening =
        findListeningSocket (socketPaths (serverName()), stream.readEntireStreamAsString(), &badLines);

    if (! listening.has_value())
    {
        if (! std::exchange (unreadableBefore, true))
            Logging::logMessage ("{} does not start with the header of the kernel's table of unix sockets: the JACK "
                                 "server's lists are looked at each time instead",
                                 table.getFullPathName());

        badLinesBefore.clear();
        return std::nullopt;
    }

    unreadableBefore = false;
    std::set<juce::String> badLinesNow;

    for (const auto& line : badLines)
        if (badLinesNow.insert (line.text).second && badLinesBefore.count (line.text) == 0)
            Logging::logMessage ("Line {} of {} is not a socket's line of the kernel's table, and is left out in "
                                 "looking for the JACK server: \"{}\"",
                                 line.number, table.getFullPathName(), tableLineForLog (line.text));

    badLinesBefore = std::move (badLinesNow);
    return listening;
}
} // namespace JackServerWatch
