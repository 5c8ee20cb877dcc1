#include "dsp/Plateau.h"

Plateau::Plateau() { applySmoothedValues(); }

void Plateau::prepare (double sampleRate)
{
    tank_.setSampleRate (sampleRate);
    inputFadeGain_ = 1.0f;
    readTargets();
    const auto steps = static_cast<int> (std::floor (glideSeconds * sampleRate));
    for (auto* value : { &size_, &diffusion_, &decay_, &modSpeed_, &modDepth_ })
    {
        value->reset (steps);
        value->setCurrentAndTargetValue (value->getTargetValue());
    }
    applySmoothedValues();
}

void Plateau::setSize (float size) { sizeTarget_.store (size); }
void Plateau::setDiffusion (float diffusion) { diffusionTarget_.store (diffusion); }
void Plateau::setDecay (float decay) { decayTarget_.store (decay); }
void Plateau::setModSpeed (float speed) { modSpeedTarget_.store (speed); }
void Plateau::setModDepth (float depth) { modDepthTarget_.store (depth); }
void Plateau::setFreeze (bool shouldFreeze) { freezeRequest_.store (shouldFreeze); }

Plateau::Settings Plateau::getTargets() const noexcept
{
    return { sizeTarget_.load(),     diffusionTarget_.load(), decayTarget_.load(),
             modSpeedTarget_.load(), modDepthTarget_.load(),  freezeRequest_.load() };
}

void Plateau::readTargets()
{
    size_.setTargetValue (sizeTarget_.load());
    diffusion_.setTargetValue (diffusionTarget_.load());
    decay_.setTargetValue (decayTarget_.load());
    modSpeed_.setTargetValue (modSpeedTarget_.load());
    modDepth_.setTargetValue (modDepthTarget_.load());
}

void Plateau::applySmoothedValues()
{
    tank_.setTimeScale (std::max (static_cast<double> (size_.getCurrentValue()), 0.0001));
    tank_.setTankDiffusion (static_cast<double> (diffusion_.getCurrentValue()));
    const auto decay = static_cast<double> (decay_.getCurrentValue());
    tank_.setDecay (1.0 - (1.0 - decay) * (1.0 - decay));
    tank_.setTankModSpeed (static_cast<double> (modSpeed_.getCurrentValue()));
    tank_.setTankModDepth (static_cast<double> (modDepth_.getCurrentValue()));
}

void Plateau::process (const juce::dsp::ProcessContextReplacing<float>& context)
{
    if (context.isBypassed)
        return;

    // The tank's feedback paths decay towards subnormal numbers once the input stops.
    juce::ScopedNoDenormals noDenormals;

    tank_.freeze (freezeRequest_.load());
    readTargets();
    applySmoothedValues();
    const float inputGain = (inputAttenuation_ ? attenuatedInputGain : 1.0f) * inputFadeGain_;

    auto& block = context.getOutputBlock();
    const auto numSamples = block.getNumSamples();
    const auto numChannels = block.getNumChannels();
    if (numChannels == 0)
        return;
    auto* left = block.getChannelPointer (0);
    auto* right = numChannels > 1 ? block.getChannelPointer (1) : nullptr;

    for (size_t i = 0; i < numSamples; ++i)
    {
        if (size_.isSmoothing() || diffusion_.isSmoothing() || decay_.isSmoothing() || modSpeed_.isSmoothing()
            || modDepth_.isSmoothing())
        {
            for (auto* value : { &size_, &diffusion_, &decay_, &modSpeed_, &modDepth_ })
                value->getNextValue();
            applySmoothedValues();
        }

        const double inLeft = static_cast<double> (left[i] * inputGain);
        const double inRight = right != nullptr ? static_cast<double> (right[i] * inputGain) : inLeft;
        tank_.process (inLeft, inRight);
        left[i] = static_cast<float> (tank_.leftOutput());
        if (right != nullptr)
            right[i] = static_cast<float> (tank_.rightOutput());
    }
}
