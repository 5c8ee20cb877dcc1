#include "platform/BrokenPipe.h"

#include <csignal>
#include <pthread.h>

namespace BrokenPipe
{
void blockOnThisThread()
{
    sigset_t set;
    sigemptyset (&set);
    sigaddset (&set, SIGPIPE);
    pthread_sigmask (SIG_BLOCK, &set, nullptr);
}
} // namespace BrokenPipe
