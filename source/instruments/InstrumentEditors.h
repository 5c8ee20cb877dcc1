#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

/** The editors of the built-in instruments. They are views, which live above the instruments, so an
    instrument cannot make its editor itself: the application registers one factory per instrument
    name at start-up, and an instrument asks here for its editor. An instrument without a registered
    factory (or whose factory makes none) falls back to the framework's generic editor.

    Message thread only: factories are set at start-up and editors are made when a window opens. */
namespace InstrumentEditors
{
using Factory = std::function<std::unique_ptr<juce::AudioProcessorEditor> (juce::AudioProcessor&)>;

/** Sets (or, with an empty factory, removes) the factory of the instrument of that name; a second
    call for the same name replaces the first. */
void setFactory (const juce::String& instrumentName, Factory factory);

/** A new editor for the instrument from its registered factory, or null when there is none. */
std::unique_ptr<juce::AudioProcessorEditor> create (const juce::String& instrumentName,
                                                    juce::AudioProcessor& instrument);
} // namespace InstrumentEditors
