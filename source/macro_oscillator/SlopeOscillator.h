#pragma once

#include <cstddef>

namespace plaits
{
// Triangle whose rising part takes `pulse_width` of the period, with band-limited corners.
class SlopeOscillator
{
public:
    void Render (float frequency, float pulse_width, float* out, std::size_t size);

private:
    float phase_ = 0.0f;
    float next_sample_ = 0.0f;
    bool high_ = false;

    float frequency_ = 0.0f;
    float pulse_width_ = 0.5f;
};
} // namespace plaits
