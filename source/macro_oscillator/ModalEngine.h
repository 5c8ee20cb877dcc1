#pragma once

#include "macro_oscillator/DspUtil.h"
#include "macro_oscillator/Engine.h"

#include <array>
#include <cstdint>

namespace plaits
{
// A bank of 24 resonant modes, tuned by a stiffness that stretches or compresses their series,
// excited by sparse or dense noise (held notes) or by an impulse on a trigger.
class ModalEngine : public Engine
{
public:
    explicit ModalEngine (const float& sample_rate)
        : sample_rate_ (sample_rate)
    {
    }

    void Render (const EngineParameters& parameters, float* out, float* aux, std::size_t size,
                 bool* already_enveloped) override;

    EngineOutputSettings outputSettings() const override { return { -1.0f, 0.8f, true }; }

    static constexpr std::size_t numModes = 24;
    static constexpr std::array<float, numModes> mode_amplitude {
        0.25f,    0.24955f, 0.2482f,  0.24597f, 0.24286f, 0.23891f, 0.23414f, 0.22858f,
        0.22227f, 0.21527f, 0.20761f, 0.19936f, 0.19058f, 0.18132f, 0.17165f, 0.16165f,
        0.15139f, 0.14094f, 0.13037f, 0.11976f, 0.10919f, 0.09874f, 0.08847f, 0.07847f,
    };

private:
    float nextRandom();

    const float& sample_rate_;
    float structure_ = 0.0f;
    uint32_t random_state_ = 0;
    StateVariableFilter excitation_filter_;
    std::array<std::array<float, 2>, numModes> mode_state_ {}; // band-pass states of the modes
};
} // namespace plaits
