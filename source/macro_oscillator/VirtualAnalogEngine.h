#pragma once

#include "macro_oscillator/Engine.h"
#include "macro_oscillator/VariableSawOscillator.h"
#include "macro_oscillator/VariableShapeOscillator.h"

#include <array>

namespace plaits
{
// A hard-synced pulse plus a saw that morphs into a triangle, detuned by musical intervals.
class VirtualAnalogEngine : public Engine
{
public:
    explicit VirtualAnalogEngine (const float& sample_rate)
        : sample_rate_ (sample_rate)
    {
    }

    void Render (const EngineParameters& parameters, float* out, float* aux, std::size_t size,
                 bool* already_enveloped) override;

    EngineOutputSettings outputSettings() const override { return { 0.8f, 0.8f, false }; }

    // Detune of the saw, in semitones, over the harmonics control.
    static constexpr std::array<float, 5> intervals { 0.0f, 7.01f, 12.01f, 19.01f, 24.01f };
    static float detune (float harmonics);

private:
    const float& sample_rate_;
    VariableShapeOscillator pulse_;
    VariableSawOscillator saw_;
    std::array<float, 2048> saw_buffer_ {};
    float pulse_gain_ = 0.0f;
    float saw_gain_ = 0.0f;
};
} // namespace plaits
