#pragma once

#include "processor/TesselAudioProcessor.h"
#include "vocabulary/Identifiers.h"

#include "RecordingAlerts.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace tessel::test
{
/** Collects the usage events that reach the analytics singleton. Installed once per test binary. */
struct RecordingAnalytics final : juce::AnalyticsDestination
{
    static RecordingAnalytics& get()
    {
        static auto* instance = []
        {
            auto* destination = new RecordingAnalytics();
            juce::Analytics::getInstance()->addDestination (destination);
            return destination;
        }();
        return *instance;
    }

    void logEvent (const AnalyticsEvent& event) override { events.push_back (event); }

    juce::StringArray pages() const
    {
        juce::StringArray result;
        for (const auto& e : events)
            if (e.name == ID::page_view.toString())
                result.add (e.parameters["page"]);
        return result;
    }

    std::vector<AnalyticsEvent> events;
};

/** A processor built headless, with its configuration, log and properties in a fresh folder, and the
    Bluetooth adapter on the simulated backend (simulatedRings rings, none by default: a test that
    wants rings sets the member before SetUp runs, in its constructor). */
class ProcessorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setenv ("XDG_CONFIG_HOME", folder.getChildFile ("config").getFullPathName().toRawUTF8(), 1);
        setenv ("XDG_STATE_HOME", folder.getChildFile ("state").getFullPathName().toRawUTF8(), 1);
        setenv ("XDG_DATA_HOME", folder.getChildFile ("data").getFullPathName().toRawUTF8(), 1);
        setenv ("TESSEL_SIMULATED_RINGS", juce::String (simulatedRings).toRawUTF8(), 1);
        RecordingAnalytics::get().events.clear();
        processor = makeProcessor();
    }

    void TearDown() override
    {
        processor.reset();
        runPendingMessages();
    }

    std::unique_ptr<TesselAudioProcessor> makeProcessor()
    {
        auto made = std::make_unique<TesselAudioProcessor>();
        auto presenter = std::make_unique<RecordingAlerts>();
        alerts = presenter.get();
        made->setAlertPresenter (std::move (presenter));
        runPendingMessages();
        return made;
    }

    juce::ValueTree bank() const { return processor->state.getChildWithName (ID::PRESET_BANK); }
    juce::String selectedId() const { return bank()[ID::selected_id].toString(); }
    juce::String idAt (int index) const { return bank().getChild (index)[ID::id].toString(); }
    juce::String logText() const { return processor->getLogFile().loadFileAsString(); }

    void enableAnalytics() { processor->state.setProperty (ID::analytics_enabled, true, nullptr); }

    TemporaryFolder folder;
    int simulatedRings = 0;
    std::unique_ptr<TesselAudioProcessor> processor;
    RecordingAlerts* alerts = nullptr;
};
} // namespace tessel::test
