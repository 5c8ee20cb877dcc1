#include "bluetooth/BleAdapter.h"
#include "bluetooth/SimulatedBleBackend.h"
#include "bluetooth/SimulatedRing.h"
#include "common/zerra/SendQuery.h"
#include "devicelink/PotentialZerra.h"
#include "devicelink/RingMessages.h"
#include "vocabulary/Identifiers.h"
#include "vocabulary/TreeHelpers.h"

#include "tests/support/MessagePump.h"

#include <juce_events/juce_events.h>

#include <iostream>
#include <map>

namespace
{
/** Timers on a clock that only this tool moves, one millisecond at a time. */
class VirtualClock final : public TimerSource
{
public:
    ~VirtualClock() override = default;

    std::unique_ptr<Timer> startRepeating (int intervalMs, std::function<void()> callback) override
    {
        const auto id = nextId++;
        timers[id] = { intervalMs, nowMs + intervalMs, std::move (callback) };
        return std::make_unique<Handle> (*this, id);
    }

    /** One millisecond on: the timers due fire in start order, then the message loop runs dry. */
    void step()
    {
        ++nowMs;
        std::vector<std::uint64_t> due;
        for (auto& [id, entry] : timers)
            if (entry.due <= nowMs)
                due.push_back (id);

        for (auto id : due)
            if (auto it = timers.find (id); it != timers.end())
            {
                it->second.due += it->second.interval;
                auto callback = it->second.callback;
                callback();
            }

        tessel::test::runPendingMessages();
    }

    std::int64_t now() const noexcept { return nowMs; }

private:
    struct Entry
    {
        int interval;
        std::int64_t due;
        std::function<void()> callback;
    };

    class Handle final : public Timer
    {
    public:
        Handle (VirtualClock& ownerToUse, std::uint64_t idToUse)
            : owner (ownerToUse)
            , id (idToUse)
        {
        }
        ~Handle() override { owner.timers.erase (id); }

    private:
        VirtualClock& owner;
        std::uint64_t id;
    };

    std::int64_t nowMs = 0;
    std::uint64_t nextId = 0;
    std::map<std::uint64_t, Entry> timers;
};

struct NoMidi final : VirtualMidiPorts
{
    bool isAvailable() const override { return false; }
    juce::StringArray getInputDeviceNames() const override { return {}; }
    std::unique_ptr<Output> createOutput (const juce::String&) override { return nullptr; }
    std::unique_ptr<Input> createInput (const juce::String&, Handler) override { return nullptr; }
};

struct Ignore final : juce::ValueTree::Listener
{
};

struct Figures
{
    double configuredMs = -1, slotPushMs = -1, fetchMs = -1, editsBeforeClosingMs = -1;
};

/** A preset with eight movements: the longest slot push there is. */
juce::ValueTree eightMovements()
{
    juce::ValueTree preset (ID::PRESET, { { ID::id, juce::Uuid().toString() }, { ID::midi_channel, 1 } });

    for (int i = 0; i < 8; ++i)
        preset.appendChild (juce::ValueTree (ID::MAPPING, { { ID::id, juce::Uuid().toString() },
                                                            { ID::type, 16 + i % 3 },
                                                            { ID::points, "0|0|0.25|0.25|0.75|0.75|1|1" },
                                                            { ID::curve_type, 1 } }),
                            nullptr);
    return preset;
}

Figures measure (int connectionIntervalUs, int mtu)
{
    Figures figures;
    VirtualClock clock;
    NoMidi midi;
    Ignore ignore;
    juce::ValueTree root (ID::TESSEL);

    auto owned = std::make_unique<SimulatedBleBackend> (clock);
    auto* backend = owned.get();
    auto& ring = backend->add (std::make_unique<SimulatedRing> (1));
    ring.maximumWriteLength = mtu - 3;
    ring.setStoredPresetCount (12);
    auto adapter = std::make_unique<BleAdapter> (ignore, std::move (owned));

    const auto runUntil = [&] (const std::function<bool()>& condition)
    {
        for (int ms = 0; ms < 120000 && ! condition(); ++ms)
            clock.step();
        return condition();
    };

    // Sighted by a scan before the link is modelled: advertising is not part of the budget.
    juce::ValueTree scan (ID::SCAN, { { ID::should_start, true } });
    adapter->tree.appendChild (scan, nullptr);
    adapter->tree.removeChild (scan, nullptr);
    runUntil ([&] { return adapter->tree.getNumChildren() > 0; });

    // The link's time starts at 0 when the model is turned on, and the connection opens right then.
    backend->setLinkTiming (SimulatedBleBackend::LinkTiming { connectionIntervalUs, 6 });
    const auto linkZeroMs = clock.now();
    const auto linkNowUs = [&] { return (clock.now() - linkZeroMs) * 1000; };
    const auto since = [&] (std::int64_t startUs) { return (double) (backend->getLinkTimeUs() - startUs) / 1000.0; };

    PotentialZerra::Callbacks callbacks;
    auto connection = std::make_unique<PotentialZerra> (
        std::make_unique<BleTransport> (BleTransport { *adapter, ring.getAddress(), {} }), root, callbacks, midi);

    if (runUntil ([&] { return connection->getMachine().is_terminated(); }))
        figures.configuredMs = since (0);

    const auto configuredUs = backend->getLinkTimeUs();

    if (runUntil ([&] { return connection->getLoader() != nullptr && connection->getLoader()->isIdle(); }))
        figures.fetchMs = since (configuredUs);

    // Let the settings write-back go, then push eight movements and wait for the acknowledgement.
    for (int i = 0; i < 600; ++i)
        clock.step();

    auto node = connection->getRingNode();
    const auto message = Util::buildSlotPush (eightMovements(), node, 1);
    const auto pushedUs = linkNowUs();

    if (connection->getBridge() != nullptr && fsm::send_message (*connection->getBridge(), message))
    {
        node.setProperty (ID::is_sending_slots, true, nullptr);

        if (runUntil ([&] { return ! (bool) node[ID::is_sending_slots]; }))
            figures.slotPushMs = since (pushedUs);
    }

    // A full queue of bank edits sent before the ring closes: each of the twelve stored presets
    // given eight movements and a name of sixteen bytes (the longest record, 499 bytes with its
    // three request bytes), and twelve moves, all queued at once, then sent one after another.
    for (int i = 0; i < 600; ++i)
        clock.step();

    auto bank = node.getChildWithName (ID::PRESET_BANK);

    for (int i = 0; i < bank.getNumChildren(); ++i)
    {
        auto preset = bank.getChild (i);
        preset.removeAllChildren (nullptr);
        for (const auto& mapping : eightMovements())
            preset.appendChild (mapping.createCopy(), nullptr);
        preset.setProperty (ID::custom_preset_name, "Sixteen bytes " + juce::String (i).paddedLeft ('0', 2), nullptr);
    }

    for (int i = 0; i < bank.getNumChildren(); ++i)
        bank.moveChild (0, bank.getNumChildren() - 1, nullptr);

    const auto editsUs = linkNowUs();
    bool editsSent = false;
    connection->sendEditsBeforeClosing ([&editsSent] { editsSent = true; });

    if (runUntil ([&] { return editsSent; }) && connection->getLoader() != nullptr
        && connection->getLoader()->areEditsDone())
        figures.editsBeforeClosingMs = since (editsUs);

    connection.reset();
    for (int i = 0; i < 600; ++i)
        clock.step();

    backend->setLinkTiming (std::nullopt);
    adapter.reset();
    tessel::test::runPendingMessages();
    return figures;
}

juce::String cell (double ms) { return ms < 0 ? juce::String ("did not finish") : juce::String (ms, 1); }
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI gui;

    std::cout << "| connection interval | ATT MTU | to configured | slot push (8 movements) to its acknowledgement | "
                 "12 presets fetched | full queue of bank edits sent before closing |\n|---|---|---|---|---|---|\n";

    for (const int interval : { 7500, 15000, 30000 })
        for (const int mtu : { 23, 247 })
        {
            const auto f = measure (interval, mtu);
            std::cout << "| " << juce::String (interval / 1000.0, 1) << " ms | " << mtu << " | "
                      << cell (f.configuredMs) << " ms | " << cell (f.slotPushMs) << " ms | " << cell (f.fetchMs)
                      << " ms | " << cell (f.editsBeforeClosingMs) << " ms |" << std::endl;
        }

    return 0;
}
