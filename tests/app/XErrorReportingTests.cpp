// X errors of the program's display connection go to the log, a bounded number of them, and none ends
// the program.

#include "app/XErrorReporting.h"

#include "LogCapture.h"
#include "XDisplay.h"

#include <gtest/gtest.h>

// Last: Xlib's macros (None, Bool, Status) would otherwise clash with the test framework's names.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

TEST (XErrorReporting, FailedRequestsAreLoggedUpToTheLimitAndTheProgramGoesOn)
{
    if (! app_test::hasDisplay())
        GTEST_SKIP() << "no X display";

    tessel::test::LogCapture log;
    auto* const previousHandler = XSetErrorHandler (nullptr);
    XSetErrorHandler (previousHandler);
    auto* const previousIoHandler = XSetIOErrorHandler (nullptr);
    XSetIOErrorHandler (previousIoHandler);

    XErrorReporting::install();
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    ASSERT_NE (display, nullptr);

    // A window that does not exist: the server answers BadWindow.
    constexpr ::Window noWindow = 0x1fffffff;
    XMapWindow (display, noWindow);
    XSync (display, False);

    const auto lines = [&log] (const juce::String& text)
    {
        juce::StringArray all;
        all.addLines (log.getText());
        int count = 0;
        for (const auto& line : all)
            count += line.contains (text) ? 1 : 0;
        return count;
    };

    EXPECT_TRUE (log.contains ("X error: BadWindow (invalid Window parameter) in request 8 (X_MapWindow), minor 0, "
                               "resource 0x1fffffff"))
        << log.getText();

    for (int i = 0; i < XErrorReporting::loggedErrorLimit + 10; ++i)
        XMapWindow (display, noWindow);

    XSync (display, False);
    EXPECT_EQ (lines ("X error:"), XErrorReporting::loggedErrorLimit);
    EXPECT_EQ (lines ("Further X errors are not logged"), 1);

    XSetErrorHandler (previousHandler);
    XSetIOErrorHandler (previousIoHandler);
}
