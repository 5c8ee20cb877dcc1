#pragma once

#include "AudioAnalysis.h"

#include "macro_oscillator/AdditiveEngine.h"
#include "macro_oscillator/FMEngine.h"
#include "macro_oscillator/GrainEngine.h"
#include "macro_oscillator/ModalEngine.h"
#include "macro_oscillator/VirtualAnalogEngine.h"
#include "macro_oscillator/WaveshapingEngine.h"

#include <array>
#include <memory>
#include <string>

namespace tessel::test
{
inline constexpr std::array<const char*, 6> engineNames { "VirtualAnalog", "Waveshaping", "FM",
                                                          "Grain",         "Additive",    "Modal" };

// One engine at a fixed sample rate, rendered in blocks as the voice calls it.
class EngineHarness
{
public:
    explicit EngineHarness (int engine, float sampleRate = 48000.0f)
        : sampleRate_ (sampleRate)
    {
        switch (engine)
        {
            case 0:
                engine_ = std::make_unique<plaits::VirtualAnalogEngine> (sampleRate_);
                break;
            case 1:
                engine_ = std::make_unique<plaits::WaveshapingEngine> (sampleRate_);
                break;
            case 2:
                engine_ = std::make_unique<plaits::FMEngine> (sampleRate_);
                break;
            case 3:
                engine_ = std::make_unique<plaits::GrainEngine> (sampleRate_);
                break;
            case 4:
                engine_ = std::make_unique<plaits::AdditiveEngine> (sampleRate_);
                break;
            default:
                engine_ = std::make_unique<plaits::ModalEngine> (sampleRate_);
                break;
        }
    }

    // Parameters as the synthesizer sends them: trigger not connected, accent 0.8.
    static plaits::EngineParameters parameters (float note, float harmonics, float timbre, float morph)
    {
        plaits::EngineParameters p;
        p.trigger = plaits::TRIGGER_UNPATCHED;
        p.accent = 0.8f;
        p.note = note;
        p.harmonics = harmonics;
        p.timbre = timbre;
        p.morph = morph;
        return p;
    }

    audio::Signal render (const plaits::EngineParameters& p, std::size_t numSamples, std::size_t blockSize = 16)
    {
        audio::Signal result (numSamples);
        std::size_t done = 0;
        while (done < numSamples)
        {
            const auto size = std::min ({ blockSize, numSamples - done, std::size_t { 2048 } });
            bool enveloped = false;
            engine_->Render (p, out_.data(), aux_.data(), size, &enveloped);
            std::copy (out_.begin(), out_.begin() + static_cast<std::ptrdiff_t> (size),
                       result.begin() + static_cast<std::ptrdiff_t> (done));
            done += size;
        }
        return result;
    }

    // Renders and drops the first `settle` samples, so that ramps from the initial state are over.
    audio::Signal renderSettled (const plaits::EngineParameters& p, std::size_t numSamples, std::size_t settle = 4800)
    {
        render (p, settle);
        return render (p, numSamples);
    }

    plaits::Engine& engine() { return *engine_; }
    float sampleRate() const { return sampleRate_; }

private:
    float sampleRate_;
    std::unique_ptr<plaits::Engine> engine_;
    std::array<float, 2048> out_ {};
    std::array<float, 2048> aux_ {};
};

inline double noteHz (double note) { return 440.0 * std::pow (2.0, (note - 69.0) / 12.0); }
} // namespace tessel::test
