#include "macro_oscillator/SlopeOscillator.h"

#include "macro_oscillator/DspUtil.h"

namespace plaits
{
void SlopeOscillator::Render (float frequency, float pulse_width, float* out, std::size_t size)
{
    frequency = clampf (frequency, 1.0e-6f, 0.25f);
    pulse_width = clampf (pulse_width, 2.0f * frequency, 1.0f - 2.0f * frequency);

    BlockRamp frequencyRamp (frequency_, frequency, size);
    BlockRamp widthRamp (pulse_width_, pulse_width, size);

    float next = next_sample_;
    for (std::size_t i = 0; i < size; ++i)
    {
        float current = next;
        next = 0.0f;

        const float f = frequencyRamp.next();
        const float pw = widthRamp.next();
        const float corner = (1.0f / pw + 1.0f / (1.0f - pw)) * f;

        phase_ += f;
        if (! high_ && phase_ >= pw)
        {
            const float t = clampf ((phase_ - pw) / f, 0.0f, 1.0f);
            current -= corner * thisBlampSample (t);
            next -= corner * nextBlampSample (t);
            high_ = true;
        }
        if (phase_ >= 1.0f)
        {
            phase_ -= 1.0f;
            const float t = clampf (phase_ / f, 0.0f, 1.0f);
            current += corner * thisBlampSample (t);
            next += corner * nextBlampSample (t);
            high_ = false;
        }

        next += phase_ < pw ? phase_ / pw : 1.0f - (phase_ - pw) / (1.0f - pw);
        out[i] = 2.0f * current - 1.0f;
    }
    next_sample_ = next;
}
} // namespace plaits
