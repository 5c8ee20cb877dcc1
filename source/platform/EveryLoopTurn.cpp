#include "platform/EveryLoopTurn.h"

#include "platform/ThreadChecks.h"

#include <juce_events/juce_events.h>

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

// The loop keeps its own copy of a registered callback for the turn under way, which can outlive
// this object when the function destroys it: the callback holds the shared part, which says
// whether calls are still wanted.
struct EveryLoopTurn::Turns
{
    std::function<void()> call;
    int descriptor = -1;
    bool running = false;
};

EveryLoopTurn::EveryLoopTurn (std::function<void()> call)
    : turns (std::make_shared<Turns>())
{
    turns->call = std::move (call);
    turns->descriptor = eventfd (0, EFD_CLOEXEC | EFD_NONBLOCK);
    jassert (turns->descriptor >= 0);
}

EveryLoopTurn::~EveryLoopTurn()
{
    stop();

    if (turns->descriptor >= 0)
        close (turns->descriptor);
}

void EveryLoopTurn::start()
{
    TESSEL_ASSERT_MESSAGE_THREAD;

    if (turns->running || turns->descriptor < 0)
        return;

    turns->running = true;

    // Readable from now until stop() reads the count back to zero.
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = write (turns->descriptor, &one, sizeof (one));

    juce::LinuxEventLoop::registerFdCallback (turns->descriptor,
                                              [shared = turns] (int)
                                              {
                                                  if (shared->running)
                                                      shared->call();
                                              });
}

void EveryLoopTurn::stop()
{
    if (! turns->running)
        return;

    turns->running = false;
    juce::LinuxEventLoop::unregisterFdCallback (turns->descriptor);

    std::uint64_t count = 0;
    [[maybe_unused]] const auto read = ::read (turns->descriptor, &count, sizeof (count));
}

bool EveryLoopTurn::isRunning() const noexcept { return turns->running; }
