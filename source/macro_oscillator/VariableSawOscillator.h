#pragma once

#include <cstddef>

namespace plaits
{
// Saw with a movable notch that morphs into a triangle of variable slope, band-limited.
class VariableSawOscillator
{
public:
    void Render (float frequency, float pulse_width, float waveshape, float* out, std::size_t size);

private:
    float phase_ = 0.0f;
    float next_sample_ = 0.0f;
    bool high_ = false;

    float frequency_ = 0.0f;
    float pulse_width_ = 0.5f;
    float waveshape_ = 0.0f;
};
} // namespace plaits
