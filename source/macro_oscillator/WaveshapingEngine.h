#pragma once

#include "macro_oscillator/Engine.h"
#include "macro_oscillator/SlopeOscillator.h"

namespace plaits
{
// A slope oscillator through a morphing waveshaper and a wavefolder; both are tamed at high
// pitches so that the folds stay below half the sample rate.
class WaveshapingEngine : public Engine
{
public:
    explicit WaveshapingEngine (const float& sample_rate)
        : sample_rate_ (sample_rate)
    {
    }

    void Render (const EngineParameters& parameters, float* out, float* aux, std::size_t size,
                 bool* already_enveloped) override;

    EngineOutputSettings outputSettings() const override { return { 0.7f, 0.6f, false }; }

private:
    const float& sample_rate_;
    SlopeOscillator slope_;
    float shape_ = 0.0f;
    float wavefolder_gain_ = 0.0f;
};
} // namespace plaits
