#include "MachineIsolation.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

// What the machine offers (a running JACK server, a sound card or a sound server's ALSA device, MIDI
// ports, installed LV2 plug-ins) never reaches a test program: a test that wants one sets up its own.
TEST (MachineIsolation, NoAudioDeviceMidiPortOrInstalledPlugInOfTheMachineIsSeen)
{
    juce::AudioDeviceManager machineDevices;

    for (auto* type : machineDevices.getAvailableDeviceTypes())
    {
        type->scanForDevices();
        EXPECT_TRUE (type->getDeviceNames (false).isEmpty()) << type->getTypeName().toStdString();
        EXPECT_TRUE (type->getDeviceNames (true).isEmpty()) << type->getTypeName().toStdString();
    }

    EXPECT_TRUE (juce::MidiInput::getAvailableDevices().isEmpty());
    EXPECT_TRUE (juce::MidiOutput::getAvailableDevices().isEmpty());

    // LV2 plug-ins are looked for in LV2_PATH alone, an empty folder of the test program's.
    const juce::File lv2Folder (juce::SystemStats::getEnvironmentVariable ("LV2_PATH", {}));
    ASSERT_TRUE (lv2Folder.isDirectory());
    EXPECT_EQ (lv2Folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);

    juce::LV2PluginFormat lv2;
    const auto folders = lv2.getDefaultLocationsToSearch();
    ASSERT_EQ (folders.getNumPaths(), 1);
    EXPECT_EQ (folders[0], lv2Folder);
    EXPECT_TRUE (lv2.searchPathsForPlugins (folders, true, false).isEmpty());
}
