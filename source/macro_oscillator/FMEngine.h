#pragma once

#include "macro_oscillator/Engine.h"

#include <array>
#include <cstdint>

namespace plaits
{
// Two-operator phase modulation with feedback, run at four times the sample rate and decimated.
class FMEngine : public Engine
{
public:
    explicit FMEngine (const float& sample_rate)
        : sample_rate_ (sample_rate)
    {
    }

    void Render (const EngineParameters& parameters, float* out, float* aux, std::size_t size,
                 bool* already_enveloped) override;

    EngineOutputSettings outputSettings() const override { return { 0.6f, 0.6f, false }; }

    static constexpr std::size_t oversampling = 4;
    // Half of the symmetric decimation filter over two output samples of four sub-steps each.
    static constexpr std::array<float, 4> fir_coefficient { 0.02442415f, 0.09297315f, 0.16712938f, 0.21547332f };

private:
    const float& sample_rate_;

    uint32_t carrier_phase_ = 0;
    uint32_t modulator_phase_ = 0;
    float previous_sample_ = 0.0f; // feedback memory
    std::array<float, oversampling> history_ {};

    float carrier_frequency_ = 0.0f;
    float modulator_frequency_ = 0.0f;
    float amount_ = 0.0f;
    float feedback_ = 0.0f;
};
} // namespace plaits
