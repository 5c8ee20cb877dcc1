#include "ViewFixture.h"

#include "model/Bank.h"
#include "vocabulary/Identifiers.h"
#include "vocabulary/TreeHelpers.h"

using tessel::test::ViewTest;

// The fixture every view test stands on: a view made over the processor's nodes is torn down before
// the processor, and the processor runs on the simulated Bluetooth backend, never on the system's.
TEST_F (ViewTest, BuildsAViewOverTheProcessorAndTearsItDownFirst)
{
    EXPECT_EQ (juce::SystemStats::getEnvironmentVariable ("TESSEL_SIMULATED_RINGS", {}), "0");

    auto& label = makeView<juce::Label> (
        "name", Model::Bank (root().getChildWithName (ID::PRESET_BANK)).getSelectedPreset().getDisplayName());
    auto snapshot = show (label, 200, 30);
    EXPECT_EQ (label.getText(), Util::getPresetName (processor->getCurrentPreset()));
    EXPECT_TRUE (snapshot.save ("views/fixture").existsAsFile());
}
