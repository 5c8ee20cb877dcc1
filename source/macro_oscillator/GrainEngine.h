#pragma once

#include "macro_oscillator/Engine.h"
#include "macro_oscillator/GrainletOscillator.h"

#include <array>

namespace plaits
{
// Two grainlet oscillators sharing a carrier, each with its own formant, through a high-pass.
class GrainEngine : public Engine
{
public:
    explicit GrainEngine (const float& sample_rate)
        : sample_rate_ (sample_rate)
    {
    }

    void Render (const EngineParameters& parameters, float* out, float* aux, std::size_t size,
                 bool* already_enveloped) override;

    EngineOutputSettings outputSettings() const override { return { 0.7f, 0.6f, false }; }

private:
    const float& sample_rate_;
    std::array<GrainletOscillator, 2> grainlet_;
    std::array<float, 2048> second_ {};
    float high_pass_state_ = 0.0f;
};
} // namespace plaits
