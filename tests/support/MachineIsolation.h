#pragma once

#include <juce_core/juce_core.h>

namespace tessel::test
{
/** Keeps a test program, and every program it starts, apart from what the machine it runs on offers
    and from the files of the person who runs it, so that the suite gives the same results on a
    musician's computer as on a bare build machine. For as long as it lives, the process environment
    names a folder of its own for:

    - HOME and the XDG configuration, state, data and cache folders (the user's own Tessel, its
      settings, log and one-instance lock are never touched; ~/.lv2 and ~/.vst3 are empty);
    - JACK: a server name that no server has, so a running JACK server offers no device;
    - ALSA: a configuration without any device, so neither a sound card, a sound server's ALSA
      device nor a MIDI port is seen;
    - LV2_PATH: an empty folder, so installed LV2 plug-ins are neither loaded nor found;
    - the D-Bus system bus: an address where no bus answers, so the Bluetooth of the machine is never
      used (tests of the BlueZ backend start a bus of their own).

    A test that wants a device, a plug-in or a bus sets up its own and points the variable at it.
    The X display (DISPLAY, and XAUTHORITY, kept pointing at the real home's file) stays the one the
    suite runs under. Made once, by the test programs' main, before the framework starts. */
class MachineIsolation
{
public:
    MachineIsolation();
    ~MachineIsolation();

    /** The folder that holds the private home and the rest. */
    const juce::File& getFolder() const noexcept { return folder; }

    /** The name of a JACK server that does not run. */
    static juce::String absentJackServer();

private:
    juce::File folder;

    JUCE_DECLARE_NON_COPYABLE (MachineIsolation)
};
} // namespace tessel::test
