#pragma once

#include <cstddef>

namespace plaits
{
// Windowed sine grains at a formant frequency, restarted on every period of the carrier.
class GrainletOscillator
{
public:
    void Render (float carrier_frequency, float formant_frequency, float carrier_shape, float carrier_bleed, float* out,
                 std::size_t size);

private:
    static float carrier (float phase, float shape);
    static float grainlet (float carrier_phase, float formant_phase, float shape, float bleed);

    float carrier_phase_ = 0.0f;
    float formant_phase_ = 0.0f;
    float next_sample_ = 0.0f;

    float carrier_frequency_ = 0.0f;
    float formant_frequency_ = 0.0f;
    float carrier_shape_ = 0.0f;
    float carrier_bleed_ = 0.0f;
};
} // namespace plaits
