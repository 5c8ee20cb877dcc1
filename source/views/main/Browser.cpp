#include "views/main/Browser.h"

#include "platform/Logging.h"

#include <thread>

namespace Browser
{
namespace
{
void openWithXdgOpen (const juce::URL& url)
{
    const auto address = url.toString (true);

    // The child is waited for on a thread of its own, so that it never lingers as a zombie and the
    // message thread never waits; the thread touches nothing but its own child process.
    std::thread ([address]
                 {
                     juce::ChildProcess child;

                     if (! child.start (juce::StringArray { "xdg-open", address }, 0))
                     {
                         Logging::logMessage ("Could not start xdg-open for {}", address);
                         return;
                     }

                     child.waitForProcessToFinish (60000);
                 })
        .detach();
}

Opener& currentOpener()
{
    static Opener opener;
    return opener;
}
} // namespace

void open (const juce::URL& url)
{
    if (auto& opener = currentOpener(); opener != nullptr)
        opener (url);
    else
        openWithXdgOpen (url);
}

Opener setOpener (Opener opener)
{
    auto previous = std::move (currentOpener());
    currentOpener() = std::move (opener);
    return previous;
}
} // namespace Browser
