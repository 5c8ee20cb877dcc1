#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

/** Makes audio format readers for one source of sound data. */
class AudioFormatReaderFactory
{
public:
    virtual ~AudioFormatReaderFactory() = default;

    /** A reader for the data through the first of the manager's formats that reads it, or none. */
    virtual std::unique_ptr<juce::AudioFormatReader> make (juce::AudioFormatManager& formats) const = 0;

    virtual std::unique_ptr<AudioFormatReaderFactory> clone() const = 0;
};
