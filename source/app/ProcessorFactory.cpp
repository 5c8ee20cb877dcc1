#include "app/ProcessorFactory.h"

#include "processor/TesselAudioProcessor.h"

std::unique_ptr<juce::AudioProcessor> createTesselProcessor() { return std::make_unique<TesselAudioProcessor>(); }
