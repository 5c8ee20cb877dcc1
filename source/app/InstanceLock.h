#pragma once

#include <juce_core/juce_core.h>

/** The program's one-instance rule: one Tessel runs for one settings file.

    The lock is a file beside the settings file ("Tessel.lock" in the same folder), locked for as long
    as this object lives. A second start with the same settings finds it locked and ends; another user,
    or a start under other XDG folders (another HOME), has a settings file of its own and runs beside
    it. The lock belongs to the open file, so a Tessel that crashed leaves nothing behind that keeps
    the next start out, and a process started from this one (exec) does not inherit it.
*/
class InstanceLock
{
public:
    /** Locks the file, making it and its folder when they do not exist. */
    explicit InstanceLock (const juce::File& lockFile);
    ~InstanceLock();

    /** The lock file that goes with a settings file. */
    static juce::File besideSettingsFile (const juce::File& settingsFile);

    /** True when another process holds the lock: this start must end. A lock that could not be taken
        for another reason (a folder that cannot be written, a file system without locks) does not
        keep the program from running; getProblem says why. */
    bool isHeldByAnotherProcess() const noexcept { return heldByAnother; }

    /** Empty when this process holds the lock or another one does; otherwise why no lock was taken. */
    const juce::String& getProblem() const noexcept { return problem; }

    const juce::File& getFile() const noexcept { return file; }

private:
    juce::File file;
    int descriptor = -1;
    bool heldByAnother = false;
    juce::String problem;

    JUCE_DECLARE_NON_COPYABLE (InstanceLock)
};
