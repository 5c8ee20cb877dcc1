#include "app/StandaloneFilterApp.h"

#include <gtest/gtest.h>

#include <stdexcept>

TEST (StandaloneFilterApp, UnhandledExceptionLineNamesTheExceptionFileAndLine)
{
    const std::runtime_error failure ("bank file vanished");

    EXPECT_EQ (StandaloneFilterApp::describeUnhandledException (&failure, "Banks.cpp", 42),
               "Unhandled exception: bank file vanished, file: Banks.cpp, line: 42");
    EXPECT_EQ (StandaloneFilterApp::describeUnhandledException (nullptr, "Main.cpp", 7),
               "Unhandled exception: (), file: Main.cpp, line: 7");
}
