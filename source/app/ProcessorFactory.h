#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

#if __has_include("processor/TesselAudioProcessor.h")
 #include "processor/TesselAudioProcessor.h"
 #define TESSEL_SHELL_HAS_PROCESSOR 1
#else
 #define TESSEL_SHELL_HAS_PROCESSOR 0
#endif

/** Creates the application's one central processor. Called by the device holder on the message
    thread, with the framework's wrapper type of the next new processor set to standalone. */
std::unique_ptr<juce::AudioProcessor> createTesselProcessor();
