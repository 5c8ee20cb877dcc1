#pragma once

#include "macro_oscillator/LinearAdsr.h"
#include "macro_oscillator/Voice.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

// One voice of the synthesiser: a macro-oscillator voice with an ADSR amplitude envelope, a fixed
// level and ramps that smooth parameter changes.
//
// Parameter setters may be called from any thread while the audio thread renders. Each setter
// only stores the new value in an atomic; the audio thread picks the values up at the start of
// each render call and at each note start, so every write takes effect at a block boundary and
// the rendering state itself is touched by the audio thread alone.
class PlaitsVoice : public juce::MPESynthesiserVoice
{
public:
    using Ramp = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

    static constexpr float level = 0.15f;
    static constexpr int chunkSize = 16;

    PlaitsVoice();
    ~PlaitsVoice() override;

    void noteStarted() override;
    void noteStopped (bool allowTailOff) override;
    void notePressureChanged() override {}
    void notePitchbendChanged() override;
    void noteTimbreChanged() override {}
    void noteKeyStateChanged() override {}
    void renderNextBlock (juce::AudioBuffer<float>& outputBuffer, int startSample, int numSamples) override;
    void renderNextBlock (juce::AudioBuffer<double>&, int, int) override {}

    // Parameter writes (any thread).
    void setEngine (int engine);
    void setHarmonics (float value);
    void setTimbre (float value);
    void setMorph (float value);
    void setAttack (float seconds);
    void setDecay (float seconds);
    void setSustain (float value);
    void setRelease (float seconds);
    void setPitchBend (float value);

    // Rendering state, for the audio thread and for tests.
    const plaits::Patch& getPatch() const { return patch_; }
    const LinearAdsr& getEnvelope() const { return envelope_; }
    int getActiveEngine() const { return voice_.activeEngine(); }

private:
    struct Pending
    {
        std::atomic<int> engine { 0 };
        std::atomic<float> harmonics { 0.5f }, timbre { 0.5f }, morph { 0.5f };
        std::atomic<float> attack { 0.1f }, decay { 0.1f }, sustain { 1.0f }, release { 0.1f };
        std::atomic<float> pitchBend { 0.0f };
        std::atomic<bool> pitchBendWritten { false };
    };

    void applyPendingParameters();

    Pending pending_;
    plaits::Modulations modulations_;
    plaits::Patch patch_;
    Ramp attackRamp_ { 0.1f }, decayRamp_ { 0.1f }, sustainRamp_ { 1.0f }, releaseRamp_ { 0.1f };
    Ramp harmonicsRamp_ { 0.5f }, timbreRamp_ { 0.5f }, morphRamp_ { 0.5f };
    plaits::Voice voice_;
    LinearAdsr envelope_;
    Ramp levelRamp_ { 0.0f };
};
