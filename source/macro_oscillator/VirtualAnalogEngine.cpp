#include "macro_oscillator/VirtualAnalogEngine.h"

#include "macro_oscillator/DspUtil.h"

namespace plaits
{
float VirtualAnalogEngine::detune (float harmonics)
{
    const float x = clampf (2.05f * harmonics - 1.025f, -1.0f, 1.0f);
    const float sign = x >= 0.0f ? 1.0f : -1.0f;
    const float y = std::fabs (x) * 3.9999f;
    const auto index = static_cast<std::size_t> (y);
    float q = y - static_cast<float> (index);
    q = q * q * (3.0f - 2.0f * q);
    q = q * q * (3.0f - 2.0f * q);
    const float a = intervals[index];
    const float b = intervals[std::min (index + 1, intervals.size() - 1)];
    return sign * (a + (b - a) * q);
}

void VirtualAnalogEngine::Render (const EngineParameters& parameters, float* out, float* aux, std::size_t size,
                                  bool* already_enveloped)
{
    (void) already_enveloped;

    const float timbre = parameters.timbre;
    const float morph = parameters.morph;

    // Hard-synced pulse: the sync interval climbs over the upper half of timbre.
    const float pulse_width = clampf (1.3f * timbre - 0.15f, 0.005f, 0.5f);
    const float sync_amount = timbre < 0.5f ? 0.0f : (timbre - 0.5f) * (timbre - 0.5f) * 4.0f * 48.0f;
    const float master_frequency = noteToFrequency (parameters.note, sample_rate_);
    const float pulse_frequency = noteToFrequency (parameters.note + sync_amount, sample_rate_);
    pulse_.Render (master_frequency, pulse_frequency, pulse_width, aux, size);

    // Saw: notch width and saw-to-triangle shape from morph.
    float saw_width = 1.1f * (morph < 0.5f ? morph + 0.5f : 1.0f - 2.0f * (morph - 0.5f));
    saw_width = clampf (saw_width, 0.005f, 1.0f);
    const float saw_shape = clampf (10.0f - 21.0f * morph, 0.0f, 1.0f);
    const float saw_frequency = noteToFrequency (parameters.note + detune (parameters.harmonics), sample_rate_);
    saw_.Render (saw_frequency, saw_width, saw_shape, saw_buffer_.data(), size);

    // Balance: whichever of the two is louder is held at full level.
    const float p = std::min (8.0f * timbre, 1.0f);
    const float s = clampf (8.0f * (1.0f - morph), 0.02f, 1.0f);
    const float n = 1.0f / std::max (p, s);
    BlockRamp pulseGain (pulse_gain_, 0.3f * p * n, size);
    BlockRamp sawGain (saw_gain_, 0.5f * s * n, size);
    for (std::size_t i = 0; i < size; ++i)
        out[i] = pulseGain.next() * aux[i] + sawGain.next() * saw_buffer_[i];
}
} // namespace plaits
