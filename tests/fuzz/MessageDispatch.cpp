// Received ring messages: arbitrary bytes as one unpacked message go through the dispatch, and the
// payload through the reader the state machines use for that id, with what it reads turned into tree
// nodes. Nothing may read past the message, and what is delivered must be well-formed: eight motion
// pairs with finite values, button sets within their capacity, names that are valid text.

#include "FuzzCheck.h"
#include "devicelink/MessageDispatch.h"
#include "common/zerra/Messages.h"
#include "devicelink/RingPresetTree.h"
#include "vocabulary/Identifiers.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

using tessel::fuzz::check;

namespace
{
juce::ValueTree makeRing()
{
    juce::ValueTree ring (ID::ZERRA);

    for (int id = 0; id < 3; ++id)
        ring.appendChild (juce::ValueTree (ID::BUTTON, { { ID::id, id } }), nullptr);

    return ring;
}

void readAnswer (std::uint8_t id, gsl::span<const std::byte> payload)
{
    namespace M = Zerra::Messages;

    switch (id)
    {
        case Zerra::Api::Query::info:
            if (const auto info = M::readDeviceInfo (payload))
                check (info->serialNumber.length() <= 17 && info->firmwareText().startsWith ("v"));
            break;
        case Zerra::Api::Query::device_mode:
            M::readDeviceMode (payload);
            break;
        case Zerra::Query::read_settings:
            if (const auto settings = Zerra::readRingSettings (payload))
            {
                check (settings->name.getNumBytesAsUTF8() <= 16);

                for (const auto& set : settings->buttons)
                    check (set.size() <= Zerra::ButtonEventSet::capacity);

                auto ring = makeRing();
                Util::populateWithButtonConfig (ring, settings->buttons, nullptr);
                Util::buttonConfigFromRing (ring);
            }
            break;
        case Zerra::Query::read_quintor:
            if (const auto record = Zerra::readQuintor (payload))
                check (Util::valueTreeFromQuintor (*record).getNumChildren() <= 8);
            break;
        case Zerra::Query::num_presets:
            M::readPresetCount (payload);
            break;
        case Zerra::Query::preset_update:
            M::readPresetUpdate (payload);

            if (const auto fetched = M::readFetchedPreset (payload))
                check (Util::valueTreeFromStandalone (fetched->second).getNumChildren() <= 8);
            break;
        default:
            break;
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const gsl::span<const std::byte> message (reinterpret_cast<const std::byte*> (data), size);

    juce::ValueTree root (ID::TESSEL);
    auto ring = makeRing();
    root.appendChild (ring, nullptr);
    int motions = 0;

    Zerra::MessageDispatch dispatch (root, ring,
                                     Zerra::ConnectionCallbacks { [&motions] (const Zerra::MotionPairs& pairs)
                                                                  {
                                                                      check (pairs.size() == 8);

                                                                      for (const auto& pair : pairs)
                                                                          check (std::isfinite (pair.value));

                                                                      ++motions;
                                                                  } },
                                     [] (const fsm::events::response&) {});
    dispatch.handleIncomingPacket (message);
    check (motions <= 1);

    // The commands were sent and taken away again.
    check (root.getNumChildren() == 1);

    // What the machines will read of a well-formed message.
    if (size >= Zerra::headerSize && (size_t) (data[2] | (data[3] << 8)) == size - Zerra::headerSize)
        readAnswer (data[1], message.subspan (Zerra::headerSize));

    return 0;
}
