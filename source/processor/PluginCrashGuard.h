#pragma once

#include <juce_core/juce_core.h>

#include <map>

/** Keeps a plug-in that crashed Tessel while it was being made from crashing every later start.

    Before a plug-in is made (its instance, its restored state, its editor and window), its identifier
    is written into a small file; once it is made, it is taken out again. A start that reads the file
    and finds an identifier still there knows that this plug-in crashed the run before: it is marked,
    and marked plug-ins are not made again until the user chooses that plug-in once more.

    The file holds one entry per line: "making <identifier>" while a plug-in is being made, "crashed
    <identifier>" for a plug-in that a start found there. It is rewritten whole, through a temporary
    file, at every change; a line it does not know is dropped with a log line. Message thread only. */
class PluginCrashGuard
{
public:
    /** Reads the file; what this start finds being made there is marked as crashed. */
    explicit PluginCrashGuard (juce::File file);

    /** A clean end: the plug-ins still being made (their creation was still pending) crashed nothing. */
    ~PluginCrashGuard();

    /** "PluginCreationGuard" in Tessel's folder of the XDG state home. */
    static juce::File getDefaultFile();

    /** True while the plug-in is marked: it crashed Tessel while it was being made and has not been
        chosen again since. */
    bool isMarked (const juce::String& identifier) const;

    /** True once, the first time it is asked, for a plug-in that crashed the run just before this one:
        the user is told about it once. */
    bool takeNewCrash (const juce::String& identifier);

    /** The user chose the plug-in again: it is no longer marked, and is made like any other. */
    void clearMark (const juce::String& identifier);

    /** Brackets the making of a plug-in together with its state and editor. Calls nest: the same
        plug-in may be made for several presets at once. */
    void beginCreation (const juce::String& identifier);
    void endCreation (const juce::String& identifier);

    //==============================================================================
    enum class Entry
    {
        making,
        crashed
    };

    /** The entries of a guard file's text; lines it does not know are left out and counted. */
    struct Parsed
    {
        std::map<juce::String, Entry> entries;
        int unknownLines = 0;
    };
    static Parsed parse (const juce::String& text);

    /** A guard file larger than this is not read (it was not written by this class). */
    static constexpr juce::int64 maximumFileSize = 64 * 1024;

private:
    void write() const;

    const juce::File file;
    std::map<juce::String, int> beingMade; // identifier -> creations under way
    std::map<juce::String, bool> crashed;  // identifier -> found by this start (still to be told)

    JUCE_DECLARE_NON_COPYABLE (PluginCrashGuard)
};
