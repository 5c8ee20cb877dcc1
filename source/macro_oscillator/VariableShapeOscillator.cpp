#include "macro_oscillator/VariableShapeOscillator.h"

#include "macro_oscillator/DspUtil.h"

namespace plaits
{
namespace
{
    constexpr float maxFrequency = 0.25f;

    float clampedWidth (float width, float frequency)
    {
        return frequency >= maxFrequency ? 0.5f : clampf (width, 2.0f * frequency, 1.0f - 2.0f * frequency);
    }
} // namespace

void VariableShapeOscillator::Render (float master_frequency, float frequency, float pulse_width, float* out,
                                      std::size_t size)
{
    master_frequency = std::min (master_frequency, maxFrequency);
    frequency = std::min (frequency, maxFrequency);
    pulse_width = clampedWidth (pulse_width, frequency);

    BlockRamp masterRamp (master_frequency_, master_frequency, size);
    BlockRamp frequencyRamp (frequency_, frequency, size);
    BlockRamp widthRamp (pulse_width_, pulse_width, size);

    float next = next_sample_;
    for (std::size_t i = 0; i < size; ++i)
    {
        float current = next;
        next = 0.0f;

        const float mf = masterRamp.next();
        const float f = frequencyRamp.next();
        const float pw = widthRamp.next();

        // Adds a band-limited step of height `height` at fraction t back from the sample's end.
        auto step = [&] (float height, float t)
        {
            t = clampf (t, 0.0f, 1.0f);
            current += height * thisBlepSample (t);
            next += height * nextBlepSample (t);
        };

        master_phase_ += mf;
        if (master_phase_ >= 1.0f)
        {
            master_phase_ -= 1.0f;
            const float reset_time = master_phase_ / mf;

            // The slave's own edges between the previous sample and the reset.
            float phase_at_reset = slave_phase_ + f * (1.0f - reset_time);
            if (! high_ && phase_at_reset >= pw)
            {
                step (1.0f, (phase_at_reset - pw) / f + reset_time);
                high_ = true;
            }
            if (phase_at_reset >= 1.0f)
            {
                phase_at_reset -= 1.0f;
                step (-1.0f, phase_at_reset / f + reset_time);
                high_ = false;
            }

            // The reset itself.
            slave_phase_ = reset_time * f;
            const bool high_after = slave_phase_ >= pw;
            if (high_after != high_)
                step (high_after ? 1.0f : -1.0f, reset_time);
            high_ = high_after;
        }
        else
        {
            slave_phase_ += f;
            if (! high_ && slave_phase_ >= pw)
            {
                step (1.0f, (slave_phase_ - pw) / f);
                high_ = true;
            }
            if (slave_phase_ >= 1.0f)
            {
                slave_phase_ -= 1.0f;
                step (-1.0f, slave_phase_ / f);
                high_ = false;
                if (slave_phase_ >= pw)
                {
                    step (1.0f, (slave_phase_ - pw) / f);
                    high_ = true;
                }
            }
        }

        next += high_ ? 1.0f : 0.0f;
        out[i] = 2.0f * current - 1.0f;
    }
    next_sample_ = next;
}
} // namespace plaits
