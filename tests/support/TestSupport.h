#pragma once

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <functional>

namespace tessel::test
{
/** Runs the message loop for the given time, so that timers, async updates and posted messages run. */
void pumpMessages (int milliseconds);

/** Runs the message loop until the predicate holds or the time-out passes; returns the predicate's last value. */
bool pumpUntil (const std::function<bool()>& predicate, int timeoutMilliseconds = 5000);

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
} // namespace tessel::test
