// A stand-in for a sanitized test case, for the check that a sanitizer report fails the sanitized run.
//   faults MODE MARK_FILE
// Each mode but "pass" misbehaves on its first run only (while MARK_FILE does not exist yet), as a
// fault that depends on timing does, and behaves when run again:
//   use-after-free, overflow (undefined behaviour), leak: a sanitizer report;
//   child: a child process makes a report and the case itself passes (every run);
//   failure: a test's failure with no report; pass: passes.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
int useAfterFree()
{
    auto* values = new int[4] {};
    delete[] values;
    return values[1];
}

__attribute__ ((noinline)) void leak()
{
    void* volatile block = std::malloc (64);
    block = nullptr;
}
}

int main (int argc, char** argv)
{
    if (argc != 3)
        return 2;
    const char* mode = argv[1];
    const bool first = access (argv[2], F_OK) != 0;
    if (first)
        close (open (argv[2], O_CREAT | O_WRONLY, 0644));

    if (std::strcmp (mode, "child") == 0)
    {
        if (const auto child = fork(); child == 0)
            return useAfterFree();
        else
            waitpid (child, nullptr, 0);
        return 0;
    }
    if (! first || std::strcmp (mode, "pass") == 0)
        return 0;
    if (std::strcmp (mode, "use-after-free") == 0)
        return useAfterFree();
    if (std::strcmp (mode, "overflow") == 0)
    {
        volatile int big = INT_MAX;
        return big + argc;
    }
    if (std::strcmp (mode, "leak") == 0)
    {
        leak();
        return 0;
    }
    std::printf ("faults.cpp:1: Failure\nExpected: the first run to pass\n");
    return 1;
}
