#include "views/main/Browser.h"

#include "platform/Logging.h"

#include <thread>

#include <unistd.h>

namespace Browser
{
namespace
{
/** The program of that name in a folder of the PATH, or a file that does not exist. */
juce::File findOnPath (const juce::String& name)
{
    const auto path = juce::SystemStats::getEnvironmentVariable ("PATH", {});

    for (const auto& folder : juce::StringArray::fromTokens (path, ":", {}))
    {
        if (folder.isEmpty())
            continue;

        const auto program = juce::File::getCurrentWorkingDirectory().getChildFile (folder).getChildFile (name);

        if (program.existsAsFile() && ::access (program.getFullPathName().toRawUTF8(), X_OK) == 0)
            return program;
    }

    return {};
}

/** Says in the log, and to the user through the presenter when there is one, that no browser opened
    the address. Message thread. */
void tellNoBrowser (const juce::String& address, const juce::String& why, const PresenterSource& tellUser)
{
    Logging::logMessage ("No web browser opened {} ({})", address, why);

    if (auto* presenter = tellUser != nullptr ? tellUser() : nullptr)
        presenter->showWarning ("No Web Browser",
                                "Tessel could not open a web browser. To see the page, open this address in a "
                                "browser:\n\n"
                                    + address);
}

void openWithXdgOpen (const juce::URL& url, PresenterSource tellUser)
{
    const auto address = url.toString (true);
    const auto program = findOnPath ("xdg-open");

    if (! program.existsAsFile())
    {
        tellNoBrowser (address, "xdg-open is not installed", tellUser);
        return;
    }

    // The child is waited for on a thread of its own, so that it never lingers as a zombie and the
    // message thread never waits. xdg-open ends at once when it finds no browser; one that it starts
    // may keep it waiting until the browser closes, which is no failure. The thread touches nothing but
    // its own child process; what it found is told on the message thread.
    std::thread ([address, program, tellUser = std::move (tellUser)]() mutable
                 {
                     juce::ChildProcess child;
                     juce::String why;

                     if (! child.start (juce::StringArray { program.getFullPathName(), address }, 0))
                         why = "xdg-open could not be started";
                     else if (child.waitForProcessToFinish (60000) && child.getExitCode() != 0)
                         why = "xdg-open ended with exit status " + juce::String (child.getExitCode());

                     if (why.isNotEmpty())
                         juce::MessageManager::callAsync ([address, why, tell = std::move (tellUser)]
                                                          { tellNoBrowser (address, why, tell); });
                 })
        .detach();
}

Opener& currentOpener()
{
    static Opener opener;
    return opener;
}
} // namespace

void open (const juce::URL& url, PresenterSource tellUser)
{
    if (auto& opener = currentOpener(); opener != nullptr)
        opener (url);
    else
        openWithXdgOpen (url, std::move (tellUser));
}

Opener setOpener (Opener opener)
{
    auto previous = std::move (currentOpener());
    currentOpener() = std::move (opener);
    return previous;
}
} // namespace Browser
