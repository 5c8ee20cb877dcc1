// Feeds arbitrary bytes as the plug-in crash guard's file through what a start does with it: the guard
// reads it, marks every plug-in it names, and writes it back; what it writes holds one mark per line
// and reads back as the same plug-ins.

#include "processor/PluginCrashGuard.h"

#include "FuzzCheck.h"

#include <cstdint>

namespace
{
// One folder for the whole run, removed with its contents when the process ends.
struct FuzzFolder
{
    FuzzFolder() { folder.createDirectory(); }
    ~FuzzFolder() { folder.deleteRecursively(); }
    const juce::File folder = juce::File::createTempFile ("tessel-crash-guard-fuzz");
};

const juce::File& fuzzFolder()
{
    static const FuzzFolder folder;
    return folder.folder;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto file = fuzzFolder().getChildFile ("PluginCreationGuard");

    if (! file.replaceWithData (data, size))
        return 0;

    const auto readable = (juce::int64) size <= PluginCrashGuard::maximumFileSize;
    const auto parsed = PluginCrashGuard::parse (file.loadFileAsString());

    {
        PluginCrashGuard guard (file);

        for (const auto& [identifier, entry] : parsed.entries)
            tessel::fuzz::check (! readable || guard.isMarked (identifier));
    }

    const auto written = PluginCrashGuard::parse (file.loadFileAsString());
    tessel::fuzz::check (written.unknownLines == 0 && (readable || written.entries.empty()));

    if (readable)
    {
        tessel::fuzz::check (written.entries.size() == parsed.entries.size());

        for (const auto& [identifier, entry] : written.entries)
            tessel::fuzz::check (entry == PluginCrashGuard::Entry::crashed && parsed.entries.count (identifier) > 0);
    }

    return 0;
}
