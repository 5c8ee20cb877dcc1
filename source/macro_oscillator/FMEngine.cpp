#include "macro_oscillator/FMEngine.h"

#include "macro_oscillator/DspUtil.h"

namespace plaits
{
namespace
{
    constexpr float phaseScale = 4294967296.0f;

    uint32_t toPhase (float cycles) { return static_cast<uint32_t> (static_cast<int64_t> (cycles * phaseScale)); }
} // namespace

void FMEngine::Render (const EngineParameters& parameters, float* out, float* aux, std::size_t size,
                       bool* already_enveloped)
{
    (void) already_enveloped;

    // Frequencies per sub-step: two octaves down is the same pitch at four times the rate.
    const float note = parameters.note - 24.0f;
    const float ratio = interpolate (lut_fm_frequency_quantizer, parameters.harmonics * 128.0f);
    const float modulator_note = note + ratio;
    const float carrier_frequency = noteToFrequency (note, sample_rate_);
    const float modulator_frequency = clampf (noteToFrequency (modulator_note, sample_rate_), 0.0f, 0.5f);

    // Less modulation for high modulators, which would otherwise fold over.
    const float attenuation = clampf (1.0f - 0.025f * (modulator_note - 72.0f), 0.0f, 1.0f);
    const float amount = 2.0f * parameters.timbre * parameters.timbre * attenuation * attenuation;
    const float feedback = 2.0f * parameters.morph - 1.0f;

    BlockRamp carrierRamp (carrier_frequency_, carrier_frequency, size);
    BlockRamp modulatorRamp (modulator_frequency_, modulator_frequency, size);
    BlockRamp amountRamp (amount_, amount, size);
    BlockRamp feedbackRamp (feedback_, feedback, size);

    const auto [c0, c1, c2, c3] = fir_coefficient;
    for (std::size_t i = 0; i < size; ++i)
    {
        const uint32_t carrier_increment = toPhase (carrierRamp.next());
        const float modulator_increment = modulatorRamp.next() * phaseScale;
        const float pm_amount = amountRamp.next();
        const float b = feedbackRamp.next();
        const float feedback_amount = b * b;

        std::array<float, oversampling> x {};
        for (std::size_t j = 0; j < oversampling; ++j)
        {
            const float y = previous_sample_;
            if (b < 0.0f)
                modulator_phase_ += static_cast<uint32_t> (modulator_increment * (1.0f + 0.5f * feedback_amount * y));
            else
                modulator_phase_ += static_cast<uint32_t> (modulator_increment);
            const uint32_t modulator_offset = b > 0.0f ? toPhase (0.25f * feedback_amount * y) : 0u;
            const float modulator = sine (modulator_phase_ + modulator_offset);

            carrier_phase_ += carrier_increment;
            x[j] = sine (carrier_phase_ + toPhase (pm_amount * modulator));
            previous_sample_ += (x[j] - previous_sample_) * 0.05f;
        }

        out[i] = c3 * x[0] + c2 * x[1] + c1 * x[2] + c0 * x[3] + c0 * history_[0] + c1 * history_[1] + c2 * history_[2]
                 + c3 * history_[3];
        aux[i] = x[3];
        history_ = x;
    }
}
} // namespace plaits
