#include "platform/ThreadChecks.h"

#include "MachineIsolation.h"
#include "TestDisplay.h"
#include "WindowManagerAtoms.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

int main (int argc, char** argv)
{
    // First of all, before anything reads the environment: the display the test runs on, then no
    // device, plug-in, bus or file of the machine's but those the tests set up themselves.
    const tessel::test::TestDisplay testDisplay;
    const tessel::test::MachineIsolation isolation;
    const tessel::test::WindowManagerAtoms atoms;
    ThreadChecks::setFatal (true); // a machine or tree listener reached off the message thread fails its test
    ::testing::InitGoogleTest (&argc, argv);

    juce::ScopedJuceInitialiser_GUI juceInit;
    const auto result = RUN_ALL_TESTS();
    juce::DeletedAtShutdown::deleteAll();
    return result;
}
