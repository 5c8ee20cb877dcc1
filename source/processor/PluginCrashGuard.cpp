#include "processor/PluginCrashGuard.h"

#include "platform/XdgFolders.h"
#include "platform/Logging.h"

namespace
{
constexpr auto makingWord = "making";
constexpr auto crashedWord = "crashed";

/** The identifier as one line of the file: a plug-in's name may hold line breaks. */
juce::String key (const juce::String& identifier) { return identifier.replaceCharacters ("\r\n", "  ").trim(); }
} // namespace

PluginCrashGuard::PluginCrashGuard (juce::File guardFile)
    : file (std::move (guardFile))
{
    if (! file.existsAsFile())
        return;

    if (file.getSize() > maximumFileSize)
    {
        Logging::logMessage ("Plug-in crash guard: {} is {} bytes long, more than this file ever holds; it is ignored",
                             file.getFullPathName(), file.getSize());
        write();
        return;
    }

    const auto parsed = parse (file.loadFileAsString());

    if (parsed.unknownLines > 0)
        Logging::logMessage ("Plug-in crash guard: {} lines of {} were not understood and are dropped",
                             parsed.unknownLines, file.getFullPathName());

    for (const auto& [identifier, entry] : parsed.entries)
    {
        const auto isNew = entry == Entry::making;
        crashed[identifier] = isNew;

        if (isNew)
            Logging::logMessage ("Plug-in crash guard: Tessel crashed while it was making the plug-in {}; "
                                 "it is not made again until it is chosen again",
                                 identifier);
    }

    write();
}

PluginCrashGuard::~PluginCrashGuard()
{
    if (! beingMade.empty())
    {
        beingMade.clear();
        write();
    }
}

juce::File PluginCrashGuard::getDefaultFile()
{
    return XdgFolders::getStateHome().getChildFile (XdgFolders::vendorFolderName).getChildFile ("PluginCreationGuard");
}

bool PluginCrashGuard::isMarked (const juce::String& identifier) const { return crashed.count (key (identifier)) > 0; }

bool PluginCrashGuard::takeNewCrash (const juce::String& identifier)
{
    const auto found = crashed.find (key (identifier));

    if (found == crashed.end() || ! found->second)
        return false;

    found->second = false;
    return true;
}

void PluginCrashGuard::clearMark (const juce::String& identifier)
{
    if (crashed.erase (key (identifier)) > 0)
    {
        Logging::logMessage ("Plug-in crash guard: {} was chosen again and is made again", identifier);
        write();
    }
}

void PluginCrashGuard::beginCreation (const juce::String& identifier)
{
    if (beingMade[key (identifier)]++ == 0)
        write();
}

void PluginCrashGuard::endCreation (const juce::String& identifier)
{
    const auto found = beingMade.find (key (identifier));

    if (found == beingMade.end())
        return;

    if (--found->second <= 0)
    {
        beingMade.erase (found);
        write();
    }
}

PluginCrashGuard::Parsed PluginCrashGuard::parse (const juce::String& text)
{
    Parsed parsed;
    juce::StringArray lines;
    lines.addLines (text);

    for (const auto& line : lines)
    {
        if (line.trim().isEmpty())
            continue;

        const auto word = line.upToFirstOccurrenceOf (" ", false, false);
        const auto identifier = line.fromFirstOccurrenceOf (" ", false, false).trim();

        if (identifier.isEmpty() || (word != makingWord && word != crashedWord))
        {
            ++parsed.unknownLines;
            continue;
        }

        // A plug-in being made when the file was last written is the one that crashed; it wins over an
        // older mark of the same plug-in.
        auto& entry = parsed.entries.try_emplace (identifier, Entry::crashed).first->second;

        if (word == makingWord)
            entry = Entry::making;
    }

    return parsed;
}

void PluginCrashGuard::write() const
{
    juce::String text;

    for (const auto& [identifier, unused] : crashed)
        if (beingMade.count (identifier) == 0)
            text << crashedWord << " " << identifier << "\n";

    for (const auto& [identifier, unused] : beingMade)
        text << makingWord << " " << identifier << "\n";

    // Written before the plug-in is made: the file must be on disk by the time a crash could come.
    // (A plain write reaches the system before the process can crash; it survives the process.)
    if (text.isEmpty())
    {
        file.deleteFile();
        return;
    }

    if (! file.getParentDirectory().createDirectory() || ! file.replaceWithText (text, false, false, "\n"))
        Logging::logMessage ("Plug-in crash guard: {} could not be written", file.getFullPathName());
}
