#include "macro_oscillator/VariableSawOscillator.h"

#include "macro_oscillator/DspUtil.h"

namespace plaits
{
namespace
{
    constexpr float maxFrequency = 0.25f;
    constexpr float notchHeight = 1.2f;

    // Naive value: shape x triangle + (1 - shape) x notched saw.
    float naiveValue (float phase, float width, float shape)
    {
        const float triangle = phase < width ? phase / width : 1.0f - (phase - width) / (1.0f - width);
        const float notch = phase < width ? phase : notchHeight;
        return shape * triangle + (1.0f - shape) * notch;
    }
} // namespace

void VariableSawOscillator::Render (float frequency, float pulse_width, float waveshape, float* out, std::size_t size)
{
    frequency = std::min (frequency, maxFrequency);
    pulse_width = frequency >= maxFrequency ? 0.5f : clampf (pulse_width, 2.0f * frequency, 1.0f - 2.0f * frequency);

    BlockRamp frequencyRamp (frequency_, frequency, size);
    BlockRamp widthRamp (pulse_width_, pulse_width, size);
    BlockRamp shapeRamp (waveshape_, waveshape, size);

    float next = next_sample_;
    for (std::size_t i = 0; i < size; ++i)
    {
        float current = next;
        next = 0.0f;

        const float f = frequencyRamp.next();
        const float pw = widthRamp.next();
        const float shape = shapeRamp.next();

        // Slope change of the triangle at its corners, in value per sample.
        const float corner = (1.0f / pw + 1.0f / (1.0f - pw)) * f * shape;

        phase_ += f;
        if (! high_ && phase_ >= pw)
        {
            const float t = clampf ((phase_ - pw) / f, 0.0f, 1.0f);
            const float height = (notchHeight - pw) * (1.0f - shape);
            current += height * thisBlepSample (t) - corner * thisBlampSample (t);
            next += height * nextBlepSample (t) - corner * nextBlampSample (t);
            high_ = true;
        }
        if (phase_ >= 1.0f)
        {
            phase_ -= 1.0f;
            const float t = clampf (phase_ / f, 0.0f, 1.0f);
            const float height = -notchHeight * (1.0f - shape);
            current += height * thisBlepSample (t) + corner * thisBlampSample (t);
            next += height * nextBlepSample (t) + corner * nextBlampSample (t);
            high_ = false;
        }

        next += naiveValue (phase_, pw, shape);
        out[i] = (2.0f * current - 1.0f) / notchHeight;
    }
    next_sample_ = next;
}
} // namespace plaits
