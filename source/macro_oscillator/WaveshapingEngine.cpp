#include "macro_oscillator/WaveshapingEngine.h"

#include "macro_oscillator/DspUtil.h"

#include <array>

namespace plaits
{
namespace
{
    const std::array<const std::array<int16_t, 257>*, 5> waveshapers {
        &lut_ws_inverse_tan, &lut_ws_inverse_sin, &lut_ws_linear, &lut_ws_bump, &lut_ws_double_bump,
    };

    float cube (float x) { return x * x * x; }

    // Linear read of a 16-bit waveshaper at 128 + 127 x.
    float readWaveshaper (const std::array<int16_t, 257>& table, float x)
    {
        return interpolate (table, x * 127.0f + 128.0f) * (1.0f / 32768.0f);
    }
} // namespace

void WaveshapingEngine::Render (const EngineParameters& parameters, float* out, float* aux, std::size_t size,
                                bool* already_enveloped)
{
    (void) already_enveloped;

    const float root = noteToFrequency (parameters.note, sample_rate_);
    const float pulse_width = parameters.morph * 0.45f + 0.5f;
    slope_.Render (root, pulse_width, aux, size);

    // The higher the note (and the sharper the slope), the less shaping and folding it gets.
    const float k = std::fabs (parameters.morph - 0.5f) * 5.0f + 3.0f;
    const float tame1 = cube (clampf (1.0f - (root * k - 1.0f / 32.0f) / (0.5f - 1.0f / 32.0f), 0.0f, 1.0f));
    const float h = 2.0f * std::fabs (parameters.harmonics - 0.5f);
    const float tame2 = cube (
        clampf (1.0f - (root * k * (5.0f * h * tame1 + 3.0f) - 1.0f / 24.0f) / (0.5f - 1.0f / 24.0f), 0.0f, 1.0f));

    BlockRamp shapeRamp (shape_, 0.5f + (parameters.harmonics - 0.5f) * tame1, size);
    BlockRamp foldRamp (wavefolder_gain_, 0.03f + 0.46f * parameters.timbre * tame2, size);

    for (std::size_t i = 0; i < size; ++i)
    {
        const float x = aux[i];
        const float position = clampf (shapeRamp.next(), 0.0f, 1.0f) * 3.9999f;
        const auto index = static_cast<std::size_t> (position);
        const float fade = position - static_cast<float> (index);
        const float a = readWaveshaper (*waveshapers[index], x);
        const float b = readWaveshaper (*waveshapers[std::min (index + 1, waveshapers.size() - 1)], x);
        const float shaped = a + (b - a) * fade;
        out[i] = interpolateHermite (lut_fold, (foldRamp.next() * shaped + 0.5f) * 512.0f);
    }
}
} // namespace plaits
