#include "platform/JackServerWatch.h"

#include <unistd.h>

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

std::optional<std::uint64_t> findListeningSocket (const juce::StringArray& paths, const juce::String& unixSocketTable)
{
    // "Num RefCount Protocol Flags Type St Inode Path": Flags 00010000 marks a socket that listens.
    const auto lines = juce::StringArray::fromLines (unixSocketTable);

    if (! lines[0].startsWith ("Num"))
        return std::nullopt;

    for (int i = 1; i < lines.size(); ++i)
    {
        const auto fields = juce::StringArray::fromTokens (lines[i], " ", {});

        if (fields.size() < 8 || fields[3] != "00010000")
            continue;

        if (paths.contains (fields.joinIntoString (" ", 7)))
            return (std::uint64_t) fields[6].getLargeIntValue();
    }

    return std::uint64_t { 0 };
}

std::optional<std::uint64_t> listeningSocket()
{
    // The table's length reads as 0: it is read until its end.
    juce::FileInputStream table (juce::File ("/proc/net/unix"));

    if (! table.openedOk())
        return std::nullopt;

    return findListeningSocket (socketPaths (serverName()), table.readEntireStreamAsString());
}
} // namespace JackServerWatch
