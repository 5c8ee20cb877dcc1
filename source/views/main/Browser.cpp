#include "views/main/Browser.h"

#include "platform/Logging.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <variant>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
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

/** The xdg-open processes started and not yet ended. Each is looked at on the message thread, without
    waiting, until it ends: at once when it finds no browser, or when the browser it started in the
    foreground is closed, however long that is. It is reaped then, and an error it ended with is told.
    Nothing but the process id, the address and the source of the presenter is kept; at shutdown the
    ones still running are left to end after Tessel, reaped by the system. */
class Launches final : private juce::Timer, private juce::DeletedAtShutdown
{
public:
    ~Launches() override { clearSingletonInstance(); }

    void add (pid_t pid, juce::String address, PresenterSource tellUser)
    {
        running.push_back ({ pid, std::move (address), std::move (tellUser) });

        if (! isTimerRunning())
            startTimer (lookIntervalMs);
    }

    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (Launches)

private:
    struct Launch
    {
        pid_t pid;
        juce::String address;
        PresenterSource tellUser;
    };

    static constexpr int lookIntervalMs = 100;

    void timerCallback() override
    {
        // What has ended leaves the list before anyone is told: telling may run the message loop.
        std::vector<std::pair<Launch, juce::String>> ended;

        for (auto it = running.begin(); it != running.end();)
        {
            int status = 0;
            const auto result = ::waitpid (it->pid, &status, WNOHANG);

            if (result == 0 || (result < 0 && errno == EINTR))
            {
                ++it;
                continue;
            }

            juce::String why;

            if (result < 0)
                Logging::logMessage ("xdg-open (process {}) could not be followed: {}", it->pid, std::strerror (errno));
            else if (WIFEXITED (status) && WEXITSTATUS (status) != 0)
                why = "xdg-open ended with exit status " + juce::String (WEXITSTATUS (status));
            else if (WIFSIGNALED (status))
                Logging::logMessage ("xdg-open for {} ended by signal {}", it->address, WTERMSIG (status));

            ended.emplace_back (std::move (*it), why);
            it = running.erase (it);
        }

        if (running.empty())
            stopTimer();

        for (const auto& [launch, why] : ended)
            if (why.isNotEmpty())
                tellNoBrowser (launch.address, why, launch.tellUser);
    }

    std::vector<Launch> running;
};

JUCE_IMPLEMENT_SINGLETON (Launches)

/** Starts the program with the address as its one argument, its output and errors thrown away, none
    of Tessel's files open in it and the signals as a program started anew has them (the browser it
    starts inherits all that). The process id, or an error. */
std::variant<pid_t, juce::String> spawn (const juce::File& program, const juce::String& address)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2 (&actions, STDOUT_FILENO, STDERR_FILENO);
    posix_spawn_file_actions_addclosefrom_np (&actions, STDERR_FILENO + 1);

    posix_spawnattr_t attributes;
    posix_spawnattr_init (&attributes);
    sigset_t signals;
    sigemptyset (&signals);
    posix_spawnattr_setsigmask (&attributes, &signals);
    sigaddset (&signals, SIGPIPE);
    posix_spawnattr_setsigdefault (&attributes, &signals);
    posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    const auto path = program.getFullPathName();
    char* const arguments[] { const_cast<char*> (path.toRawUTF8()), const_cast<char*> (address.toRawUTF8()), nullptr };
    pid_t pid = 0;
    const auto error = ::posix_spawn (&pid, path.toRawUTF8(), &actions, &attributes, arguments, environ);
    posix_spawnattr_destroy (&attributes);
    posix_spawn_file_actions_destroy (&actions);

    if (error != 0)
        return "xdg-open could not be started: " + juce::String (std::strerror (error));

    return pid;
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

    // The message thread never waits for the child: it is followed until it ends (Launches).
    const auto started = spawn (program, address);

    if (const auto* why = std::get_if<juce::String> (&started))
        tellNoBrowser (address, *why, tellUser);
    else
        Launches::getInstance()->add (std::get<pid_t> (started), address, std::move (tellUser));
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
