#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <array>

/** The drum instrument's sound source: ten sampler voices over the three embedded drum sounds, each
    answering one MIDI note at its recorded pitch. */
class DrumSampler : public juce::Synthesiser
{
public:
    struct Sound
    {
        const char* fileName;
        int note;
    };

    static constexpr int numVoices = 10;
    static constexpr std::array<Sound, 3> sounds {
        { { "kick.wav", 36 }, { "snare-m.wav", 37 }, { "hihat-closed.wav", 38 } }
    };
    /** The note of each drum select value (0 kick, 1 snare, 2 closed hi-hat). */
    static constexpr std::array<int, 3> Notes { { 36, 37, 38 } };

    DrumSampler();

private:
    /** Adds one sound; a resource that is missing or that no format reads is logged and left out. */
    void loadSound (const Sound& sound);
};
