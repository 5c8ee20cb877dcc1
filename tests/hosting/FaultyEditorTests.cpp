// Plug-ins whose editors misbehave, hosted the way a user meets them: made with the bank at start,
// their window opened and closed, the plug-in removed, chosen again and replaced by another one, with
// Tessel still playing afterwards.

#include "HostingFixture.h"

namespace
{
using namespace tessel::test;

juce::MidiBuffer noteOn()
{
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 69, (juce::uint8) 100), 0);
    return midi;
}

struct FaultyEditorCase
{
    const char* fault;
    bool showsGenericEditor; // the editor failed, so the window shows the generic one
    const char* replacement; // the plug-in chosen in its place at the end
};

class FaultyEditors : public HostingTest, public ::testing::WithParamInterface<FaultyEditorCase>
{
};

TEST_P (FaultyEditors, AreHostedOpenedClosedRemovedAndReplacedWhileTesselKeepsRunning)
{
    const auto& param = GetParam();
    const auto faulty = fault (param.fault);
    auto processor = start (makeBank ({ faulty, tambrel() }));
    auto bank = processor->state.getChildWithName (ID::PRESET_BANK);
    const auto preset = bank.getChild (0);

    // Made at start with its window, which shows the plug-in's own editor or the generic one.
    ASSERT_NE (processor->findNode (preset), nullptr);
    auto* window = windowOf (*processor, preset);
    ASSERT_NE (window, nullptr);
    auto* editor = window->getWindowComponent()->getEditor();
    EXPECT_EQ (dynamic_cast<juce::GenericAudioProcessorEditor*> (editor) != nullptr, param.showsGenericEditor);
    EXPECT_TRUE (alerts->warnings.empty());

    // Opened: the editor's timers run (they idle the plug-in's UI, which keeps resizing itself).
    processor->selectPluginWindow (preset, true);
    EXPECT_TRUE (window->isVisible());
    pumpMessages (300);

    renderPeak (*processor); // the patch after the nodes were made
    renderPeak (*processor, noteOn());
    EXPECT_GT (renderPeak (*processor), 0.01f) << "the plug-in plays while its window is open";

    // Closed with its close button, then opened again.
    window->closeButtonPressed();
    EXPECT_FALSE (window->isVisible());
    pumpMessages (100);
    processor->selectPluginWindow (preset, true);
    EXPECT_TRUE (window->isVisible());
    pumpMessages (200);

    // Removed through the plug-in chooser while its window is open (and its editor busy resizing).
    processor->pluginHost.choosePlugin (0);
    EXPECT_FALSE (preset.getChildWithName (ID::PLUGIN).isValid());
    EXPECT_EQ (windowOf (*processor, preset), nullptr);
    EXPECT_EQ (processor->pluginHost.getPluginWindows().size(), 1);
    pumpMessages (300);

    // Chosen again, opened, and replaced by another plug-in while its window is open.
    processor->pluginHost.choosePlugin (menuItemIdOf (*processor, faulty));
    ASSERT_TRUE (pumpUntil ([&] { return processor->findNode (preset) != nullptr; }));
    processor->selectPluginWindow (preset, true);
    pumpMessages (300);

    const auto replacement = fault (param.replacement);
    processor->pluginHost.choosePlugin (menuItemIdOf (*processor, replacement));
    ASSERT_TRUE (pumpUntil ([&] {
        return preset.getChildWithName (ID::PLUGIN)[ID::id] == replacement.createIdentifierString()
               && processor->findNode (preset) != nullptr;
    }));
    pumpMessages (300);

    // One node and one window per preset, and Tessel plays on.
    EXPECT_EQ (processor->pluginHost.getPluginWindows().size(), 2);
    EXPECT_EQ (processor->pluginGraph.getGraph().getNumNodes(), 3 + 2);
    EXPECT_TRUE (alerts->warnings.empty());
    renderPeak (*processor);
    renderPeak (*processor, noteOn());
    EXPECT_GT (renderPeak (*processor), 0.01f) << "the plug-in that took its place plays";
}

INSTANTIATE_TEST_SUITE_P (Hosting, FaultyEditors,
                          ::testing::Values (FaultyEditorCase { "no-widget", true, "resize-on-close" },
                                             FaultyEditorCase { "resize-on-close", false, "no-widget" },
                                             FaultyEditorCase { "narrow", false, "no-widget" }),
                          [] (const auto& test) { return juce::String (test.param.fault).replaceCharacter ('-', '_').toStdString(); });
} // namespace
