#include "platform/XdgFolders.h"

namespace XdgFolders
{
namespace
{
juce::File fromEnvironment (const char* variable, const char* defaultBelowHome)
{
    const auto value = juce::SystemStats::getEnvironmentVariable (variable, {});

    // XDG base directories ignore relative paths.
    if (juce::File::isAbsolutePath (value))
        return juce::File (value);

    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (defaultBelowHome);
}
} // namespace

juce::File getConfigHome() { return fromEnvironment ("XDG_CONFIG_HOME", ".config"); }
juce::File getStateHome() { return fromEnvironment ("XDG_STATE_HOME", ".local/state"); }
juce::File getDataHome() { return fromEnvironment ("XDG_DATA_HOME", ".local/share"); }
} // namespace XdgFolders
