// A well-behaved LV2 instrument for the hosting tests, beside the faulty ones: two control ports, "Gain"
// (0 to 1) and "Threshold" (-50 to -10), that a host shows and sets as parameters, and silence on its
// two outputs. Its editor (TesselListeningUi.cpp) records what the host tells it about those ports.

#include <lv2/core/lv2.h>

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
    threshold = 4
};

struct Instrument
{
    float* outputs[2] {};
};

LV2_Handle instantiate (const LV2_Descriptor*, double, const char*, const LV2_Feature* const*)
{
    return new (std::nothrow) Instrument();
}

void connectPort (LV2_Handle handle, uint32_t port, void* data)
{
    auto& instrument = *static_cast<Instrument*> (handle);

    if (port == outLeft || port == outRight)
        instrument.outputs[port - outLeft] = static_cast<float*> (data);
}

void run (LV2_Handle handle, uint32_t frames)
{
    for (auto* output : static_cast<Instrument*> (handle)->outputs)
        if (output != nullptr)
            std::memset (output, 0, frames * sizeof (float));
}

void cleanup (LV2_Handle handle) { delete static_cast<Instrument*> (handle); }

const LV2_Descriptor descriptor { "http://corvel.invalid/plugins/tessel-listening", instantiate, connectPort, nullptr, run,
                                  nullptr, cleanup, nullptr };
} // namespace

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index) { return index == 0 ? &descriptor : nullptr; }
