// Feeds arbitrary bytes through the MIDI input routing: each record is a device byte (even: the learn
// device, odd: another input), a length byte and that many message bytes. Learn-mode flags are set on
// a preset and two functions, so every learn path runs; the pass-through queue is emptied as the
// audio callback would. Whatever arrives, nothing may crash and the queue must come out whole.

#include "processor/MidiLearn.h"
#include "vocabulary/Identifiers.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static auto* thru = new MidiThruQueue();
    juce::ValueTree preset (ID::PRESET);
    preset.setProperty (ID::midi_learn, true, nullptr);

    for (int i = 0; i < 2; ++i)
    {
        juce::ValueTree mapping (ID::MAPPING);
        mapping.setProperty (ID::midi_learn, true, nullptr);
        preset.appendChild (mapping, nullptr);
    }

    MidiLearn learn (*thru, [&preset] { return preset; });
    learn.setLearnDeviceName ("learn");

    size_t at = 0;

    while (at + 2 <= size)
    {
        const auto fromLearnDevice = (data[at] & 1) == 0;
        const auto length = juce::jmin ((size_t) data[at + 1], size - at - 2);
        at += 2;

        if (length > 0)
            learn.handleIncomingMidiMessage (fromLearnDevice ? "learn" : "keyboard",
                                             juce::MidiMessage (data + at, (int) length));

        at += length;
    }

    learn.handlePendingLearnMessages();

    thru->drain (
        [] (const juce::uint8*, int messageSize)
        {
            if (messageSize <= 0)
                std::abort();
        });
    thru->takeDroppedCount();
    return 0;
}
