#pragma once

namespace tessel::test
{
/** Puts a test that needs an X display of its own (it moves the pointer, types keys or depends on
    which window has the focus) on that display. tools/ctest-x.sh starts the displays and ctest hands
    one to each such test as a resource (CTEST_RESOURCE_GROUP_0_XDISPLAY, id "x<number>"): DISPLAY is
    set to it for the test and every program it starts. Run without that (plain ctest), such tests
    share the one display, so they take turns: each holds a lock file named after the display for as
    long as it runs. Tests that do not ask for a display of their own (TESSEL_TEST_OWN_DISPLAY unset)
    are left as they are. Made first in the test programs' main, before anything opens the display. */
class TestDisplay
{
public:
    TestDisplay();
    ~TestDisplay();

    TestDisplay (const TestDisplay&) = delete;
    TestDisplay& operator= (const TestDisplay&) = delete;

private:
    int lockDescriptor = -1;
};
} // namespace tessel::test
