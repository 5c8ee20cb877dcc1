#include "instruments/InstrumentOutputStage.h"

#include "vocabulary/Identifiers.h"

#include <cmath>

float InstrumentOutputStage::cutoffFrequency (float proportion) noexcept
{
    const auto p = juce::jlimit (0.0f, 1.0f, proportion);
    return minimumCutoff + (maximumCutoff - minimumCutoff) * std::pow (p, 2.5f);
}

float InstrumentOutputStage::fastTanh (float x) noexcept
{
    if (x < -3.0f)
        return -1.0f;
    if (x > 3.0f)
        return 1.0f;
    return x * (27.0f + x * x) / (27.0f + 9.0f * x * x);
}

std::pair<float, float> InstrumentOutputStage::driveGains (float d) noexcept
{
    const auto d3 = d * d * d;
    const auto gain = 24.0f * d3 * d3 * d - 0.5f * d3 + 0.5f * d;
    const auto h = (gain - 0.33f) * (2.0f - d) * d + 0.33f;
    return { gain, 1.0f / fastTanh (h) };
}

void InstrumentOutputStage::setCutoff (float value) noexcept
{
    // One control: its lower half sweeps the low-pass filter, its upper half the high-pass filter;
    // the filter not addressed keeps its cutoff.
    if (value < 0.5f)
        lowPassTarget.store (cutoffFrequency (2.0f * value));
    else
        highPassTarget.store (cutoffFrequency (2.0f * (value - 0.5f)));
}

const std::array<juce::Identifier, 10>& InstrumentOutputStage::sharedParameters()
{
    static const std::array<juce::Identifier, 10> ids { ID::cutoff,   ID::resonance,    ID::drive,     ID::reverb,
                                                        ID::size,     ID::reverb_decay, ID::diffusion, ID::modSpeed,
                                                        ID::modDepth, ID::freeze };
    return ids;
}

void InstrumentOutputStage::prepare (double sampleRate, int maximumBlockSize,
                                     const juce::AudioProcessorValueTreeState& parameters)
{
    const auto steps = (int) std::floor (sampleRate / juce::jmax (1, maximumBlockSize) * 0.0001);

    for (auto* smoother : { &driveSmoother, &sendSmoother })
    {
        smoother->reset (steps);
        smoother->setCurrentAndTargetValue (smoother->getTargetValue());
    }

    lowPass.setMode (juce::dsp::LadderFilterMode::LPF12);
    highPass.setMode (juce::dsp::LadderFilterMode::HPF12);
    lowPassTarget.store (maximumCutoff);
    highPassTarget.store (minimumCutoff);

    // Before the reverb is prepared, so that it starts at these values instead of gliding to them.
    applySharedParameters (parameters);
    reverb.prepare (sampleRate);

    const juce::dsp::ProcessSpec spec { sampleRate, (juce::uint32) juce::jmax (1, maximumBlockSize), 2 };
    lowPass.prepare (spec);
    highPass.prepare (spec);

    driveSmoother.setCurrentAndTargetValue (driveTarget.load());
    sendSmoother.setCurrentAndTargetValue (sendTarget.load());
    previousSend = sendTarget.load();
    applyFilterSettings();
    lowPass.reset();
    highPass.reset();
}

void InstrumentOutputStage::applySharedParameters (const juce::AudioProcessorValueTreeState& parameters) noexcept
{
    // The values as the parameters themselves hold them (the parameter state's copy of a value
    // never written may differ from the parameter's snapped one).
    for (const auto& id : sharedParameters())
        if (auto* parameter = parameters.getParameter (id.toString()))
            applySharedParameter (id, parameter->convertFrom0to1 (parameter->getValue()));
}

void InstrumentOutputStage::applyFilterSettings()
{
    lowPassCutoff = lowPassTarget.load();
    highPassCutoff = highPassTarget.load();
    resonance = resonanceTarget.load();
    lowPass.setCutoffFrequencyHz (lowPassCutoff);
    highPass.setCutoffFrequencyHz (highPassCutoff);
    lowPass.setResonance (resonance);
    highPass.setResonance (resonance);
}

void InstrumentOutputStage::beginBlock()
{
    driveSmoother.setTargetValue (driveTarget.load());
    sendSmoother.setTargetValue (sendTarget.load());

    // The ladder filters glide to a new cutoff or resonance by themselves.
    if (lowPassTarget.load() != lowPassCutoff || highPassTarget.load() != highPassCutoff
        || resonanceTarget.load() != resonance)
        applyFilterSettings();
}

void InstrumentOutputStage::drive (juce::AudioBuffer<float>& buffer, int numSamples)
{
    const auto [gain, makeUp] = driveGains (driveSmoother.getNextValue());

    if (numSamples > 0)
    {
        const auto gainStep = (gain - previousGain) / (float) numSamples;
        const auto makeUpStep = (makeUp - previousMakeUp) / (float) numSamples;

        for (int channel = 0; channel < juce::jmin (2, buffer.getNumChannels()); ++channel)
        {
            auto* samples = buffer.getWritePointer (channel);
            auto g = previousGain, m = previousMakeUp;

            for (int k = 0; k < numSamples; ++k)
            {
                g += gainStep;
                m += makeUpStep;
                const auto x = std::isfinite (samples[k]) ? samples[k] : 0.0f;
                samples[k] = m * fastTanh (x * g);
            }
        }
    }

    previousGain = gain;
    previousMakeUp = makeUp;
}

void InstrumentOutputStage::filter (juce::AudioBuffer<float>& buffer, int numSamples)
{
    juce::dsp::AudioBlock<float> block (buffer.getArrayOfWritePointers(),
                                        (size_t) juce::jmin (2, buffer.getNumChannels()), (size_t) numSamples);
    highPass.process (juce::dsp::ProcessContextReplacing<float> (block));
    lowPass.process (juce::dsp::ProcessContextReplacing<float> (block));
}

void InstrumentOutputStage::reverbSend (const juce::AudioBuffer<float>& buffer, juce::AudioBuffer<float>& send,
                                        int numSamples)
{
    const auto level = sendSmoother.getNextValue();

    for (int channel = 0; channel < 2; ++channel)
    {
        send.copyFrom (channel, 0, buffer, juce::jmin (channel, buffer.getNumChannels() - 1), 0, numSamples);

        // The level glides from the last block's across this one, so a moved send does not click.
        if (level == 0.0f && previousSend == 0.0f)
            send.clear (channel, 0, numSamples);
        else if (level != 1.0f || previousSend != 1.0f)
            send.applyGainRamp (channel, 0, numSamples, previousSend, level);
    }

    previousSend = level;

    juce::dsp::AudioBlock<float> block (send.getArrayOfWritePointers(), 2, (size_t) numSamples);
    reverb.process (juce::dsp::ProcessContextReplacing<float> (block));
}

void InstrumentOutputStage::shape (juce::AudioBuffer<float>& buffer, int numSamples)
{
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
    {
        auto* samples = buffer.getWritePointer (channel);
        for (int k = 0; k < numSamples; ++k)
            samples[k] = std::tanh (samples[k]);
    }
}

bool InstrumentOutputStage::applySharedParameter (const juce::Identifier& id, float v) noexcept
{
    if (id == ID::reverb)
        setSend (v);
    else if (id == ID::drive)
        setDrive (v);
    else if (id == ID::size)
        reverb.setSize (v);
    else if (id == ID::reverb_decay)
        reverb.setDecay (v);
    else if (id == ID::diffusion)
        reverb.setDiffusion (v);
    else if (id == ID::modSpeed)
        reverb.setModSpeed (v);
    else if (id == ID::modDepth)
        reverb.setModDepth (16.0f * v);
    else if (id == ID::freeze)
        reverb.setFreeze (v == 1.0f);
    else if (id == ID::cutoff)
        setCutoff (v);
    else if (id == ID::resonance)
        setResonance (v);
    else
        return false;

    return true;
}
