#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <vector>

/** The synthesizer's arpeggiator. It keeps the notes held on the keyboard (whether it is on or not)
    and, while it is on, replaces a block's MIDI with its own steps: one held note at a time, walked
    up, down, up and down or in the order played, through one to three octaves.

    Hand-over between threads: the setters run on the thread that writes a parameter and only store
    atomics; the audio thread reads them in `process`, so a write takes effect at the next block.
    Everything else is the audio thread's alone. */
class Arpeggiator
{
public:
    enum Mode
    {
        up = 0,
        down,
        upDown,
        asPlayed
    };

    Arpeggiator();

    // Parameter writes (any thread).
    void setMode (int newMode) noexcept;
    void setRange (int octavesAboveTheFirst) noexcept { range.store (octavesAboveTheFirst); }
    void setRate (float newRate) noexcept { rate.store (newRate); }
    /** Switching on or off; switching off while already off asks for the held notes to be played
        again at the start of the next block. */
    void setOn (bool shouldBeOn) noexcept;
    bool isOn() const noexcept { return on.load(); }

    /** Forgets the held notes and starts the pattern afresh. Not while `process` runs. */
    void prepare (double newSampleRate) noexcept;

    /** Samples from one step to the next at the current rate. */
    int stepLength() const noexcept;
    static int stepLength (double sampleRate, float rate) noexcept;

    /** Audio thread: tracks the held notes from the block's MIDI, adds the notes to be played again,
        and, while on, replaces the block's MIDI with every step that falls inside the block, at its
        exact sample, so that the tempo does not depend on the block size. A step whose note would
        lie above 127 only ends the sounding note. `midi` must have room for the events added (see
        `eventsPerBlock`), so that nothing is allocated here. */
    void process (juce::MidiBuffer& midi, int numSamples);

    /** The most events `process` adds to a block of that length: every held note played again, or
        a note-off and a note-on for every step that can fall inside the block at the fastest rate. */
    static int eventsPerBlock (double sampleRate, int numSamples) noexcept;

    const std::vector<int>& getHeldNotes() const noexcept { return sorted; }

private:
    void trackHeldNotes (const juce::MidiBuffer& midi);
    void step (juce::MidiBuffer& midi, int offset);
    void advance (int numNotes);

    // Audio thread only.
    int index = 0, sounding = -1, counter = 0, octave = 0;
    bool directionUp = true;
    std::vector<int> sorted, played; // capacity reserved: no allocation on the audio path
    double sampleRate = 0.0;

    // Written by the parameter setters, read by the audio thread.
    std::atomic<int> mode { up }, range { 1 };
    std::atomic<float> rate { 0.1f };
    std::atomic<bool> on { false }, resend { false }, directionReset { false };
};
