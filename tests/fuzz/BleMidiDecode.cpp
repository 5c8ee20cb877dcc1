// BLE-MIDI: arbitrary notifications never overrun a buffer, and every message the encoder packs
// comes back unchanged from the decoder, in order, whatever the packet size.

#include "common/zerra/BluetoothMidiBridge.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
struct Device
{
    void write (const juce::Uuid&, gsl::span<const std::byte> packet, bool)
    {
        if (packet.size() > limit)
            std::abort();
        packets.emplace_back (packet.begin(), packet.end());
    }

    size_t limit = 256;
    std::vector<std::vector<std::byte>> packets;
};

std::vector<uint8_t> raw (const juce::MidiMessage& m)
{
    return { m.getRawData(), m.getRawData() + m.getRawDataSize() };
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;

    // Decoding arbitrary notifications.
    {
        Device device;
        BluetoothMidiBridge<Device> bridge (
            device,
            [] (gsl::span<const std::byte> p)
            {
                if (p.size() > 56)
                    std::abort();
            },
            [] (const juce::MidiMessage&) {}, 256);

        for (size_t at = 1; at < size;)
        {
            const auto n = std::min<size_t> ((size_t) data[at - 1] * 2 % 300, size - at);
            bridge.receive ({ reinterpret_cast<const std::byte*> (data + at), n });
            at += n + 1;
        }
    }

    // Encoding then decoding gives back what was pushed.
    const int maxPacket = data[0];
    Device device;
    device.limit = (size_t) juce::jlimit (20, 256, maxPacket);
    BluetoothMidiBridge<Device> sender (device, {}, {}, maxPacket);

    std::vector<std::vector<uint8_t>> pushedShort, pushedSysEx;
    static const uint8_t systemStatuses[] { 0xf1, 0xf2, 0xf3, 0xf6, 0xf8, 0xfa, 0xfb, 0xfc, 0xfe, 0xff };

    for (size_t at = 1; at + 3 < size; at += 4)
    {
        const auto kind = data[at] % 3;
        std::vector<uint8_t> bytes;

        if (kind == 0)
        {
            const auto status = (uint8_t) (0x80 + data[at + 1] % 0x70);
            bytes = { status, (uint8_t) (data[at + 2] & 0x7f), (uint8_t) (data[at + 3] & 0x7f) };
            bytes.resize (1 + Zerra::midiDataBytes (status));
        }
        else if (kind == 1)
        {
            const auto status = systemStatuses[data[at + 1] % sizeof (systemStatuses)];
            bytes = { status, (uint8_t) (data[at + 2] & 0x7f), (uint8_t) (data[at + 3] & 0x7f) };
            bytes.resize (1 + Zerra::midiDataBytes (status));
        }
        else
        {
            bytes.push_back (0xf0);
            const auto length = (size_t) data[at + 1] % 68;
            for (size_t i = 0; i < length; ++i)
                bytes.push_back ((uint8_t) ((data[at + 2] + i * data[at + 3]) & 0x7f));
            bytes.push_back (0xf7);
        }

        const auto message = juce::MidiMessage (bytes.data(), (int) bytes.size(), 0.0);
        sender.pushMidiMessage (message);
        sender.collectHandedOver(); // no message loop here: move the hand-over queue along by hand

        (bytes[0] != 0xf0 ? pushedShort : pushedSysEx).push_back (bytes);
    }

    std::vector<std::vector<uint8_t>> decodedShort, decodedSysEx;
    Device unused;
    BluetoothMidiBridge<Device> receiver (
        unused, {},
        [&] (const juce::MidiMessage& m) { (m.isSysEx() ? decodedSysEx : decodedShort).push_back (raw (m)); }, 256);

    for (const auto& packet : device.packets)
        receiver.receive (packet);

    if (decodedShort != pushedShort)
        std::abort();

    // Bodies of more than 64 data bytes are refused on the way in; the rest arrive whole.
    std::vector<std::vector<uint8_t>> sendable;
    for (const auto& s : pushedSysEx)
    {
        Zerra::MidiSysExMessage probe;
        if (probe.setBody (s.data() + 1, s.size() - 2))
            sendable.push_back (s);
    }

    if (decodedSysEx != sendable)
        std::abort();

    return 0;
}
