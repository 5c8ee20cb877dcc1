#include "macro_oscillator/GrainletOscillator.h"

#include "macro_oscillator/DspUtil.h"

namespace plaits
{
// The grain window over one carrier period: a piece of a raised sine whose attack and release
// the shape moves (fast attack at 0, symmetric in the middle, starting at its peak towards 1).
float GrainletOscillator::carrier (float phase, float shape)
{
    shape *= 3.0f;
    const auto segment = static_cast<int> (shape);
    const float r = 1.0f - (shape - static_cast<float> (segment));
    float u = 0.0f;
    if (segment == 0)
    {
        u = std::min ((15.0f * r * r * r + 1.0f) * phase, 1.0f) + 0.75f;
    }
    else if (segment == 1)
    {
        const float p = 0.499f * r * r * r + 0.001f;
        u = phase < p ? 0.5f * phase / p + 0.75f : 0.5f * (phase - p) / (1.0f - p) + 1.25f;
    }
    else
    {
        const float s = 1.0f - r;
        u = std::min ((14.5f * s * s * s + 0.5f) * phase + 0.25f, 0.75f);
    }
    return (sine (u) + 1.0f) * 0.25f;
}

float GrainletOscillator::grainlet (float carrier_phase, float formant_phase, float shape, float bleed)
{
    return (sine (formant_phase) + bleed) * carrier (carrier_phase, shape) / (1.0f + bleed);
}

void GrainletOscillator::Render (float carrier_frequency, float formant_frequency, float carrier_shape,
                                 float carrier_bleed, float* out, std::size_t size)
{
    carrier_frequency = clampf (carrier_frequency, 1.0e-7f, 0.125f);
    formant_frequency = std::min (formant_frequency, 0.25f);

    BlockRamp carrierRamp (carrier_frequency_, carrier_frequency, size);
    BlockRamp formantRamp (formant_frequency_, formant_frequency, size);
    BlockRamp shapeRamp (carrier_shape_, carrier_shape, size);
    BlockRamp bleedRamp (carrier_bleed_, carrier_bleed, size);

    float next = next_sample_;
    for (std::size_t i = 0; i < size; ++i)
    {
        float current = next;
        next = 0.0f;

        const float cf = carrierRamp.next();
        const float ff = formantRamp.next();
        const float shape = shapeRamp.next();
        const float bleed = bleedRamp.next();

        carrier_phase_ += cf;
        if (carrier_phase_ >= 1.0f)
        {
            carrier_phase_ -= 1.0f;
            const float reset_time = clampf (carrier_phase_ / cf, 0.0f, 1.0f);
            const float before = grainlet (1.0f, formant_phase_ + ff * (1.0f - reset_time), shape, bleed);
            formant_phase_ = reset_time * ff;
            const float after = grainlet (0.0f, 0.0f, shape, bleed);
            const float height = after - before;
            current += height * thisBlepSample (reset_time);
            next += height * nextBlepSample (reset_time);
        }
        else
        {
            formant_phase_ += ff;
            if (formant_phase_ >= 1.0f)
                formant_phase_ -= 1.0f;
        }

        next += grainlet (carrier_phase_, formant_phase_, shape, bleed);
        out[i] = current;
    }
    next_sample_ = next;
}
} // namespace plaits
