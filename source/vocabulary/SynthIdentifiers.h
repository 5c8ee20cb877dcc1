#pragma once

#include <juce_core/juce_core.h>

/** Parameter ids of the built-in synthesizer (several are shared by the drum sampler). The twelve
    marked "unused" name no parameter. Each constant's text is its own name. */
namespace ID
{
inline const juce::Identifier waveform { "waveform" };       // unused
inline const juce::Identifier pulse_width { "pulse_width" }; // unused
inline const juce::Identifier pitch { "pitch" };             // unused
inline const juce::Identifier pitch_bend { "pitch_bend" };
inline const juce::Identifier pitch_bend_amount { "pitch_bend_amount" }; // unused
inline const juce::Identifier vibrato { "vibrato" };                     // unused
inline const juce::Identifier rock_on { "rock_on" };                     // unused
inline const juce::Identifier cutoff { "cutoff" };
inline const juce::Identifier resonance { "resonance" };
inline const juce::Identifier drive { "drive" };
inline const juce::Identifier reverb { "reverb" };
inline const juce::Identifier amount { "amount" };               // unused
inline const juce::Identifier rate { "rate" };                   // unused
inline const juce::Identifier pattern { "pattern" };             // unused
inline const juce::Identifier transpose { "transpose" };         // unused
inline const juce::Identifier master_volume { "master_volume" }; // unused
inline const juce::Identifier arp_mode { "arp_mode" };
inline const juce::Identifier arp_range { "arp_range" };
inline const juce::Identifier arp_rate { "arp_rate" };
inline const juce::Identifier arp_state { "arp_state" };
inline const juce::Identifier engine { "engine" };
inline const juce::Identifier harmonics { "harmonics" };
inline const juce::Identifier timbre { "timbre" };
inline const juce::Identifier morph { "morph" };
inline const juce::Identifier attack { "attack" };
inline const juce::Identifier decay { "decay" };
inline const juce::Identifier sustain { "sustain" };
inline const juce::Identifier release { "release" };
inline const juce::Identifier size { "size" };
inline const juce::Identifier reverb_decay { "reverb_decay" };
inline const juce::Identifier diffusion { "diffusion" };
inline const juce::Identifier modSpeed { "modSpeed" };
inline const juce::Identifier modShape { "modShape" }; // unused
inline const juce::Identifier modDepth { "modDepth" };
inline const juce::Identifier freeze { "freeze" };
} // namespace ID
