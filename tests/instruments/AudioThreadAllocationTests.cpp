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

        std::function<void (int, juce::MidiBuffer&)> between = tessel::test::playChords;

        if (juce::String (c.name) == "Velora")
        {
            instrument.set ("Release", 0.05f);
            instrument.set ("Arp - Rate", 1.0f);
            instrument.set ("Arp - Range", 2.0f);
            instrument.set ("Arp - On/Off", c.arpeggiator ? 1.0f : 0.0f);
        }
        else
        {
            between = [&instrument] (int block, juce::MidiBuffer&)
            { tessel::test::hitPadsInTurn (*instrument.instance, block); };
        }

        instrument.instance->prepareToPlay (OfflineInstrument::sampleRate, OfflineInstrument::blockSize);
        EXPECT_EQ (allocationsWhilePlaying (*instrument.instance, between), 0u);
    }
}
