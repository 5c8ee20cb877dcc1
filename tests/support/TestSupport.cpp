#include "TestSupport.h"

namespace tessel::test
{
void pumpMessages (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

bool pumpUntil (const std::function<bool()>& predicate, int timeoutMilliseconds)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMilliseconds;

    while (! predicate())
    {
        if (juce::Time::getMillisecondCounter() >= deadline)
            return predicate();

        pumpMessages (5);
    }

    return true;
}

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
