#include "TestDisplay.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>

namespace tessel::test
{
namespace
{
const char* environment (const char* name)
{
    const auto* value = std::getenv (name);
    return value != nullptr && *value != 0 ? value : nullptr;
}

/** The display number ctest gave this test ("id:x101,slots:1" gives "101"), or an empty text. */
std::string allocatedDisplay()
{
    const auto* allocation = environment ("CTEST_RESOURCE_GROUP_0_XDISPLAY");

    if (allocation == nullptr)
        return {};

    const std::string text (allocation);
    const auto start = text.find ("id:x");

    if (start == std::string::npos)
        return {};

    const auto end = text.find (',', start);
    return text.substr (start + 4, end == std::string::npos ? std::string::npos : end - start - 4);
}
} // namespace

TestDisplay::TestDisplay()
{
    if (environment ("TESSEL_TEST_OWN_DISPLAY") == nullptr)
        return;

    if (const auto number = allocatedDisplay(); ! number.empty())
    {
        ::setenv ("DISPLAY", (":" + number).c_str(), 1);
        return;
    }

    // No display of its own: wait for the others that want one to be done with the shared display.
    const auto* display = environment ("DISPLAY");
    std::string name = display != nullptr ? display : "none";

    for (auto& c : name)
        if (c == '/' || c == ':')
            c = '_';

    const auto* temp = environment ("TMPDIR");
    const auto path = std::string (temp != nullptr ? temp : "/tmp") + "/tessel-test-display" + name + ".lock";
    lockDescriptor = ::open (path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);

    if (lockDescriptor < 0)
    {
        std::fprintf (stderr, "TestDisplay: cannot open %s (%s); running without waiting for others\n",
                      path.c_str(), std::strerror (errno));
        return;
    }

    while (::flock (lockDescriptor, LOCK_EX) != 0 && errno == EINTR)
    {
    }
}

TestDisplay::~TestDisplay()
{
    if (lockDescriptor >= 0)
        ::close (lockDescriptor);
}
} // namespace tessel::test
