// A plug-in whose audio ports the host cannot map onto its buses (two stereo inputs without port
// groups, so left and right designations repeat) still gets every port connected, and plays.

#include "HostingFixture.h"

namespace
{
using namespace tessel::test;

TEST_F (HostingTest, PortsWithoutAChannelAreConnectedToSilence)
{
    auto processor = start (makeBank ({ fault ("unmapped-ports") }));
    const auto preset = processor->state.getChildWithName (ID::PRESET_BANK).getChild (0);
    ASSERT_NE (processor->findNode (preset), nullptr);

    juce::MidiBuffer note;
    note.addEvent (juce::MidiMessage::noteOn (1, 69, (juce::uint8) 100), 0);
    renderPeak (*processor); // the patch after the node was made
    renderPeak (*processor, note);

    juce::AudioBuffer<float> buffer (2, 256);
    buffer.clear();
    juce::MidiBuffer none;
    processor->processBlock (buffer, none);

    // The sine of the note, with nothing added from inputs the host left without a channel.
    EXPECT_NEAR (buffer.getMagnitude (0, 0, 256), 0.125f, 0.01f);
}
} // namespace
