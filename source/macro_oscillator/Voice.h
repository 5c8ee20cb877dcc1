#pragma once

#include "macro_oscillator/Engine.h"

#include <array>
#include <memory>
#include <vector>

namespace plaits
{
// The macro-oscillator voice: picks one of six engines and turns a patch and its modulations
// into a block of samples at its sample rate. It allocates only at construction.
class Voice
{
public:
    static constexpr std::size_t maxBlockSize = 2048;
    static constexpr std::size_t numEngines = 6;

    Voice();
    ~Voice();

    // Fills the output buffer with `size` (at most 2048) samples.
    void Render (const Patch& patch, const Modulations& modulations, std::size_t size);

    const float* output() const { return out_buffer_.data(); }
    const float* auxiliary() const { return aux_buffer_.data(); }

    void setSampleRate (float sample_rate) { sample_rate_ = sample_rate; }
    float sampleRate() const { return sample_rate_; }

    void clearBuffers();
    void resetEngines();
    int activeEngine() const { return engine_index_; }

private:
    static float modulationAmount (float x);

    std::array<float, maxBlockSize> out_buffer_ {};
    std::array<float, maxBlockSize> aux_buffer_ {};
    std::vector<std::unique_ptr<Engine>> engines_;
    int engine_index_ = 0;
    int previous_engine_index_ = -1;
    float engine_cv_ = 0.0f;
    float previous_note_ = 0.0f;
    bool trigger_state_ = false;
    float decay_envelope_ = 0.0f;
    std::array<float, 8> trigger_delay_ {};
    std::size_t trigger_delay_write_ = 0;
    float sample_rate_ = 48000.0f;
};
} // namespace plaits
