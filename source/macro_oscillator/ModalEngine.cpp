#include "macro_oscillator/ModalEngine.h"

namespace plaits
{
// Linear-congruential noise in 0 ... 1. Each engine keeps its own generator state, so voices and
// instruments never share (or race on) one and a render is repeatable.
float ModalEngine::nextRandom()
{
    random_state_ = random_state_ * 1664525u + 1013904223u;
    return static_cast<float> (random_state_) * (1.0f / 4294967296.0f);
}

void ModalEngine::Render (const EngineParameters& parameters, float* out, float* aux, std::size_t size,
                          bool* already_enveloped)
{
    (void) already_enveloped;
    std::fill (out, out + size, 0.0f);

    structure_ += (parameters.harmonics - structure_) * 0.01f;
    const float root = noteToFrequency (parameters.note, sample_rate_);
    const float accent = parameters.accent;
    const float brightness = 0.25f * accent * (1.0f - parameters.timbre) + parameters.timbre;
    const float damping = 0.25f * accent * (1.0f - parameters.morph) + parameters.morph;
    const bool sustain = parameters.trigger == TRIGGER_UNPATCHED;

    // Excitation: filtered dust while a note is held, an impulse on a trigger otherwise.
    const float bright = (2.0f - brightness) * brightness - 0.5f;
    float cutoff =
        sustain ? 4.0f * root * semitonesToRatio (36.0f * bright) : 2.0f * root * semitonesToRatio (60.0f * bright);
    cutoff = std::min (cutoff, 0.499f);

    if (sustain)
    {
        const float t2 = parameters.timbre * parameters.timbre;
        const float density = 0.99995f * t2 * t2 + 0.00005f;
        const float gain = (4.0f - 3.0f * density) * accent;
        const float inverse_density = 1.0f / density;
        for (std::size_t i = 0; i < size; ++i)
        {
            const float u = nextRandom();
            aux[i] = (u < density ? u * inverse_density : 0.0f) * gain;
        }
    }
    else
    {
        std::fill (aux, aux + size, 0.0f);
        if (parameters.trigger == TRIGGER_RISING_EDGE)
            aux[0] = semitonesToRatio (24.0f * cutoff * cutoff) * (0.12f + 0.08f * accent) * (1.0f - 0.5f * damping)
                     / cutoff;
    }

    excitation_filter_.setFrequencyAndDamping (cutoff, sustain ? 1.0f / 0.7f : 1.0f / 1.5f);
    for (std::size_t i = 0; i < size; ++i)
        aux[i] = excitation_filter_.processLowPass (aux[i]);

    // Mode tuning: a stretched (or compressed) harmonic series.
    const float stiffness = interpolate (lut_stiffness, 64.0f * structure_);
    const float multiplier = stiffness < 0.0f ? 0.93f : 0.98f;
    const float base = root / (1.0f + stiffness * (1.0f + multiplier));
    const float q_scale = 500.0f * semitonesToRatio (79.7f * damping) * semitonesToRatio (79.7f * damping);
    const float e = (1.0f - 0.3f * damping) * (1.0f - 0.3f * structure_) * brightness;
    const float q_loss = (2.0f - e) * e * 0.85f + 0.15f;

    // Mode coefficients for this call: g = tan (pi f), (r + g) and h of the state-variable form.
    std::array<float, numModes> g {}, rg {}, h {}, gains {};
    float stretch = 1.0f;
    float stretch_increment = stiffness;
    float q_loss_power = 1.0f;
    for (std::size_t j = 0; j < numModes; ++j)
    {
        const float frequency = std::min (0.499f, stretch * base * static_cast<float> (j + 1));
        const float q = 1.0f + frequency * q_scale * q_loss_power;
        const float r = 1.0f / q;
        g[j] = svfTan (frequency);
        rg[j] = r + g[j];
        h[j] = 1.0f / (1.0f + r * g[j] + g[j] * g[j]);
        gains[j] = (1.0f - 2.0f * frequency) * mode_amplitude[j];
        stretch += stretch_increment;
        stretch_increment *= multiplier;
        q_loss_power *= q_loss;
    }

    // The band-pass bank runs on local copies of its state, four modes at a time, so that the
    // compiler keeps them in registers and runs the four filters side by side.
    for (std::size_t j = 0; j < numModes; j += 4)
    {
        std::array<float, 4> s1 {}, s2 {};
        for (std::size_t k = 0; k < 4; ++k)
        {
            s1[k] = mode_state_[j + k][0];
            s2[k] = mode_state_[j + k][1];
        }
        for (std::size_t i = 0; i < size; ++i)
        {
            const float x = aux[i];
            float sum = 0.0f;
            for (std::size_t k = 0; k < 4; ++k)
            {
                const float hp = (x - rg[j + k] * s1[k] - s2[k]) * h[j + k];
                const float bp = g[j + k] * hp + s1[k];
                s1[k] = g[j + k] * hp + bp;
                const float lp = g[j + k] * bp + s2[k];
                s2[k] = g[j + k] * bp + lp;
                sum += gains[j + k] * bp;
            }
            out[i] += sum;
        }
        for (std::size_t k = 0; k < 4; ++k)
        {
            mode_state_[j + k][0] = s1[k];
            mode_state_[j + k][1] = s2[k];
        }
    }
}
} // namespace plaits
