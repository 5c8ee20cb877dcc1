// The faulty LV2 instruments of the hosting tests, one plug-in per fault, told apart by their URI (the
// fragment after "tessel-faults#"). Each one plays a sine while a note is held, at the level of its
// "gain" control port, so that a test can hear it; what is faulty about it is named below and, for the
// editors, in TesselFaultsUi.cpp.
//
//   no-widget          its editor fails to instantiate: no handle and no widget
//   resize-on-close    its editor keeps resizing itself and asks for a new size while it is closed
//   crash-on-instantiate   the plug-in crashes (SIGSEGV) while the host instantiates it
//   crash-in-editor    its editor crashes (SIGSEGV) while the host instantiates it
//   unmapped-ports     not faulty itself: two stereo inputs whose ports are not grouped, so their
//                      left/right designations repeat; it adds both inputs to its output, reading
//                      every input port it declares (a host that leaves one unconnected crashes it)
//   asks-size, resizes-itself  not faulty themselves: editors that say their size (TesselFaultsUi.cpp)
//   narrow             its editor crashes once the host gives it a size it did not ask for
//   knows-its-plugin   its editor lays itself out for the plug-in URI it is given, and for no other

#include "TesselFaults.h"

#include <lv2/atom/util.h>
#include <lv2/core/lv2.h>
#include <lv2/midi/midi.h>
#include <lv2/urid/urid.h>

#include <cmath>
#include <csignal>
#include <cstring>
#include <new>

namespace
{
enum Port : uint32_t
{
    midiIn = 0,
    outLeft = 1,
    outRight = 2,
    gain = 3,
    firstInput = 4, // unmapped-ports only: four inputs
    numInputs = 4
};

struct Instrument
{
    double sampleRate = 48000.0;
    LV2_URID midiEvent = 0;
    const LV2_Atom_Sequence* midi = nullptr;
    float* outputs[2] {};
    const float* gainPort = nullptr;
    const float* inputs[numInputs] {};
    bool readsInputs = false;
    int heldNotes = 0;
    double phase = 0.0, phaseStep = 0.0;
};

LV2_Handle instantiate (const LV2_Descriptor* descriptor, double rate, const char*, const LV2_Feature* const* features)
{
    if (tessel_faults::faultOf (descriptor->URI) == tessel_faults::Fault::crashOnInstantiate)
        std::raise (SIGSEGV);

    const LV2_URID_Map* map = nullptr;

    for (int i = 0; features != nullptr && features[i] != nullptr; ++i)
        if (std::strcmp (features[i]->URI, LV2_URID__map) == 0)
            map = static_cast<const LV2_URID_Map*> (features[i]->data);

    if (map == nullptr)
        return nullptr;

    auto* instrument = new (std::nothrow) Instrument();

    if (instrument != nullptr)
    {
        instrument->sampleRate = rate;
        instrument->readsInputs = tessel_faults::faultOf (descriptor->URI) == tessel_faults::Fault::unmappedPorts;
        instrument->midiEvent = map->map (map->handle, LV2_MIDI__MidiEvent);
    }

    return instrument;
}

void connectPort (LV2_Handle handle, uint32_t port, void* data)
{
    auto& instrument = *static_cast<Instrument*> (handle);

    switch (port)
    {
        case midiIn: instrument.midi = static_cast<const LV2_Atom_Sequence*> (data); break;
        case outLeft: instrument.outputs[0] = static_cast<float*> (data); break;
        case outRight: instrument.outputs[1] = static_cast<float*> (data); break;
        case gain: instrument.gainPort = static_cast<const float*> (data); break;
        default:
            if (port >= firstInput && port < firstInput + numInputs)
                instrument.inputs[port - firstInput] = static_cast<const float*> (data);
            break;
    }
}

void run (LV2_Handle handle, uint32_t frames)
{
    auto& instrument = *static_cast<Instrument*> (handle);

    if (instrument.midi != nullptr)
    {
        LV2_ATOM_SEQUENCE_FOREACH (instrument.midi, event)
        {
            if (event->body.type != instrument.midiEvent || event->body.size < 3)
                continue;

            const auto* bytes = reinterpret_cast<const uint8_t*> (event + 1);
            const auto status = bytes[0] & 0xf0;

            if (status == LV2_MIDI_MSG_NOTE_ON && bytes[2] > 0)
            {
                ++instrument.heldNotes;
                instrument.phaseStep = 2.0 * M_PI * 440.0 * std::pow (2.0, (bytes[1] - 69) / 12.0) / instrument.sampleRate;
            }
            else if (status == LV2_MIDI_MSG_NOTE_OFF || status == LV2_MIDI_MSG_NOTE_ON)
            {
                instrument.heldNotes = instrument.heldNotes > 0 ? instrument.heldNotes - 1 : 0;
            }
            else if (status == LV2_MIDI_MSG_CONTROLLER && bytes[1] == LV2_MIDI_CTL_ALL_NOTES_OFF)
            {
                instrument.heldNotes = 0;
            }
        }
    }

    const auto level = instrument.heldNotes > 0 && instrument.gainPort != nullptr ? 0.25f * *instrument.gainPort : 0.0f;

    for (uint32_t i = 0; i < frames; ++i)
    {
        const auto sample = level * (float) std::sin (instrument.phase);
        instrument.phase = std::fmod (instrument.phase + instrument.phaseStep, 2.0 * M_PI);

        auto input = 0.0f;

        // As plug-ins do, every port is taken to be connected.
        if (instrument.readsInputs)
            for (const auto* port : instrument.inputs)
                input += port[i];

        for (auto* output : instrument.outputs)
            if (output != nullptr)
                output[i] = sample + input;
    }
}

void cleanup (LV2_Handle handle) { delete static_cast<Instrument*> (handle); }

const LV2_Descriptor descriptors[] {
    { tessel_faults::noWidgetUri, instantiate, connectPort, nullptr, run, nullptr, cleanup, nullptr },
    { tessel_faults::resizeOnCloseUri, instantiate, connectPort, nullptr, run, nullptr, cleanup, nullptr },
    { tessel_faults::crashOnInstantiateUri, instantiate, connectPort, nullptr, run, nullptr, cleanup, nullptr },
    { tessel_faults::crashInEditorUri, instantiate, connectPort, nullptr, run, nullptr, cleanup, nullptr },
    { tessel_faults::unmappedPortsUri, instantiate, connectPort, nullptr, run, nullptr, cleanup, nullptr },
    { tessel_faults::asksSizeUri, instantiate, connectPort, nullptr, run, nullptr, cleanup, nullptr },
    { tessel_faults::resizesItselfUri, instantiate, connectPort, nullptr, run, nullptr, cleanup, nullptr },
    { tessel_faults::narrowUri, instantiate, connectPort, nullptr, run, nullptr, cleanup, nullptr },
    { tessel_faults::knowsItsPluginUri, instantiate, connectPort, nullptr, run, nullptr, cleanup, nullptr },
};
} // namespace

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)
{
    return index < sizeof (descriptors) / sizeof (descriptors[0]) ? &descriptors[index] : nullptr;
}
