#include "macro_oscillator/PlaitsSynthesizer.h"

#include <algorithm>

void PlaitsSynthesizer::setUpVoices()
{
    for (int i = 0; i < numVoices; ++i)
        addVoice (new PlaitsVoice());
    setVoiceStealingEnabled (true);
    enableLegacyMode (2, juce::Range<int> (1, 17));
    reserveNoteList();
}

void PlaitsSynthesizer::reserveNoteList()
{
    const auto velocity = juce::MPEValue::minValue();

    for (int i = 0; i < placeholders; ++i)
        if (! instrument.getNote (placeholderChannel, firstPlaceholderNote + i).isValid())
            instrument.noteOn (placeholderChannel, firstPlaceholderNote + i, velocity);

    // Grown once to its full room, then back to the placeholders alone: the room stays.
    const auto extra = notesToGrow - placeholders;
    for (int i = 0; i < extra; ++i)
        instrument.noteOn (placeholderChannel, firstPlaceholderNote + placeholders + i, velocity);
    for (int i = 0; i < extra; ++i)
        instrument.noteOff (placeholderChannel, firstPlaceholderNote + placeholders + i, velocity);
}

void PlaitsSynthesizer::noteAdded (juce::MPENote newNote)
{
    if (! isPlaceholder (newNote))
        juce::MPESynthesiser::noteAdded (newNote);
}

void PlaitsSynthesizer::releaseHeldNotes (int channel)
{
    // From the end: a release removes the note from the list, so the notes before it keep their
    // places. A note under the sustain pedal stays in the list as sustained.
    for (int i = instrument.getNumPlayingNotes(); --i >= 0;)
    {
        const auto note = instrument.getNote (i);

        if (! isPlaceholder (note) && (channel == 0 || note.midiChannel == channel))
            instrument.noteOff (note.midiChannel, note.initialNote, juce::MPEValue::from7BitInt (64));
    }
}

void PlaitsSynthesizer::turnOffAllVoices (bool allowTailOff)
{
    releaseHeldNotes (0);

    const juce::ScopedLock lock (voicesLock);

    for (auto* voice : voices)
        if (voice->isActive())
            voice->noteStopped (allowTailOff);
}

void PlaitsSynthesizer::setCurrentPlaybackSampleRate (double newRate)
{
    juce::MPESynthesiser::setCurrentPlaybackSampleRate (newRate);
    reserveNoteList();
}

void PlaitsSynthesizer::handleMidiEvent (const juce::MidiMessage& message)
{
    // The framework drops every note of the channel from its list on these; they are released
    // one by one instead, so the placeholders stay.
    if (message.isAllNotesOff() || message.isResetAllControllers())
    {
        handleController (message.getChannel(), message.getControllerNumber(), message.getControllerValue());
        releaseHeldNotes (message.getChannel());
        return;
    }

    juce::MPESynthesiser::handleMidiEvent (message);
}

juce::MPESynthesiserVoice* PlaitsSynthesizer::findVoiceToSteal (juce::MPENote noteToStealVoiceFor) const
{
    // Called with voicesLock held (from findFreeVoice), when every voice is active. The oldest
    // voices go first; the lowest and the highest note still held are protected.
    if (voices.size() > (int) stealable.size())
        return juce::MPESynthesiser::findVoiceToSteal (noteToStealVoiceFor);

    const auto count = (size_t) voices.size();
    std::copy (voices.begin(), voices.end(), stealable.begin());
    const auto begin = stealable.begin(), end = stealable.begin() + (std::ptrdiff_t) count;
    std::sort (begin, end, [] (const auto* a, const auto* b) { return a->noteOnTime < b->noteOnTime; });

    juce::MPESynthesiserVoice *low = nullptr, *top = nullptr;

    for (auto it = begin; it != end; ++it)
    {
        auto* voice = *it;

        if (voice->isPlayingButReleased())
            continue;

        const auto note = voice->getCurrentlyPlayingNote().initialNote;

        if (low == nullptr || note < low->getCurrentlyPlayingNote().initialNote)
            low = voice;
        if (top == nullptr || note > top->getCurrentlyPlayingNote().initialNote)
            top = voice;
    }

    // With one note held, only the lowest is protected.
    if (top == low)
        top = nullptr;

    const auto first = [&] (auto&& fits) -> juce::MPESynthesiserVoice*
    {
        for (auto it = begin; it != end; ++it)
            if (fits (*it))
                return *it;
        return nullptr;
    };
    const auto unprotected = [&] (const juce::MPESynthesiserVoice* v) { return v != low && v != top; };

    // The oldest voice playing the same note; then the oldest released, the oldest without a key
    // down, the oldest not protected; then the highest, then the lowest.
    if (noteToStealVoiceFor.isValid())
        if (auto* voice = first (
                [&] (auto* v) { return v->getCurrentlyPlayingNote().initialNote == noteToStealVoiceFor.initialNote; }))
            return voice;

    if (auto* voice = first ([&] (auto* v) { return unprotected (v) && v->isPlayingButReleased(); }))
        return voice;

    if (auto* voice = first (
            [&] (auto* v)
            {
                const auto state = v->getCurrentlyPlayingNote().keyState;
                return unprotected (v) && state != juce::MPENote::keyDown
                       && state != juce::MPENote::keyDownAndSustained;
            }))
        return voice;

    if (auto* voice = first (unprotected))
        return voice;

    return top != nullptr ? top : low;
}

int PlaitsSynthesizer::getNumHeldNotes() const noexcept
{
    int held = 0;
    for (int i = 0; i < instrument.getNumPlayingNotes(); ++i)
        held += isPlaceholder (instrument.getNote (i)) ? 0 : 1;
    return held;
}

void PlaitsSynthesizer::renderNextSubBlock (juce::AudioBuffer<float>& outputAudio, int startSample, int numSamples)
{
    // Decaying resonators and envelopes would otherwise reach subnormal numbers, which cost many
    // times the work of normal ones on the audio thread.
    juce::ScopedNoDenormals noDenormals;
    juce::MPESynthesiser::renderNextSubBlock (outputAudio, startSample, numSamples);
}
