#pragma once

#include <juce_core/juce_core.h>

/** Parameter ids of the built-in drum sampler: two triggers and the sound each one plays. */
namespace ID
{
inline const juce::Identifier drum_1 { "drum_1" };
inline const juce::Identifier drum_2 { "drum_2" };
inline const juce::Identifier drum_select_1 { "drum_select_1" };
inline const juce::Identifier drum_select_2 { "drum_select_2" };
} // namespace ID
