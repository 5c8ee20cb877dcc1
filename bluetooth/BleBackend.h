#pragma once

#include "bluetooth/TimerSource.h"

#include <juce_core/juce_core.h>

#include <gsl/span>

#include <memory>
#include <optional>
#include <vector>

/** The platform side of the Bluetooth LE central: what the adapter asks of the system's Bluetooth
    stack, and the events the stack reports back.

    Peripherals are named by their address, the 36-character lower-case dashed uuid text that the
    adapter tree carries; services and characteristics by their juce::Uuid (16-bit uuids expanded with
    the Bluetooth base uuid). Every request is made on the message thread, and every event is delivered
    on the message thread, one at a time; a backend whose stack runs elsewhere posts its events there. */
class BleBackend
{
public:
    /** Adapter power as the tree's `status` gives it. */
    enum class Power
    {
        other = 0,
        off = 1,
        on = 2
    };

    /** One discovered characteristic. */
    struct Characteristic
    {
        juce::Uuid uuid;
        bool canWriteWithResponse = false;
        bool canWriteWithoutResponse = false;
    };

    /** A peripheral as the stack sees it. */
    struct Peripheral
    {
        juce::String address;
        juce::String name;
        bool connected = false;
    };

    /** What the stack reports. */
    class Events
    {
    public:
        virtual ~Events() = default;

        virtual void powerChanged (Power power) = 0;
        /** A scan report; rssi is empty for a report without signal strength. */
        virtual void peripheralSighted (const Peripheral& peripheral, std::optional<int> rssi) = 0;
        /** Once per connection, when the connection is usable and maximumWriteLength is final. */
        virtual void peripheralConnected (const Peripheral& peripheral) = 0;
        virtual void connectionFailed (const juce::String& address, const juce::String& error) = 0;
        /** errorCode 0 and an empty text: an orderly disconnection. */
        virtual void peripheralDisconnected (const juce::String& address, int errorCode, const juce::String& error) = 0;
        /** The services of the peripheral after a discovery, in the stack's order (empty on failure). */
        virtual void servicesDiscovered (const juce::String& address, const std::vector<juce::Uuid>& services) = 0;
        virtual void characteristicsDiscovered (const juce::String& address, const juce::Uuid& service,
                                                const std::vector<Characteristic>& characteristics) = 0;
        /** A subscription was answered, successfully or not. */
        virtual void notificationStateChanged (const juce::String& address, const juce::Uuid& characteristic) = 0;
        virtual void valueChanged (const juce::String& address, const juce::Uuid& characteristic,
                                   gsl::span<const std::byte> value) = 0;
        /** The answer to a write with response; an empty error means success. writeId is the one the
            write was made with: answers may come in another order than the writes. */
        virtual void writeCompleted (const juce::String& address, const juce::Uuid& characteristic,
                                     const juce::String& error, std::uint32_t writeId) = 0;
    };

    virtual ~BleBackend() = default;

    /** Starts the stack; it reports its power state afterwards by itself. The events object outlives
        the backend's use of it (the backend is destroyed first). */
    virtual void setup (Events& events) = 0;

    /** Scans for peripherals that offer one of the services (all peripherals for an empty list), with
        every advertisement reported, until stopScan or the next startScan. */
    virtual void startScan (const std::vector<juce::Uuid>& services) = 0;
    virtual void stopScan() = 0;

    /** Peripherals connected to this computer that offer one of the services. */
    virtual std::vector<Peripheral> connectedPeripherals (const std::vector<juce::Uuid>& services) = 0;

    virtual bool isKnown (const juce::String& address) const = 0;
    virtual void connect (const juce::String& address) = 0;
    virtual void cancelConnection (const juce::String& address) = 0;
    virtual void discoverServices (const juce::String& address) = 0;
    /** Discovers the characteristics of every discovered service of that uuid. */
    virtual void discoverCharacteristics (const juce::String& address, const juce::Uuid& service) = 0;

    /** True when a discovered service of the peripheral holds a discovered characteristic of the uuid. */
    virtual bool hasCharacteristic (const juce::String& address, const juce::Uuid& characteristic) const = 0;
    /** Subscribes to the value updates of the peripheral's first characteristic of that uuid. */
    virtual void enableNotifications (const juce::String& address, const juce::Uuid& characteristic) = 0;
    /** Writes to the peripheral's first characteristic of that uuid; a write with response is answered
        through Events::writeCompleted with the same writeId. */
    virtual void write (const juce::String& address, const juce::Uuid& characteristic,
                        gsl::span<const std::byte> data, bool withResponse, std::uint32_t writeId) = 0;
    /** The largest value one write without response can carry; final once the peripheral was
        reported connected. */
    virtual int maximumWriteLength (const juce::String& address) const = 0;

    /** The clock of the stack's timing: the adapter runs its scan's retrieval of connected
        peripherals on these timers, beside the stack's own. */
    virtual TimerSource& getTimers() { return TimerSource::messageThread(); }

    /** The backend the application uses: simulated rings when TESSEL_SIMULATED_RINGS is set to a
        count (at least 1; "2,off" gives two rings behind a switched-off adapter, "2,old" two rings of
        which the first has firmware too old to be used and can be updated), else the system's
        BlueZ service where it was built in, else a simulated adapter without peripherals. */
    static std::unique_ptr<BleBackend> createDefault();
};
