#pragma once

#include "bluetooth/BleTransport.h"
#include "common/zerra/BluetoothBridge.h"
#include "common/zerra/BluetoothMidiBridge.h"
#include "common/zerra/PriorityInheritanceMutex.h"

#include <memory>
#include <mutex>

/** The byte side of one ring connection: the transport on the adapter's device node and the two
    bridges over it, the ring-data bridge (framed ring messages) and the BLE-MIDI bridge. The
    adapter's device callbacks point at this object, so it can outlive its connection object while a
    closing write is finished (PotentialZerra's destructor hands it over).

    Threads: everything runs on the message thread, except that the system MIDI thread reads the
    BLE-MIDI bridge pointer to queue MIDI for the ring. midiLock guards that pointer: the MIDI thread
    holds it only while it pushes one message (a lock-free queue push), the message thread while it
    replaces or drops the bridge. Reading the pointer on the message thread needs no lock, since only
    the message thread writes it. */
struct RingLink
{
    using DataBridge = BluetoothBridge<BleTransport>;
    using MidiBridge = BluetoothMidiBridge<BleTransport>;

    explicit RingLink (std::unique_ptr<BleTransport> transportToUse)
        : transport (std::move (transportToUse))
    {
    }

    ~RingLink()
    {
        dropMidiBridge();
        data.reset();
    }

    juce::ValueTree device() const { return transport != nullptr ? transport->device.getNode() : juce::ValueTree(); }

    /** Bytes the adapter notified: to the bridge of their characteristic; nothing without that bridge. */
    void onValue (const juce::Uuid& characteristic, gsl::span<const std::byte> bytes)
    {
        if (data != nullptr && characteristic == data->getCharacteristic())
            data->receive (bytes);
        else if (midi != nullptr && characteristic == midi->getCharacteristic())
            midi->receive (bytes);
    }

    /** A completed write: to the bridge of its characteristic. */
    void onWrite (const juce::Uuid& characteristic, bool success)
    {
        if (data != nullptr && characteristic == data->getCharacteristic())
        {
            data->writeCompleted (success);

            if (onDataIdle && data->isIdle())
                onDataIdle();
        }
        else if (midi != nullptr && characteristic == midi->getCharacteristic())
        {
            midi->writeCompleted (success);
        }
    }

    /** Called when a completed write leaves the ring-data bridge with nothing queued or unanswered. */
    std::function<void()> onDataIdle;

    /** Replaces the BLE-MIDI bridge; the old one goes with what it still held. */
    void replaceMidiBridge (std::unique_ptr<MidiBridge> bridge)
    {
        std::unique_ptr<MidiBridge> old;
        {
            const std::lock_guard<Zerra::PriorityInheritanceMutex> scoped (midiLock);
            old = std::exchange (midi, std::move (bridge));
        }
    }

    void dropMidiBridge() { replaceMidiBridge (nullptr); }

    /** Queues MIDI for the ring from any thread; nothing while there is no BLE-MIDI bridge. */
    void pushMidi (const juce::MidiMessage& message)
    {
        const std::lock_guard<Zerra::PriorityInheritanceMutex> scoped (midiLock);

        if (midi != nullptr)
            midi->pushMidiMessage (message);
    }

    /** Where the bridges hand every unpacked ring message; cleared when the connection closes. */
    std::function<void (gsl::span<const std::byte>)> onPacket;

    void deliverPacket (gsl::span<const std::byte> message)
    {
        if (onPacket)
            onPacket (message);
    }

    std::unique_ptr<BleTransport> transport;
    std::unique_ptr<DataBridge> data;
    /** Milliseconds counted by the connection's tick: the clock of the ring-data bridge's write time-out
        (so that a test that moves the connection's timers by hand moves it too). */
    juce::uint32 elapsedMs = 0;
    std::unique_ptr<MidiBridge> midi;
    Zerra::PriorityInheritanceMutex midiLock;
};
