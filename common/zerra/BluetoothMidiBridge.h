#pragma once

#include "common/zerra/BluetoothMidi.h"
#include "common/zerra/FramePacking.h"

#include <array>
#include <functional>

/** The BLE-MIDI side of a ring connection: every decoded message goes to onMidi (the ring's
    virtual MIDI output), and a system-exclusive message that carries a ring frame (body 00 21 40 and
    7-bit groups) is also unpacked and handed to onPacket, so that a ring reachable only through
    BLE-MIDI still delivers its messages. Sending is BluetoothMidi's. Message thread, apart from
    pushMidiMessage (see BluetoothMidi). */
template <class BleTransport>
class BluetoothMidiBridge : public BluetoothMidi<BleTransport>
{
public:
    using PacketHandler = std::function<void (gsl::span<const std::byte>)>;
    using MidiHandler = std::function<void (const juce::MidiMessage&)>;

    BluetoothMidiBridge (BleTransport& ble, PacketHandler packetHandler, MidiHandler midiHandler,
                         int maximumPacketLength)
        : BluetoothMidi<BleTransport> (ble, maximumPacketLength)
        , onPacket (std::move (packetHandler))
        , onMidi (std::move (midiHandler))
    {
        this->on_midi = [this] (const juce::MidiMessage& message) { route (message); };
    }

    PacketHandler onPacket;
    MidiHandler onMidi;

private:
    void route (const juce::MidiMessage& message)
    {
        if (message.isSysEx())
        {
            const auto* body = message.getSysExData();
            const auto size = (std::size_t) message.getSysExDataSize();

            if (size >= 3 && body[0] == 0x00 && body[1] == 0x21 && body[2] == 0x40)
            {
                const gsl::span<const std::byte> groups (reinterpret_cast<const std::byte*> (body + 3), size - 3);
                Zerra::Frame::unpack (groups, unpacked.data());

                if (onPacket)
                    onPacket ({ unpacked.data(), Zerra::Frame::unpackedLength (groups.size()) });
            }
        }

        if (onMidi)
            onMidi (message);
    }

    // A body holds at most 64 data bytes, which unpack to at most 56.
    std::array<std::byte, Zerra::MidiSysExMessage::capacity> unpacked {};
};
