#pragma once

#include "macro_oscillator/Engine.h"
#include "macro_oscillator/HarmonicOscillator.h"

#include <array>

namespace plaits
{
// 24 harmonics whose levels follow a spectral bump (or a comb of bumps) that timbre moves.
class AdditiveEngine : public Engine
{
public:
    explicit AdditiveEngine (const float& sample_rate)
        : sample_rate_ (sample_rate)
    {
    }

    void Render (const EngineParameters& parameters, float* out, float* aux, std::size_t size,
                 bool* already_enveloped) override;

    EngineOutputSettings outputSettings() const override { return { 0.8f, 0.8f, false }; }

    static constexpr std::size_t numHarmonics = 24;
    static constexpr std::size_t harmonicsPerBank = 12;
    static constexpr std::array<int, numHarmonics> integer_harmonics {
        0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23,
    };

    // Harmonic levels of the last call, normalised to a sum just below 1.
    const std::array<float, numHarmonics>& levels() const { return levels_; }

private:
    void updateAmplitudes (float first, float width, float bumps);

    const float& sample_rate_;
    std::array<float, numHarmonics> amplitudes_ {};
    std::array<float, numHarmonics> levels_ {};
    std::array<HarmonicOscillator<harmonicsPerBank>, 2> banks_;
};
} // namespace plaits
