// The audio thread must not allocate: a heap call can take a lock the message thread holds and miss
// the block's deadline. These tests count every heap call made inside processBlock from the very
// first block, while voices start, end and are stolen, the arpeggiator steps, pads are hit and the
// host hands over blocks longer than the instrument was prepared for.

#include "AllocationCounter.h"
#include "InstrumentTestSupport.h"

#include <functional>

namespace
{
using tessel::test::OfflineInstrument;

/** Two seconds of a busy audio thread; every fourth block is twice the prepared size. */
std::size_t allocationsWhilePlaying (juce::AudioProcessor& instrument,
                                     const std::function<void (int block, juce::MidiBuffer&)>& between)
{
    int blocks = 0;
    return tessel::test::allocationsWhileRendering (instrument, OfflineInstrument::blockSize,
                                                    2 * (int) OfflineInstrument::sampleRate, blocks, between);
}

// Chords released and replaced nine blocks apart, so that voices come and go.
void playChords (int block, juce::MidiBuffer& midi)
{
    if (block % 9 != 0)
        return;

    const auto root = 48 + (block / 9) % 12;
    for (const auto offset : { 0, 4, 7 })
    {
        midi.addEvent (juce::MidiMessage::noteOff (1, root - 1 + offset), 0);
        midi.addEvent (juce::MidiMessage::noteOn (1, root + offset, (juce::uint8) 100), 1);
    }
}
} // namespace

TEST (AudioThread, InstrumentsAllocateNothingWhilePlaying)
{
    const struct
    {
        const char* name;
        bool arpeggiator;
    } cases[] = { { "Velora", false }, { "Velora", true }, { "Tambrel", false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.name) + (c.arpeggiator ? " with the arpeggiator" : ""));
        OfflineInstrument instrument (c.name);
        ASSERT_NE (instrument.instance, nullptr);

        // Reverb modulation on, so its table is in use from the first block.
        instrument.set ("Reverb - Send", 0.7f);
        instrument.set ("Reverb - Mod Depth", 0.5f);

        std::function<void (int, juce::MidiBuffer&)> between = playChords;

        if (juce::String (c.name) == "Velora")
        {
            instrument.set ("Release", 0.05f);
            instrument.set ("Arp - Rate", 1.0f);
            instrument.set ("Arp - Range", 2.0f);
            instrument.set ("Arp - On/Off", c.arpeggiator ? 1.0f : 0.0f);
        }
        else
        {
            // Both pads hit in turn, their sound selectors moving between hits.
            auto& parameters = instrument.instance->getParameters();
            between = [&parameters] (int block, juce::MidiBuffer&)
            {
                if (block % 6 != 0)
                    return;
                const auto pad = (block / 6) % 2;
                parameters[2 + pad]->setValueNotifyingHost ((float) ((block / 12) % 3) / 2.99f);
                parameters[pad]->setValueNotifyingHost (0.0f);
                parameters[pad]->setValueNotifyingHost (0.8f);
            };
        }

        instrument.instance->prepareToPlay (OfflineInstrument::sampleRate, OfflineInstrument::blockSize);
        EXPECT_EQ (allocationsWhilePlaying (*instrument.instance, between), 0u);
    }
}
