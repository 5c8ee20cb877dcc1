#include "vocabulary/Constants.h"

#include "platform/EmbeddedResources.h"
#include "platform/XdgFolders.h"

namespace
{
juce::String icon (const char* fileName) { return EmbeddedResources::find (fileName).asText(); }
} // namespace

const std::map<int, juce::StringRef> action_names {
    { 16, "Tilt" }, { 17, "Pan" }, { 18, "Roll" }, { 19, "Vibrato" }, { 20, "Tap" }, { 21, "Click" },
};

const std::map<int, juce::String> action_icons {
    { 16, icon ("tilt.svg") }, { 17, icon ("pan.svg") }, { 18, icon ("roll.svg") },
    { 19, icon ("vibr.svg") }, { 20, icon ("tap.svg") }, { 21, icon ("click.svg") },
};

const std::map<int, juce::String> direction_icons {
    { 16, icon ("Direction-new.svg") },
    { 17, icon ("Direction-new.svg") },
    { 18, icon ("Direction-new.svg") },
    { 19, icon ("Direction-new.svg") },
};

const std::map<Zerra::ButtonId, juce::String> button_icons {
    { Zerra::ButtonId::up, icon ("UP-01.svg") },
    { Zerra::ButtonId::middle, icon ("click.svg") },
    { Zerra::ButtonId::down, icon ("DOWN-01.svg") },
};

const std::array<juce::String, 2> letter_icons { icon ("A-new.svg"), icon ("B-new.svg") };

const juce::File SettingsDirectory =
    XdgFolders::getDataHome().getChildFile (XdgFolders::vendorFolderName).getChildFile ("Tessel");

namespace Helpers
{
const std::map<int, juce::String> DefaultViewTypes {
    { 16, "Tilt" }, { 17, "Pan" }, { 18, "Roll" }, { 19, "Vibrato" }, { 20, "Tap" }, { 21, "Click" },
};
} // namespace Helpers
