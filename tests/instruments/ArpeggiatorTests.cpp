#include "instruments/Arpeggiator.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace
{
constexpr double rate48k = 48000.0;

struct Step
{
    int time; // samples from the start
    int note;
    bool on;

    bool operator== (const Step& other) const { return time == other.time && note == other.note && on == other.on; }
};

std::ostream& operator<< (std::ostream& stream, const Step& s)
{
    return stream << (s.on ? "on " : "off ") << s.note << " @" << s.time;
}

/** Runs the arpeggiator over `total` samples in blocks of `blockSize`, with the held notes pressed in
    the first block; returns every event it produced, with its time from the start. */
std::vector<Step> play (Arpeggiator& arp, std::initializer_list<int> held, int blockSize, int total)
{
    std::vector<Step> steps;
    juce::MidiBuffer midi;

    for (int start = 0; start < total; start += blockSize)
    {
        midi.clear();
        if (start == 0)
            for (const auto note : held)
                midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);

        arp.process (midi, blockSize);

        for (const auto metadata : midi)
        {
            const auto message = metadata.getMessage();
            steps.push_back ({ start + metadata.samplePosition, message.getNoteNumber(), message.isNoteOn() });
        }
    }

    return steps;
}

/** An arpeggiator prepared at 48 kHz and switched on. */
struct Running : Arpeggiator
{
    Running (float stepRate, int octaves)
    {
        prepare (rate48k);
        setRate (stepRate);
        setRange (octaves);
        setOn (true);
    }
};
} // namespace

TEST (Arpeggiator, TakesEveryStepInsideABlockSoTheTempoDoesNotDependOnTheBlockSize)
{
    // Rate 1 at 48 kHz: one step every 1200 samples, the first once 1200 samples have passed.
    for (const auto blockSize : { 64, 512, 600, 1200, 2048, 4096, 8192 })
    {
        SCOPED_TRACE (blockSize);
        Running arp (1.0f, 0);
        ASSERT_EQ (arp.stepLength(), 1200);

        std::vector<int> onsets;
        for (const auto& s : play (arp, { 60 }, blockSize, 16384))
            if (s.on)
                onsets.push_back (s.time);

        std::vector<int> expected;
        for (int t = 1200; t < 16384; t += 1200)
            expected.push_back (t);
        EXPECT_EQ (onsets, expected);
    }
}

TEST (Arpeggiator, StepsAboveTheHighestNoteAreLeftOut)
{
    // Held 120 with a second octave: 132 does not exist, so that step only ends the sounding note.
    Running arp (1.0f, 1);
    const auto steps = play (arp, { 120 }, 512, 4 * 1200 + 1);

    const std::vector<Step> expected { { 1200, 120, true },
                                       { 2400, 120, false },
                                       { 3600, 120, true },
                                       { 4800, 120, false } };
    EXPECT_EQ (steps, expected);
}
