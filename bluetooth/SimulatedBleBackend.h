#pragma once

#include "bluetooth/BleBackend.h"
#include "bluetooth/SimulatedPeripheral.h"

#include <juce_events/juce_events.h>

#include <deque>
#include <functional>
#include <optional>
#include <map>
#include <memory>
#include <set>
#include <vector>

/** A Bluetooth LE stack in memory, for tests and demonstrations: simulated peripherals advertise,
    connect, are discovered, notify and take writes. Every answer arrives on a later turn of the
    message loop, in the order the requests were made, so runs are repeatable; scan reports come
    from a 100 ms advertising timer of the given timer source (a test's hand-driven clock, or the
    message thread's timers). Message thread only. */
class SimulatedBleBackend : public BleBackend
{
public:
    static constexpr int advertisingIntervalMs = 100;

    explicit SimulatedBleBackend (TimerSource& timers = TimerSource::messageThread());
    ~SimulatedBleBackend() override;

    /** Adds a peripheral (owned); returns it for further set-up. */
    template <class Peripheral>
    Peripheral& add (std::unique_ptr<Peripheral> peripheral)
    {
        auto& result = *peripheral;
        adopt (std::move (peripheral));
        return result;
    }

    SimulatedPeripheral* find (const juce::String& address) const;

    /** Switches the simulated adapter on or off; the change is reported on a later turn. */
    void setPower (Power power);

    /** How the air interface is modelled when timing is on: the link carries packets only at its
        connection events, one every connectionIntervalUs, at most packetsPerEvent each way per event.
        A request (write, discovery, subscription, connection) reaches the peripheral at the next event;
        its answer, and whatever the peripheral notifies, reaches the central at the event after that
        at the earliest. As in ATT, one request that awaits a response (a write with response, a
        discovery, a subscription) is outstanding at a time: the next leaves once the response is
        back. One packet carries one write or one notification (the peripheral's maximumWriteLength
        is the ATT MTU less 3). */
    struct LinkTiming
    {
        int connectionIntervalUs = 15000;
        int packetsPerEvent = 6;
    };

    /** Turns the link model on (the backend's timers must then be a clock the caller moves) or off
        (every answer on the next turn of the message loop, the default). */
    void setLinkTiming (std::optional<LinkTiming> timing);

    /** The time of the last connection event since the model was turned on, in microseconds. */
    std::int64_t getLinkTimeUs() const noexcept { return linkTimeUs; }

    /** The link to a connected peripheral drops, as if it went out of range. */
    void dropConnection (const juce::String& address, int errorCode = 7, const juce::String& error = "The connection has timed out unexpectedly.");

    bool isScanning() const noexcept { return scanning; }
    const std::vector<juce::Uuid>& getScanServices() const noexcept { return scanServices; }
    int getConnectRequests (const juce::String& address) const;

    // BleBackend
    void setup (Events& events) override;
    void startScan (const std::vector<juce::Uuid>& services) override;
    void stopScan() override;
    std::vector<Peripheral> connectedPeripherals (const std::vector<juce::Uuid>& services) override;
    bool isKnown (const juce::String& address) const override;
    void connect (const juce::String& address) override;
    void cancelConnection (const juce::String& address) override;
    void discoverServices (const juce::String& address) override;
    void discoverCharacteristics (const juce::String& address, const juce::Uuid& service) override;
    bool hasCharacteristic (const juce::String& address, const juce::Uuid& characteristic) const override;
    void enableNotifications (const juce::String& address, const juce::Uuid& characteristic) override;
    void write (const juce::String& address, const juce::Uuid& characteristic, gsl::span<const std::byte> data, bool withResponse,
                std::uint32_t writeId) override;
    int maximumWriteLength (const juce::String& address) const override;
    TimerSource& getTimers() override { return timers; }

private:
    friend class SimulatedPeripheral;

    struct Discovery
    {
        bool services = false;
        std::set<juce::String> characteristicsOf; // services whose characteristics were discovered
    };

    void adopt (std::unique_ptr<SimulatedPeripheral> peripheral);
    void deliverValue (SimulatedPeripheral& peripheral, const juce::Uuid& characteristic, gsl::span<const std::byte> bytes);
    void post (std::function<void()> call);
    /** A request that travels to the peripheral and an answer that travels back (timing on). With
        timing off, a request runs on a later turn of the message loop and its answer within it. */
    void postRequest (std::function<void()> call, bool awaitsResponse = true);
    void postAnswer (std::function<void()> call, bool isResponse = true);
    void connectionEvent();
    void advertise();
    static BleBackend::Peripheral describe (const SimulatedPeripheral& peripheral);
    void setConnected (SimulatedPeripheral& peripheral, bool connected);

    TimerSource& timers;
    std::unique_ptr<TimerSource::Timer> advertising; // present while scanning
    Events* events = nullptr;
    Power power = Power::on;
    bool scanning = false;
    std::vector<juce::Uuid> scanServices;
    std::vector<std::unique_ptr<SimulatedPeripheral>> peripherals;
    std::map<juce::String, Discovery> discoveries;
    std::map<juce::String, int> connectRequests;

    std::optional<LinkTiming> linkTiming;
    std::unique_ptr<TimerSource::Timer> linkClock;
    struct Packet
    {
        std::function<void()> call;
        bool att = false; // a request that awaits a response, or that response
    };
    std::deque<Packet> toPeripheral, toCentral;
    bool requestOutstanding = false;
    std::int64_t clockUs = 0, nextEventUs = 0, linkTimeUs = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (SimulatedBleBackend)
};
