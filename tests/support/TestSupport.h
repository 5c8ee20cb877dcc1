#pragma once

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include "MessagePump.h"

#include <functional>

namespace tessel::test
{
/** The folder where tests write files a reviewer may look at (PNG snapshots, rendered audio). */
juce::File outputFolder();

/** A fresh folder below the system's temporary folder, deleted with its contents when this goes. */
class TemporaryFolder
{
public:
    TemporaryFolder();
    ~TemporaryFolder();

    const juce::File& get() const noexcept { return folder; }
    juce::File getChildFile (const juce::String& name) const { return folder.getChildFile (name); }

private:
    juce::File folder;

    JUCE_DECLARE_NON_COPYABLE (TemporaryFolder)
};

/** Sets an environment variable for as long as it lives, then gives it back the value it had (or
    removes it when it had none). */
class ScopedEnvironmentVariable
{
public:
    ScopedEnvironmentVariable (const char* name, const juce::String& value);
    ~ScopedEnvironmentVariable();

private:
    const char* name;
    bool hadValue;
    juce::String previous;

    JUCE_DECLARE_NON_COPYABLE (ScopedEnvironmentVariable)
};

/** The display number an X server started with `-displayfd` writes to the descriptor once it accepts
    clients (waiting at most the given time for each character), or an empty text when none came.
    Closes the descriptor. */
juce::String readDisplayNumber (int descriptor, int timeoutMs = 20000);
} // namespace tessel::test
