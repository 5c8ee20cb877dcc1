#include "macro_oscillator/AdditiveEngine.h"

#include "macro_oscillator/DspUtil.h"

namespace plaits
{
void AdditiveEngine::updateAmplitudes (float first, float width, float bumps)
{
    float sum = 0.001f;
    for (std::size_t i = 0; i < numHarmonics; ++i)
    {
        const float t = std::fabs (static_cast<float> (integer_harmonics[i]) + first) * width;
        const float envelope = 2.0f * std::max (0.0f, 1.0f - t);
        float v = (sine (t * bumps + 0.25f) + 1.0f) * envelope * envelope;
        v *= v;
        v *= v;
        amplitudes_[i] += (v - amplitudes_[i]) * 0.001f;
        sum += amplitudes_[i];
    }
    // The levels played are normalised to a constant sum; the smoothed state is kept as it is.
    const float normalisation = 1.0f / sum;
    for (std::size_t i = 0; i < numHarmonics; ++i)
        levels_[i] = amplitudes_[i] * normalisation;
}

void AdditiveEngine::Render (const EngineParameters& parameters, float* out, float* aux, std::size_t size,
                             bool* already_enveloped)
{
    (void) already_enveloped;

    const float root = noteToFrequency (parameters.note, sample_rate_);

    // Bump width narrows with morph, more bumps appear with harmonics, timbre slides them up.
    const float spread = (1.0f - 0.6f * parameters.harmonics) * parameters.morph;
    const float width = 1.99f * spread * spread * spread + 0.01f;
    const float bumps = 16.0f * parameters.harmonics * parameters.harmonics;
    const float spacing = (1.0f / width - 1.0f) / (bumps + 1.0f);
    const float first = 0.5f * spacing - (23.0f + spacing) * parameters.timbre;
    updateAmplitudes (first, width, bumps);

    banks_[0].Render (1, root, levels_.data(), out, size, false);
    banks_[1].Render (1 + static_cast<int> (harmonicsPerBank), root, levels_.data() + harmonicsPerBank, out, size,
                      true);
    std::copy (out, out + size, aux);
}
} // namespace plaits
