#pragma once

#include <juce_core/juce_core.h>

/** The per-user folders of the XDG base directory layout, which stand in on Linux for the
    application-support, logs and library folders of other systems.

    Each reads its environment variable ($XDG_CONFIG_HOME, $XDG_STATE_HOME, $XDG_DATA_HOME) when it is
    set to an absolute path, and otherwise the documented default below the home folder.
*/
namespace XdgFolders
{
/** The subfolder that the application's settings, logs and data live in. */
inline constexpr auto vendorFolderName = "Corvel Instruments";

juce::File getConfigHome(); // ~/.config
juce::File getStateHome();  // ~/.local/state
juce::File getDataHome();   // ~/.local/share
} // namespace XdgFolders
