#include "TestSupport.h"

#include <cstdlib>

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

ScopedEnvironmentVariable::ScopedEnvironmentVariable (const char* nameToSet, const juce::String& value)
    : name (nameToSet)
    , hadValue (std::getenv (nameToSet) != nullptr)
    , previous (hadValue ? juce::String (std::getenv (nameToSet)) : juce::String())
{
    ::setenv (name, value.toRawUTF8(), 1);
}

ScopedEnvironmentVariable::~ScopedEnvironmentVariable()
{
    if (hadValue)
        ::setenv (name, previous.toRawUTF8(), 1);
    else
        ::unsetenv (name);
}
} // namespace tessel::test
