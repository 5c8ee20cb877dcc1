#pragma once

#include "macro_oscillator/DspUtil.h"

#include <array>
#include <cstddef>

namespace plaits
{
// A bank of consecutive harmonics of one fundamental. Harmonic n is the n-th Chebyshev polynomial
// of sin (2 pi phase), a unit sinusoid at n times the fundamental, so the bank never produces a
// partial other than the ones it is asked for; partials at or above half the sample rate are
// silenced and the ones approaching it faded.
template <std::size_t numHarmonics>
class HarmonicOscillator
{
public:
    void Render (int first_harmonic, float frequency, const float* amplitudes, float* out, std::size_t size,
                 bool accumulate)
    {
        frequency = std::min (frequency, 0.5f);

        std::array<float, numHarmonics> targets {};
        std::array<float, numHarmonics> increments {};
        std::array<float, numHarmonics> levels = amplitudes_;
        const float step = 1.0f / static_cast<float> (size);
        for (std::size_t h = 0; h < numHarmonics; ++h)
        {
            const auto n = static_cast<float> (first_harmonic + static_cast<int> (h));
            const float partial = n * frequency;
            targets[h] = partial < 0.5f ? amplitudes[h] * (1.0f - 2.0f * partial) : 0.0f;
            increments[h] = (targets[h] - levels[h]) * step;
        }

        BlockRamp frequencyRamp (frequency_, frequency, size);
        for (std::size_t i = 0; i < size; ++i)
        {
            phase_ += frequencyRamp.next();
            if (phase_ >= 1.0f)
                phase_ -= 1.0f;
            const float x = sine (phase_);
            const float twoX = 2.0f * x;

            // Chebyshev recurrence up to the first harmonic of the bank, then summed.
            float previous = 1.0f;
            float current = x;
            for (int n = 1; n < first_harmonic; ++n)
            {
                const float following = twoX * current - previous;
                previous = current;
                current = following;
            }
            float sum = 0.0f;
            for (std::size_t h = 0; h < numHarmonics; ++h)
            {
                levels[h] += increments[h];
                sum += levels[h] * current;
                const float following = twoX * current - previous;
                previous = current;
                current = following;
            }
            out[i] = accumulate ? out[i] + sum : sum;
        }
        amplitudes_ = targets;
    }

private:
    float phase_ = 0.0f;
    float frequency_ = 0.0f;
    std::array<float, numHarmonics> amplitudes_ {};
};
} // namespace plaits
