#include "macro_oscillator/GrainEngine.h"

#include "macro_oscillator/DspUtil.h"

namespace plaits
{
void GrainEngine::Render (const EngineParameters& parameters, float* out, float* aux, std::size_t size,
                          bool* already_enveloped)
{
    (void) already_enveloped;

    const float root = noteToFrequency (parameters.note, sample_rate_);
    const float formant1 = noteToFrequency (24.0f + 84.0f * parameters.timbre, sample_rate_);
    const float formant2 = formant1 * semitonesToRatio (48.0f * parameters.harmonics - 24.0f);

    // Low notes may change the grain window; high ones keep the middle shape.
    const float shape = std::max (0.0f, 1.0f - 24.0f * root) * (parameters.morph - 0.33f) + 0.33f;
    const float b = parameters.harmonics < 0.5f ? 1.0f - 2.0f * parameters.harmonics : 0.0f;
    const float bleed = (2.0f - b) * b;

    grainlet_[0].Render (root, formant1, shape, bleed, aux, size);
    grainlet_[1].Render (root, formant2, shape, bleed, second_.data(), size);

    const float g = onePoleTan (0.3f * root);
    const float normalisation = 1.0f / (1.0f + g);
    for (std::size_t i = 0; i < size; ++i)
    {
        const float x = aux[i] + second_[i];
        const float low = (g * x + high_pass_state_) * normalisation;
        const float high = x - low;
        high_pass_state_ = g * high + low;
        out[i] = high;
    }
}
} // namespace plaits
