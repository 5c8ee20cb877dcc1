#include "app/QuitSignalWatcher.h"

#include <csignal>

namespace
{
volatile std::sig_atomic_t quitSignalReceived = 0;

extern "C" void handleQuitSignal (int) { quitSignalReceived = 1; }

void installHandler (int signalNumber, void (*handler) (int))
{
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset (&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction (signalNumber, &action, nullptr);
}
} // namespace

QuitSignalWatcher::QuitSignalWatcher (std::function<void()> onQuitRequested)
    : onQuit (std::move (onQuitRequested))
{
    quitSignalReceived = 0;
    installHandler (SIGTERM, handleQuitSignal);
    installHandler (SIGINT, handleQuitSignal);
    startTimer (100);
}

QuitSignalWatcher::~QuitSignalWatcher()
{
    stopTimer();
    installHandler (SIGTERM, SIG_DFL);
    installHandler (SIGINT, SIG_DFL);
}

void QuitSignalWatcher::timerCallback()
{
    if (quitSignalReceived == 0 || reported)
        return;

    reported = true;
    onQuit();
}
