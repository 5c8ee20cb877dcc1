#pragma once

#include "processor/TesselAudioProcessor.h"
#include "vocabulary/Identifiers.h"

#include "RecordingAlerts.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace tessel::test
{
/** A home of its own for Tessel, with the faulty test instruments installed in ~/.lv2 and known to its
    plug-in list, as a user who had scanned them would have it. Processors made here ("starts") use its
    XDG folders, so a start sees what the starts before it left behind (the crash guard, the log). */
class HostingTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    /** The faulty instrument with this URI fragment ("no-widget", "crash-on-instantiate", ...). */
    juce::PluginDescription fault (const juce::String& fragment) const;

    /** The built-in drum instrument, a plug-in that loads without trouble. */
    juce::PluginDescription tambrel() const;

    /** A bank with one preset per plug-in, the first selected; a preset's PLUGIN carries the given state
        text (the state the plug-in stored when the bank was saved), when there is one. */
    static juce::ValueTree makeBank (const std::vector<juce::PluginDescription>& plugins,
                                     const std::map<int, juce::String>& states = {});

    /** A start in this process: the processor restores the bank as its saved state and is prepared as the
        audio device starts, which makes the bank's plug-ins and their windows. */
    std::unique_ptr<TesselAudioProcessor> start (const juce::ValueTree& bank);

    /** The environment a child start needs to see this home (HOME, the XDG folders and ~/.lv2 as the
        one LV2 folder). */
    std::map<juce::String, juce::String> childEnvironment() const;

    /** The window made for the preset's plug-in, or null. */
    static PluginWindow* windowOf (TesselAudioProcessor& processor, const juce::ValueTree& preset);

    /** The plug-in chooser's item id of the described type. */
    static int menuItemIdOf (TesselAudioProcessor& processor, const juce::PluginDescription& description);

    /** One audio callback of 256 frames with the given MIDI; the peak of its first output channel. */
    static float renderPeak (TesselAudioProcessor& processor, juce::MidiBuffer midi = {});

    TemporaryFolder home;
    RecordingAlerts* alerts = nullptr;
    juce::OwnedArray<juce::PluginDescription> scanned;
};

/** The faulty instruments' bundle, built with the tests. */
juce::File faultsBundle();
} // namespace tessel::test
