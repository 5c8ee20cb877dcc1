#include "TestSupport.h"

#include <cstdlib>
#include <poll.h>
#include <unistd.h>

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

juce::String readDisplayNumber (int descriptor, int timeoutMs)
{
    juce::String number;
    pollfd readable { descriptor, POLLIN, 0 };

    while (poll (&readable, 1, timeoutMs) > 0)
    {
        char c = 0;

        if (read (descriptor, &c, 1) != 1 || c == '\n')
            break;

        number += juce::String::charToString (c);
    }

    close (descriptor);
    return number.containsOnly ("0123456789") ? number : juce::String();
}
} // namespace tessel::test
