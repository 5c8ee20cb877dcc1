#pragma once

#include <pthread.h>

namespace Zerra
{
/** A recursive mutex with priority inheritance, so that a low-priority holder is boosted while a
    time-critical thread waits for it. Meets the Lockable requirements (std::lock_guard works). */
class PriorityInheritanceMutex
{
public:
    PriorityInheritanceMutex() noexcept;
    ~PriorityInheritanceMutex();

    PriorityInheritanceMutex (const PriorityInheritanceMutex&) = delete;
    PriorityInheritanceMutex& operator= (const PriorityInheritanceMutex&) = delete;

    void lock() noexcept { pthread_mutex_lock (&mutex); }
    bool try_lock() noexcept { return pthread_mutex_trylock (&mutex) == 0; }
    void unlock() noexcept { pthread_mutex_unlock (&mutex); }

private:
    pthread_mutex_t mutex;
};
} // namespace Zerra
