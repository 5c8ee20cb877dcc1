#pragma once

#include "instruments/AudioFormatReaderFactory.h"

/** Readers over sound data in memory, which the factory points to without owning. */
class MemoryAudioFormatReaderFactory : public AudioFormatReaderFactory
{
public:
    MemoryAudioFormatReaderFactory (const void* sampleData, size_t numBytes)
        : data (sampleData)
        , size (numBytes)
    {
    }

    std::unique_ptr<juce::AudioFormatReader> make (juce::AudioFormatManager& formats) const override;
    std::unique_ptr<AudioFormatReaderFactory> clone() const override;

private:
    const void* data;
    size_t size;
};
