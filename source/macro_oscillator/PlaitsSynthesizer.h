#pragma once

#include "macro_oscillator/PlaitsVoice.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

// The synthesiser holding the macro-oscillator voices.
//
// The framework's MPE instrument keeps the held notes in a list that it grows when notes start and
// re-allocates smaller when they end, both on the audio thread. This synthesiser keeps that list at
// one size: it holds placeholder notes above the MIDI range (which no voice ever plays, and no MIDI
// message can name), grown once, on the message thread, to room for `noteRoom` real notes at once.
// Everything that would empty the list (turning all voices off, a channel's all-notes-off or
// reset-all-controllers) releases the real notes one by one instead. Voice stealing follows the
// framework's rules with a list of its own of fixed size (the framework's is freed and allocated
// again on every steal).
class PlaitsSynthesizer : public juce::MPESynthesiser
{
public:
    static constexpr int numVoices = 8;
    static constexpr int placeholderChannel = 16;
    static constexpr int firstPlaceholderNote = 128;
    // With the framework's rule (grow to n + n / 2 + 8 rounded down to a multiple of 8; shrink when
    // fewer than half are in use) 48 placeholders leave room for 56 notes; a 57th grows the room
    // to 88, which 48 notes keep from shrinking again.
    static constexpr int placeholders = 48;
    static constexpr int notesToGrow = 57;
    static constexpr int noteRoom = 88 - placeholders; // real notes at once that never make it grow

    // Adds the voices and sets the instrument up: voice stealing on, legacy (non-MPE) mode with a
    // pitch-bend range of 2 semitones on MIDI channels 1 to 16; then reserves the note list.
    void setUpVoices();

    // Applies a parameter change to every voice; each voice is fetched under the voice lock.
    template <typename Change>
    void forEachPlaitsVoice (Change&& change)
    {
        for (int i = 0; i < getNumVoices(); ++i)
            if (auto* voice = dynamic_cast<PlaitsVoice*> (getVoice (i)))
                change (*voice);
    }

    void turnOffAllVoices (bool allowTailOff) override;
    // A new rate makes the framework forget every note; the note list is reserved again.
    void setCurrentPlaybackSampleRate (double newRate) override;

    // Notes held on the keyboard (or by the sustain pedal), the placeholders not counted.
    int getNumHeldNotes() const noexcept;

protected:
    void renderNextSubBlock (juce::AudioBuffer<float>& outputAudio, int startSample, int numSamples) override;
    void handleMidiEvent (const juce::MidiMessage& message) override;
    void noteAdded (juce::MPENote newNote) override;
    juce::MPESynthesiserVoice* findVoiceToSteal (juce::MPENote noteToStealVoiceFor = {}) const override;

private:
    static bool isPlaceholder (const juce::MPENote& note) noexcept { return note.initialNote >= firstPlaceholderNote; }
    // Message thread (or wherever the synthesiser is prepared): allocates.
    void reserveNoteList();
    // The real notes, of one channel or of all (0), released as their note-offs would.
    void releaseHeldNotes (int channel);

    mutable std::array<juce::MPESynthesiserVoice*, numVoices> stealable {}; // under voicesLock
};
