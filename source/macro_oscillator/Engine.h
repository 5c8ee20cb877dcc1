#pragma once

#include <cstddef>

namespace plaits
{
// A note as the synthesizer plays it: pitch, engine choice and the three timbre controls.
struct Patch
{
    float note = 0.0f; // MIDI note number, in semitones
    float harmonics = 0.0f;
    float timbre = 0.0f;
    float morph = 0.0f;
    float frequency_modulation_amount = 0.0f;
    float timbre_modulation_amount = 0.0f;
    float morph_modulation_amount = 0.0f;
    int engine = 0;
    float decay = 0.0f;
    float lpg_colour = 0.0f;
};

// Modulation inputs, each with a flag telling whether something is patched into it.
struct Modulations
{
    float engine = 0.0f;
    float note = 0.0f;
    float frequency = 0.0f;
    float harmonics = 0.0f;
    float timbre = 0.0f;
    float morph = 0.0f;
    float trigger = 0.0f;
    float level = 0.0f;
    bool frequency_patched = false;
    bool timbre_patched = false;
    bool morph_patched = false;
    bool trigger_patched = false;
    bool level_patched = false;
};

enum TriggerState
{
    TRIGGER_LOW = 0,
    TRIGGER_RISING_EDGE = 1,
    TRIGGER_UNPATCHED = 2
};

// What an engine renders from.
struct EngineParameters
{
    int trigger = TRIGGER_LOW;
    float note = 0.0f;
    float timbre = 0.0f;
    float morph = 0.0f;
    float harmonics = 0.0f;
    float accent = 0.0f;
};

// How the voice treats an engine's outputs.
struct EngineOutputSettings
{
    float main_gain;
    float aux_gain;
    bool already_enveloped;
};

// A synthesis engine: turns engine parameters into at most 2048 samples at the voice's rate.
class Engine
{
public:
    virtual ~Engine() = default;
    virtual void Render (const EngineParameters& parameters, float* out, float* aux, std::size_t size,
                         bool* already_enveloped) = 0;
    virtual void Reset() {}

    virtual EngineOutputSettings outputSettings() const = 0;
};
} // namespace plaits
