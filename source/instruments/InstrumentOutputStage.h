#pragma once

#include "dsp/Plateau.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>

/** The output chain that both built-in instruments run after their sound source: drive with make-up
    gain, a high-pass and a low-pass ladder filter under one cutoff control, a send into the plate
    reverb and a tanh output shaper that keeps every sample inside -1 … 1.

    Hand-over between threads: the setters run on whichever thread writes a parameter and only store
    the new value in an atomic. The audio thread reads those atomics once at the start of each block
    (`beginBlock`), so a write takes effect at the next block boundary, and the filters, smoothers
    and ramps are touched by the audio thread alone. The reverb's own setters are atomic as well. */
class InstrumentOutputStage
{
public:
    using Smoothed = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

    static constexpr float minimumCutoff = 100.0f;
    static constexpr float maximumCutoff = 14000.0f;

    /** Cutoff of the control's mapping from 0 … 1: 100 + 13900 x^2.5 Hz. */
    static float cutoffFrequency (float proportion) noexcept;

    /** The fast tanh of the drive stage. */
    static float fastTanh (float x) noexcept;

    /** Drive gain and make-up factor for a smoothed drive value d. */
    static std::pair<float, float> driveGains (float d) noexcept;

    /** The parameters both instruments share and hand to this stage: filter, drive and reverb. */
    static const std::array<juce::Identifier, 10>& sharedParameters();

    /** Prepares for playback: low-pass at 14 kHz, high-pass at 100 Hz, then every shared parameter's
        current value applied (the reverb's among them), and smoothers and reverb snapped to them. */
    void prepare (double sampleRate, int maximumBlockSize, const juce::AudioProcessorValueTreeState& parameters);

    // Parameter writes (any thread).
    void setCutoff (float value) noexcept;
    void setResonance (float value) noexcept { resonanceTarget.store (value); }
    void setDrive (float value) noexcept { driveTarget.store (value * value * value); }
    void setSend (float value) noexcept { sendTarget.store (value); }
    Plateau& getReverb() noexcept { return reverb; }
    const Plateau& getReverb() const noexcept { return reverb; }

    /** Hands a change of one of the shared parameters to this stage; returns false for any other
        parameter. Message thread or any host thread: every setter only stores an atomic target. */
    bool applySharedParameter (const juce::Identifier& id, float value) noexcept;

    /** Hands the current value of every shared parameter to this stage, as after a state restore,
        where a parameter whose stored value equals its current one is not written. */
    void applySharedParameters (const juce::AudioProcessorValueTreeState& parameters) noexcept;

    // Audio thread.
    /** Picks up the parameter writes made since the last block. */
    void beginBlock();
    /** Drive with make-up gain on channels 0 and 1, ramped from the last block's gains. Samples that
        are not finite numbers become 0 here, so nothing can poison the filters or the reverb. */
    void drive (juce::AudioBuffer<float>& buffer, int numSamples);
    void filter (juce::AudioBuffer<float>& buffer, int numSamples);
    /** Copies channels 0 and 1 into `send`, scales them by the send level (ramped across the block
        from the last block's level) and replaces them with the reverb's output. */
    void reverbSend (const juce::AudioBuffer<float>& buffer, juce::AudioBuffer<float>& send, int numSamples);
    static void shape (juce::AudioBuffer<float>& buffer, int numSamples);

    // For tests.
    float getLowPassCutoff() const noexcept { return lowPassCutoff; }
    float getHighPassCutoff() const noexcept { return highPassCutoff; }
    float getDriveTarget() const noexcept { return driveTarget.load(); }

private:
    void applyFilterSettings();

    std::atomic<float> driveTarget { 0.0f }, sendTarget { 0.0f }, resonanceTarget { 0.5f };
    std::atomic<float> lowPassTarget { maximumCutoff }, highPassTarget { minimumCutoff };

    float previousGain = 0.0f, previousMakeUp = 0.0f, previousSend = 0.0f;
    float lowPassCutoff = maximumCutoff, highPassCutoff = minimumCutoff, resonance = 0.5f;
    Smoothed driveSmoother { 0.0f }, sendSmoother { 0.0f };
    juce::dsp::LadderFilter<float> highPass, lowPass;
    Plateau reverb;
};
