#pragma once

#include <cstddef>

namespace plaits
{
// Pulse oscillator hard-synced to a master oscillator, with band-limited edges: low (-1) while
// its phase is below the pulse width, high (+1) after it.
class VariableShapeOscillator
{
public:
    void Render (float master_frequency, float frequency, float pulse_width, float* out, std::size_t size);

private:
    float master_phase_ = 0.0f;
    float slave_phase_ = 0.0f;
    float next_sample_ = 0.0f;
    bool high_ = false;

    float master_frequency_ = 0.0f;
    float frequency_ = 0.0f;
    float pulse_width_ = 0.5f;
};
} // namespace plaits
