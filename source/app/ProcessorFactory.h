#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

/** Creates the application's one central processor, a TesselAudioProcessor, after registering the
    built-in instruments' editors. Called by the device holder on the message thread, with the
    framework's wrapper type of the next new processor set to standalone. */
std::unique_ptr<juce::AudioProcessor> createTesselProcessor();
