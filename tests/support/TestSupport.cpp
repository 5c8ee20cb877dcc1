#include "TestSupport.h"

namespace tessel::test
{
juce::File outputFolder()
{
    const auto fromEnvironment = juce::SystemStats::getEnvironmentVariable ("TESSEL_TEST_OUTPUT", {});
    auto folder = fromEnvironment.isNotEmpty() ? juce::File (fromEnvironment)
                                               : juce::File::getCurrentWorkingDirectory().getChildFile ("test-output");
    folder.createDirectory();
    return folder;
}

TemporaryFolder::TemporaryFolder()
    : folder (juce::File::createTempFile ("tessel-test"))
{
    folder.createDirectory();
}

TemporaryFolder::~TemporaryFolder()
{
    folder.deleteRecursively();
}
} // namespace tessel::test
