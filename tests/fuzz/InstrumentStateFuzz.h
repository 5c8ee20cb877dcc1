#pragma once

// Feeds arbitrary bytes to a built-in instrument as its saved state, then renders a block with a
// note. A blob is either refused with a log line or restored; either way the instrument must keep
// playing with finite output inside -1 … 1. Include it once, after defining instrumentName.

#include "instruments/InternalPlugin.h"
#include "instruments/InternalPluginFormat.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace
{
// Made once and kept until the process ends, like the framework's singletons it relies on.
juce::AudioPluginInstance* instrument = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    new juce::ScopedJuceInitialiser_GUI();
    InternalPluginFormat format;

    juce::String error;
    instrument = format
                     .createInstanceFromDescription (InternalPlugin::getPluginDescription (
                                                         instrumentName, true, true, juce::AudioChannelSet::stereo()),
                                                     48000.0, 64, error)
                     .release();
    instrument->prepareToPlay (48000.0, 64);

    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto length = (int) juce::jmin (size, (size_t) std::numeric_limits<int>::max());

    instrument->setStateInformation (data, length);

    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    instrument->processBlock (buffer, midi);

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (channel, i)) || std::abs (buffer.getSample (channel, i)) >= 1.0f)
                std::abort();

    return 0;
}
