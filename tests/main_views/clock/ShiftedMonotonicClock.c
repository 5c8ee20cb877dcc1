/* Preloaded into an X server of a test's own (LD_PRELOAD), this moves the server's monotonic clock
   on by TESSEL_TEST_MONOTONIC_SHIFT_MS milliseconds. The X server stamps its events with that clock's
   milliseconds in 32 bits, so a test can have the server's time go round from 2^32 - 1 to 0 a few
   seconds after the server starts, as a machine's does after 49.7 days. The wall clock is left alone. */

#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdlib.h>
#include <time.h>

typedef int (*ClockGetTime) (clockid_t, struct timespec*);

static long long shiftNanoseconds (void)
{
    static int read = 0;
    static long long shift = 0;

    if (! read)
    {
        const char* text = getenv ("TESSEL_TEST_MONOTONIC_SHIFT_MS");
        shift = text != NULL ? atoll (text) * 1000000LL : 0;
        read = 1;
    }

    return shift;
}

int clock_gettime (clockid_t clock, struct timespec* time)
{
    static ClockGetTime original = NULL;

    if (original == NULL)
        original = (ClockGetTime) dlsym (RTLD_NEXT, "clock_gettime");

    const int result = original (clock, time);

    if (result == 0 && (clock == CLOCK_MONOTONIC || clock == CLOCK_MONOTONIC_COARSE || clock == CLOCK_MONOTONIC_RAW))
    {
        const long long nanoseconds = (long long) time->tv_sec * 1000000000LL + time->tv_nsec + shiftNanoseconds();
        time->tv_sec = (time_t) (nanoseconds / 1000000000LL);
        time->tv_nsec = (long) (nanoseconds % 1000000000LL);
    }

    return result;
}
