#pragma once

#include "dsp/Dattorro.h"

#include <juce_dsp/juce_dsp.h>

#include <atomic>

// The instruments' stereo plate reverb: holds the parameters, smooths them and runs the tank.
// `process` replaces a stereo block with the reverb's wet signal.
//
// The parameter setters may run on any thread. They only store the new target in an atomic; the
// audio thread reads the targets once at the start of each block and glides towards them over
// 0.05 s of audio, sample by sample, so the glide takes the same time whatever the block size.
class Plateau
{
public:
    using Smoothed = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

    static constexpr float attenuatedInputGain = 0.125893f; // -18 dB
    static constexpr double glideSeconds = 0.05;

    Plateau();

    // Preparation for playback at a sample rate: clears the tank and lets the parameters jump to
    // their targets.
    void prepare (double sampleRate);

    void setSize (float size);
    void setDiffusion (float diffusion);
    void setDecay (float decay);
    void setModSpeed (float speed);
    void setModDepth (float depth);
    void setFreeze (bool shouldFreeze);

    void process (const juce::dsp::ProcessContextReplacing<float>& context);

    /** The values the parameters glide towards, as last set (any thread). */
    struct Settings
    {
        float size, diffusion, decay, modSpeed, modDepth;
        bool freeze;
    };
    Settings getTargets() const noexcept;

    const Dattorro& getTank() const { return tank_; }

private:
    void readTargets();
    void applySmoothedValues();

    std::atomic<float> sizeTarget_ { 2.0f }, diffusionTarget_ { 1.0f }, decayTarget_ { 0.2f };
    std::atomic<float> modSpeedTarget_ { 0.0f }, modDepthTarget_ { 0.0f };
    std::atomic<bool> freezeRequest_ { false };

    float inputFadeGain_ = 0.0f;
    bool inputAttenuation_ = true;
    Smoothed size_ { 2.0f }, diffusion_ { 1.0f }, decay_ { 0.2f }, modSpeed_ { 0.0f }, modDepth_ { 0.0f };
    Dattorro tank_;
};
