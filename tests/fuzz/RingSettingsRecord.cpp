// Ring settings records: any bytes read as a record (or refused under 26 bytes) give a name of at
// most 16 bytes and button sets within their capacity; the configuration goes into BUTTON nodes and the
// record built from them fits a message.

#include "FuzzCheck.h"
#include "devicelink/RingPresetTree.h"
#include "common/zerra/RingSettings.h"
#include "vocabulary/Identifiers.h"
#include "devicelink/RingMessages.h"

#include <cstdint>
#include <cstdlib>

using tessel::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const gsl::span<const std::byte> bytes (reinterpret_cast<const std::byte*> (data), size);
    const auto settings = Zerra::readRingSettings (bytes);
    check (settings.has_value() == (size >= Zerra::RingSettings::fixedSize));

    if (! settings)
        return 0;

    check (settings->name.getNumBytesAsUTF8() <= 16);

    for (const auto& set : settings->buttons)
        check (set.size() <= Zerra::ButtonEventSet::capacity);

    juce::ValueTree ring (ID::ZERRA);
    for (int id = 0; id < 3; ++id)
        ring.appendChild (juce::ValueTree (ID::BUTTON, { { ID::id, id } }), nullptr);

    Util::populateWithButtonConfig (ring, settings->buttons, nullptr);
    ring.setProperty (ID::name, settings->name, nullptr);

    std::array<std::byte, 512> out {};
    const auto written = Zerra::writeRingSettings (Util::ringSettingsFromValueTree (ring), out);
    check (written >= Zerra::RingSettings::fixedSize && written <= out.size());

    const auto again = Zerra::readRingSettings (gsl::span<const std::byte> (out).first (written));
    check (again.has_value() && again->name == (settings->name.isEmpty() ? juce::String ("Zerra") : settings->name));
    return 0;
}
