#include "macro_oscillator/PlaitsVoice.h"

PlaitsVoice::PlaitsVoice() = default;
PlaitsVoice::~PlaitsVoice() = default;

void PlaitsVoice::setEngine (int engine) { pending_.engine.store (engine); }
void PlaitsVoice::setHarmonics (float value) { pending_.harmonics.store (value); }
void PlaitsVoice::setTimbre (float value) { pending_.timbre.store (value); }
void PlaitsVoice::setMorph (float value) { pending_.morph.store (value); }
void PlaitsVoice::setAttack (float seconds) { pending_.attack.store (seconds); }
void PlaitsVoice::setDecay (float seconds) { pending_.decay.store (seconds); }
void PlaitsVoice::setSustain (float value) { pending_.sustain.store (value); }
void PlaitsVoice::setRelease (float seconds) { pending_.release.store (seconds); }

void PlaitsVoice::setPitchBend (float value)
{
    pending_.pitchBend.store (value);
    pending_.pitchBendWritten.store (true);
}

void PlaitsVoice::applyPendingParameters()
{
    patch_.engine = pending_.engine.load();
    harmonicsRamp_.setTargetValue (pending_.harmonics.load());
    timbreRamp_.setTargetValue (pending_.timbre.load());
    morphRamp_.setTargetValue (pending_.morph.load());
    attackRamp_.setTargetValue (pending_.attack.load());
    decayRamp_.setTargetValue (pending_.decay.load());
    sustainRamp_.setTargetValue (pending_.sustain.load());
    releaseRamp_.setTargetValue (pending_.release.load());
    if (pending_.pitchBendWritten.load())
    {
        patch_.frequency_modulation_amount = 0.2f;
        modulations_.frequency = pending_.pitchBend.load();
        modulations_.frequency_patched = true;
    }
}

void PlaitsVoice::noteStarted()
{
    applyPendingParameters();

    // A note that arrives before the synthesiser has a playback rate runs at the envelope's
    // default rate rather than dividing by zero.
    const auto sampleRate = getSampleRate() > 0.0 ? getSampleRate() : 44100.0;
    envelope_.setSampleRate (sampleRate);
    envelope_.noteOn();

    // The ramps advance once per chunk of 16 samples: this many steps make 0.05 s.
    const auto steps = static_cast<int> (std::floor (0.0625 * sampleRate * 0.05));
    for (auto* ramp : { &levelRamp_, &attackRamp_, &decayRamp_, &sustainRamp_, &releaseRamp_, &harmonicsRamp_,
                        &timbreRamp_, &morphRamp_ })
    {
        ramp->reset (steps);
        ramp->setCurrentAndTargetValue (ramp->getTargetValue());
    }
    levelRamp_.setTargetValue (level);

    voice_.setSampleRate (static_cast<float> (sampleRate));
    voice_.resetEngines();
    voice_.clearBuffers();

    patch_.note = getCurrentlyPlayingNote().initialNote;
}

void PlaitsVoice::noteStopped (bool allowTailOff)
{
    envelope_.noteOff();
    if (! allowTailOff)
        clearCurrentNote();
}

void PlaitsVoice::notePitchbendChanged()
{
    // The pitch wheel does not bend a voice; only the pitch-bend parameter does.
    patch_.note = getCurrentlyPlayingNote().initialNote;
}

void PlaitsVoice::renderNextBlock (juce::AudioBuffer<float>& outputBuffer, int startSample, int numSamples)
{
    applyPendingParameters();

    auto* left = outputBuffer.getWritePointer (0);
    auto* right = outputBuffer.getNumChannels() > 1 ? outputBuffer.getWritePointer (1) : nullptr;
    const float gain = levelRamp_.getTargetValue();

    for (int offset = 0; offset < numSamples; offset += chunkSize)
    {
        const int size = std::min (chunkSize, numSamples - offset);
        // The envelope settings step with the chunks too, so that a change glides over 0.05 s of
        // audio like the timbre controls, whatever the block size.
        envelope_.setParameters (attackRamp_.getNextValue(), decayRamp_.getNextValue(), sustainRamp_.getNextValue(),
                                 releaseRamp_.getNextValue());
        patch_.harmonics = harmonicsRamp_.getNextValue();
        patch_.timbre = timbreRamp_.getNextValue();
        patch_.morph = morphRamp_.getNextValue();
        voice_.Render (patch_, modulations_, static_cast<std::size_t> (size));

        const float* out = voice_.output();
        const int first = startSample + offset;
        for (int k = 0; k < size; ++k)
        {
            if (! envelope_.isActive())
            {
                // The release has ended: the rest of the block stays silent and the voice is free.
                clearCurrentNote();
                return;
            }
            const float sample = out[k] * gain * envelope_.getNextSample();
            left[first + k] += sample;
            if (right != nullptr)
                right[first + k] += sample;
        }
    }
    if (! envelope_.isActive())
        clearCurrentNote();
}
