#pragma once

#include <juce_core/juce_core.h>

namespace tessel::test
{
/** Sends the application's log lines to a temporary file for as long as it lives, so that a test
    can read what was logged. Install it before starting threads that log and let it go after they
    ended: the framework's current-logger pointer is not guarded against concurrent change. */
class LogCapture
{
public:
    LogCapture();
    ~LogCapture();

    /** Everything logged so far. */
    juce::String getText() const;

    bool contains (const juce::String& fragment) const { return getText().contains (fragment); }

private:
    juce::File file;
    std::unique_ptr<juce::FileLogger> logger;
    juce::Logger* previous = nullptr;

    JUCE_DECLARE_NON_COPYABLE (LogCapture)
};
} // namespace tessel::test
