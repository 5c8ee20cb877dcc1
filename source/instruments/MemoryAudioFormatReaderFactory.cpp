#include "instruments/MemoryAudioFormatReaderFactory.h"

std::unique_ptr<juce::AudioFormatReader> MemoryAudioFormatReaderFactory::make (juce::AudioFormatManager& formats) const
{
    auto stream = std::make_unique<juce::MemoryInputStream> (data, size, false);
    const auto start = stream->getPosition();

    for (int i = 0; i < formats.getNumKnownFormats(); ++i)
    {
        // A reader that is made owns the stream; a format that fails leaves it to us.
        if (auto* reader = formats.getKnownFormat (i)->createReaderFor (stream.get(), false))
        {
            stream.release();
            return std::unique_ptr<juce::AudioFormatReader> (reader);
        }

        stream->setPosition (start);
    }

    return nullptr;
}

std::unique_ptr<AudioFormatReaderFactory> MemoryAudioFormatReaderFactory::clone() const
{
    return std::make_unique<MemoryAudioFormatReaderFactory> (data, size);
}
