#include "instruments/DrumSampler.h"

#include "instruments/MemoryAudioFormatReaderFactory.h"
#include "platform/EmbeddedResources.h"
#include "platform/Logging.h"

DrumSampler::DrumSampler()
{
    for (int i = 0; i < numVoices; ++i)
        addVoice (new juce::SamplerVoice());

    for (const auto& sound : sounds)
        loadSound (sound);
}

void DrumSampler::loadSound (const Sound& sound)
{
    const auto resource = EmbeddedResources::find (sound.fileName);

    if (! resource.exists())
    {
        Logging::logMessage ("Drum sound {} is not embedded", sound.fileName);
        return;
    }

    juce::MemoryBlock data;
    juce::MemoryInputStream (resource.data, (size_t) resource.size, false).readIntoMemoryBlock (data);

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    const MemoryAudioFormatReaderFactory factory (data.getData(), data.getSize());
    const auto reader = factory.make (formats);

    if (reader == nullptr)
    {
        Logging::logMessage ("Drum sound {} could not be read", sound.fileName);
        return;
    }

    juce::BigInteger notes;
    notes.setBit (sound.note);
    addSound (new juce::SamplerSound ("Sample", *reader, notes, sound.note, 0.01, 1.0, 2.0));
}
