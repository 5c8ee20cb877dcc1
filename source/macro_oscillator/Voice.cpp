#include "macro_oscillator/Voice.h"

#include "macro_oscillator/AdditiveEngine.h"
#include "macro_oscillator/DspUtil.h"
#include "macro_oscillator/FMEngine.h"
#include "macro_oscillator/GrainEngine.h"
#include "macro_oscillator/ModalEngine.h"
#include "macro_oscillator/VirtualAnalogEngine.h"
#include "macro_oscillator/WaveshapingEngine.h"

namespace plaits
{
namespace
{
    constexpr std::size_t triggerDelay = 3;
}

Voice::Voice()
{
    engines_.push_back (std::make_unique<VirtualAnalogEngine> (sample_rate_));
    engines_.push_back (std::make_unique<WaveshapingEngine> (sample_rate_));
    engines_.push_back (std::make_unique<FMEngine> (sample_rate_));
    engines_.push_back (std::make_unique<GrainEngine> (sample_rate_));
    engines_.push_back (std::make_unique<AdditiveEngine> (sample_rate_));
    engines_.push_back (std::make_unique<ModalEngine> (sample_rate_));
}

Voice::~Voice() = default;

void Voice::clearBuffers()
{
    out_buffer_.fill (0.0f);
    aux_buffer_.fill (0.0f);
}

void Voice::resetEngines()
{
    for (auto& engine : engines_)
        engine->Reset();
}

float Voice::modulationAmount (float x) { return 1.05f * x * std::max (0.05f, std::fabs (x) - 0.05f); }

void Voice::Render (const Patch& patch, const Modulations& modulations, std::size_t size)
{
    size = std::min (size, maxBlockSize);

    // Trigger, delayed by three calls so that a pitch written with it has settled.
    trigger_delay_[trigger_delay_write_] = modulations.trigger;
    const float delayed_trigger =
        trigger_delay_[(trigger_delay_write_ + trigger_delay_.size() - triggerDelay) % trigger_delay_.size()];
    trigger_delay_write_ = (trigger_delay_write_ + 1) % trigger_delay_.size();

    bool rising_edge = false;
    if (! trigger_state_ && delayed_trigger > 0.3f)
    {
        trigger_state_ = true;
        rising_edge = true;
        decay_envelope_ = 1.0f;
        engine_cv_ = modulations.engine;
    }
    else if (trigger_state_ && delayed_trigger < 0.1f)
    {
        trigger_state_ = false;
    }
    if (! modulations.trigger_patched)
        engine_cv_ = modulations.engine;

    // Engine choice, with hysteresis against flicker between two neighbours.
    float x = static_cast<float> (patch.engine) + static_cast<float> (numEngines - 1) * engine_cv_;
    x += x > static_cast<float> (engine_index_) ? -0.25f : 0.25f;
    engine_index_ = std::clamp (static_cast<int> (x + 0.5f), 0, static_cast<int> (numEngines) - 1);
    if (engine_index_ != previous_engine_index_)
    {
        engines_[static_cast<std::size_t> (engine_index_)]->Reset();
        previous_engine_index_ = engine_index_;
    }

    decay_envelope_ *=
        1.0f - 400.0f * static_cast<float> (size) / sample_rate_ * semitonesToRatio (-96.0f * patch.decay);

    EngineParameters p;
    p.trigger = modulations.trigger_patched ? (rising_edge ? TRIGGER_RISING_EDGE : TRIGGER_LOW) : TRIGGER_UNPATCHED;
    p.accent = modulations.level_patched
                   ? std::max (0.0f, 1.3f * modulations.level / (std::fabs (modulations.level) + 0.3f))
                   : 0.8f;
    p.harmonics = clampf (patch.harmonics + modulations.harmonics, 0.0f, 1.0f);

    float frequency_source = 1.0f;
    if (modulations.frequency_patched)
        frequency_source = modulations.frequency;
    else if (modulations.trigger_patched)
        frequency_source = 48.0f * decay_envelope_ * decay_envelope_;
    p.note = clampf (patch.note + (previous_note_ + modulations.note) * 0.5f
                         + modulationAmount (patch.frequency_modulation_amount) * frequency_source,
                     -119.0f, 120.0f);
    previous_note_ = modulations.note;

    const float timbre_source =
        modulations.timbre_patched ? modulations.timbre : (modulations.trigger_patched ? decay_envelope_ : 0.0f);
    p.timbre = clampf (patch.timbre + modulationAmount (patch.timbre_modulation_amount) * timbre_source, 0.0f, 1.0f);

    const float morph_source =
        modulations.morph_patched ? modulations.morph : (modulations.trigger_patched ? decay_envelope_ : 0.0f);
    p.morph = clampf (patch.morph + modulationAmount (patch.morph_modulation_amount) * morph_source, 0.0f, 1.0f);

    auto& engine = *engines_[static_cast<std::size_t> (engine_index_)];
    bool already_enveloped = engine.outputSettings().already_enveloped;
    engine.Render (p, out_buffer_.data(), aux_buffer_.data(), size, &already_enveloped);
}
} // namespace plaits
