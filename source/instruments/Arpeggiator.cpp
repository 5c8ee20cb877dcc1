#include "instruments/Arpeggiator.h"

#include <algorithm>
#include <cmath>

Arpeggiator::Arpeggiator()
{
    sorted.reserve (128);
    played.reserve (128);
}

void Arpeggiator::setMode (int newMode) noexcept
{
    mode.store (newMode);
    directionReset.store (true);
}

void Arpeggiator::setOn (bool shouldBeOn) noexcept
{
    resend.store (! shouldBeOn && ! on.load());
    on.store (shouldBeOn);
}

void Arpeggiator::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    sorted.clear();
    played.clear();
    octave = 0;
    index = 0;
    sounding = -1;
    counter = 0;
    resend.store (false);
}

int Arpeggiator::stepLength (double rateOfSamples, float stepRate) noexcept
{
    return (int) std::ceil ((1.0 - (double) stepRate + 0.1) * (rateOfSamples * 0.25));
}

int Arpeggiator::stepLength() const noexcept { return stepLength (sampleRate, rate.load()); }

int Arpeggiator::eventsPerBlock (double rateOfSamples, int numSamples) noexcept
{
    const auto steps = numSamples / juce::jmax (1, stepLength (rateOfSamples, 1.0f)) + 1;
    return juce::jmax (128, 2 * steps);
}

void Arpeggiator::trackHeldNotes (const juce::MidiBuffer& midi)
{
    for (const auto metadata : midi)
    {
        if (metadata.numBytes != 3)
            continue;

        const auto message = metadata.getMessage();

        if (message.isControllerOfType (123))
        {
            sorted.clear();
            played.clear();
            return;
        }

        const auto note = message.getNoteNumber();
        const auto held = std::lower_bound (sorted.begin(), sorted.end(), note);
        const auto isHeld = held != sorted.end() && *held == note;

        if (message.isNoteOn())
        {
            if (! isHeld)
            {
                sorted.insert (held, note);
                played.push_back (note);
            }
        }
        else if (message.isNoteOff() && isHeld)
        {
            played.erase (std::remove (played.begin(), played.end(), note), played.end());
            sorted.erase (held);
        }
    }
}

void Arpeggiator::advance (int numNotes)
{
    const auto currentMode = mode.load();
    const auto octaves = range.load();
    auto& i = index;
    auto& o = octave;

    if (directionUp)
    {
        if (currentMode == upDown && i == numNotes - 1 && o == octaves)
        {
            i = i == 0 ? numNotes - 1 : i - 1;
            directionUp = false;
        }
        else
        {
            if (i == numNotes - 1)
                o = (o + 1) % (octaves + 1);
            i = (i + 1) % numNotes;
        }
    }
    else if (currentMode == upDown)
    {
        if (i > 0)
            --i;
        else if (o > 0)
        {
            --o;
            i = numNotes - 1;
        }
        else
        {
            i = 1 % numNotes;
            directionUp = true;
        }
    }
    else
    {
        if (i > 0)
            --i;
        else
        {
            o = o == 0 ? octaves : o - 1;
            i = numNotes - 1;
        }
    }
}

void Arpeggiator::step (juce::MidiBuffer& midi, int offset)
{
    if (sounding != -1)
    {
        midi.addEvent (juce::MidiMessage::noteOff (1, sounding, (juce::uint8) 0), offset);
        sounding = -1;
    }

    const auto numNotes = (int) sorted.size();

    if (numNotes == 0)
        return;

    index = juce::jlimit (0, numNotes - 1, index);
    const auto base = mode.load() == asPlayed ? played[(size_t) index] : sorted[(size_t) index];
    const auto note = base + 12 * octave;

    // No MIDI note above 127: the step is left out rather than played as some low note.
    if (note <= 127)
    {
        sounding = note;
        midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 127), offset);
    }

    advance (numNotes);
}

void Arpeggiator::process (juce::MidiBuffer& midi, int numSamples)
{
    if (directionReset.exchange (false))
        directionUp = mode.load() != down;

    trackHeldNotes (midi);

    if (resend.exchange (false))
        for (const auto note : sorted)
            midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 127), 0);

    if (! on.load())
        return;

    // Everything that came in, the notes played again included, gives way to the steps.
    midi.clear();

    const auto length = stepLength();

    if (length <= 0)
        return;

    // `counter` is the number of samples since the last step. The next step falls `length` samples
    // after it, or at once when a faster rate has made the step shorter than the time already gone.
    auto next = juce::jmax (0, length - counter);
    auto last = -1;

    for (; next < numSamples; next += length)
    {
        step (midi, next);
        last = next;
    }

    counter = last >= 0 ? numSamples - last : counter + numSamples;
}
