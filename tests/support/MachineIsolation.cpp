#include "MachineIsolation.h"

#include <cstdlib>
#include <unistd.h>

namespace tessel::test
{
namespace
{
void set (const char* name, const juce::String& value) { ::setenv (name, value.toRawUTF8(), 1); }

juce::File makePrivateFolder()
{
    const auto* temp = std::getenv ("TMPDIR");
    auto pattern = juce::String (temp != nullptr && *temp != 0 ? temp : "/tmp") + "/tessel-test-machine-XXXXXX";
    std::string buffer (pattern.toStdString());

    if (::mkdtemp (buffer.data()) == nullptr)
    {
        perror ("mkdtemp");
        std::abort();
    }

    return juce::File (juce::String (buffer));
}
} // namespace

MachineIsolation::MachineIsolation()
    : folder (makePrivateFolder())
{
    // Xlib finds the display's cookie in ~/.Xauthority when XAUTHORITY is not set: keep the real one.
    if (std::getenv ("XAUTHORITY") == nullptr)
    {
        const auto* realHome = std::getenv ("HOME");
        const juce::File cookie (juce::String (realHome != nullptr ? realHome : "/") + "/.Xauthority");

        if (realHome != nullptr && juce::File::isAbsolutePath (realHome) && cookie.existsAsFile())
            set ("XAUTHORITY", cookie.getFullPathName());
    }

    const auto home = folder.getChildFile ("home");
    home.createDirectory();
    set ("HOME", home.getFullPathName());
    set ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName());
    set ("XDG_STATE_HOME", home.getChildFile (".local/state").getFullPathName());
    set ("XDG_DATA_HOME", home.getChildFile (".local/share").getFullPathName());
    set ("XDG_CACHE_HOME", home.getChildFile (".cache").getFullPathName());

    set ("JACK_DEFAULT_SERVER", absentJackServer());

    const auto alsa = folder.getChildFile ("alsa.conf");
    alsa.replaceWithText ("# No device: the tests choose their own.\n");
    set ("ALSA_CONFIG_PATH", alsa.getFullPathName());

    const auto lv2 = folder.getChildFile ("lv2");
    lv2.createDirectory();
    set ("LV2_PATH", lv2.getFullPathName());

    set ("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + folder.getChildFile ("no-system-bus").getFullPathName());
}

MachineIsolation::~MachineIsolation() { folder.deleteRecursively(); }

juce::String MachineIsolation::absentJackServer() { return "tessel-test-none-" + juce::String ((int) ::getpid()); }
} // namespace tessel::test
