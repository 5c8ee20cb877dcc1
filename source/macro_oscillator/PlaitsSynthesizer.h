#pragma once

#include "macro_oscillator/PlaitsVoice.h"

#include <juce_audio_basics/juce_audio_basics.h>

// The synthesiser holding the macro-oscillator voices.
class PlaitsSynthesizer : public juce::MPESynthesiser
{
public:
    static constexpr int numVoices = 8;

    // Adds the voices and sets the instrument up: voice stealing on, legacy (non-MPE) mode with a
    // pitch-bend range of 2 semitones on MIDI channels 1 to 16.
    void setUpVoices();

    // Applies a parameter change to every voice; each voice is fetched under the voice lock.
    template <typename Change>
    void forEachPlaitsVoice (Change&& change)
    {
        for (int i = 0; i < getNumVoices(); ++i)
            if (auto* voice = dynamic_cast<PlaitsVoice*> (getVoice (i)))
                change (*voice);
    }

protected:
    void renderNextSubBlock (juce::AudioBuffer<float>& outputAudio, int startSample, int numSamples) override;
};
