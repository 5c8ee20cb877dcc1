#include "platform/ThreadChecks.h"

#include "platform/Logging.h"

#include <atomic>
#include <cstdlib>

namespace ThreadChecks
{
namespace
{
    std::atomic<bool> fatal { false };
}

void reportWrongThread (const char* function, bool& alreadyReported)
{
    // The flag is a best effort against repeated lines; a second thread racing on it logs twice at worst.
    if (! alreadyReported)
    {
        alreadyReported = true;
        Logging::logMessage ("{} was called off the message thread", function);
    }

    if (fatal.load())
    {
        std::fprintf (stderr, "%s was called off the message thread\n", function);
        std::abort();
    }

    jassertfalse;
}

void setFatal (bool shouldAbort) noexcept { fatal.store (shouldAbort); }
} // namespace ThreadChecks
