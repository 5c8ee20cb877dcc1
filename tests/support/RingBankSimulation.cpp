#include "RingBankSimulation.h"

#include "ManualTimers.h"
#include "MessagePump.h"
#include "StoredPresets.h"

#include "bluetooth/BleAdapter.h"
#include "bluetooth/SimulatedBleBackend.h"
#include "bluetooth/SimulatedRing.h"
#include "devicelink/PotentialZerra.h"
#include "devicelink/VirtualMidiPorts.h"
#include "model/Bank.h"
#include "model/EditHistory.h"
#include "model/Mapping.h"
#include "model/NewMapping.h"
#include "model/NewPreset.h"
#include "model/Preset.h"
#include "vocabulary/Identifiers.h"

#include <set>
#include <sstream>

namespace tessel::test
{
namespace
{
/** No virtual MIDI ports: the simulation is about the ring's bank. */
struct NoMidiPorts final : VirtualMidiPorts
{
    bool isAvailable() const override { return false; }
    juce::StringArray getInputDeviceNames() const override { return {}; }
    std::unique_ptr<Output> createOutput (const juce::String&) override { return nullptr; }
    std::unique_ptr<Input> createInput (const juce::String&, Handler) override { return nullptr; }
};

struct NoListener final : juce::ValueTree::Listener
{
};

/** One ring, its connection and the model's edit history, on a clock moved by hand. */
class World
{
public:
    World (Choices& choicesToUse, std::ostringstream& logToUse)
        : choices (choicesToUse)
        , log (logToUse)
    {
        auto owned = std::make_unique<SimulatedBleBackend> (timers);
        backend = owned.get();
        ring = &backend->add (std::make_unique<SimulatedRing> (1));
        adapter = std::make_unique<BleAdapter> (listener, std::move (owned));
    }

    ~World()
    {
        connection.reset();
        advance (PotentialZerra::closeBoundMs + 50, 5);
        adapter.reset();
        runPendingMessages();
    }

    bool connect (int stored, bool waitForTheBank)
    {
        ring->setStoredPresetCount (stored);
        log << "ring holds " << stored << " presets\n";

        juce::ValueTree command (ID::SCAN, { { ID::should_start, true } });
        command.appendChild (juce::ValueTree (ID::SERVICE, { { ID::uuid, SimulatedRing::dataService } }), nullptr);
        adapter->tree.appendChild (command, nullptr);
        adapter->tree.removeChild (command, nullptr);
        advance (SimulatedBleBackend::advertisingIntervalMs + 20, 5);

        connection = std::make_unique<PotentialZerra> (
            std::make_unique<BleTransport> (BleTransport { *adapter, ring->getAddress(), {} }), root,
            PotentialZerra::Callbacks {}, ports);

        for (int waited = 0; waited < 20000; waited += 10)
        {
            const auto* loader = connection->getLoader();

            if (loader != nullptr && (! waitForTheBank || (connection->isConfigured() && loader->isIdle())))
                return true;

            advance (10, 10);
        }

        return false;
    }

    juce::ValueTree bank() const { return connection->getRingNode().getChildWithName (ID::PRESET_BANK); }

    /** Moves the clock on in steps, running the message loop after each; ends a spell of slow answers
        when its time comes. */
    void advance (int milliseconds, int step = 10)
    {
        for (int elapsed = 0; elapsed < milliseconds; elapsed += step)
        {
            runPendingMessages();
            timers.advance (std::min (step, milliseconds - elapsed));

            if (slowUntil != 0 && timers.now() >= slowUntil)
            {
                ring->answerDelayMs = 0;
                slowUntil = 0;
                log << "  (answers come at once again)\n";
            }
        }

        runPendingMessages();
    }

    void stopFaults()
    {
        ring->writesToFail = 0;
        ring->writesUnanswered = 0;
        ring->answersToDrop.clear();
        ring->answersToDouble.clear();
        ring->answerDelayMs = 0;
        ring->lateReads = 0;
        slowUntil = 0;
    }

    int pick (int n) { return choices.pick (n); }

    /** One step of the schedule; true when it was a fault. */
    bool step (int& number)
    {
        auto b = bank();
        Model::Bank model (b);
        const auto presets = b.getNumChildren();
        const auto name = [&] { return "P" + juce::String (++number); };
        const auto newPreset = [&]
        {
            const auto text = name();
            auto preset = Model::createNewPreset (text);
            preset.setProperty (ID::custom_preset_name, text, nullptr);
            return preset;
        };
        auto kind = pick (16);

        // Steps that would make a fault of another kind than the one asked for move the clock on.
        if (only != RingBankSimulation::Fault::any && kind >= 8 && kind <= 14 && kind - 8 != (int) only)
            kind = 15;

        log << "t=" << timers.now() << " ";

        switch (kind)
        {
            case 0:
            {
                const auto place = pick (presets + 1);
                const auto taken = model.insertPreset (newPreset(), place, &history);
                log << "add at " << place << (taken ? "" : " (refused)") << "\n";
                break;
            }
            case 1:
                if (presets > 0)
                {
                    const auto at = pick (presets);
                    model.removePreset (model.getPreset (at), &history);
                    log << "remove " << at << "\n";
                }
                else
                    log << "remove: nothing\n";
                break;
            case 2:
                if (presets > 1)
                {
                    const auto from = pick (presets), to = pick (presets + 1);
                    model.movePreset (model.getPreset (from), to, &history);
                    log << "move " << from << " before " << to << "\n";
                }
                else
                    log << "move: nothing\n";
                break;
            case 3:
                if (presets > 0)
                {
                    const auto at = pick (presets);
                    const auto newName = name();
                    model.getPreset (at).setCustomName (newName, &history);
                    log << "rename " << at << " " << newName << "\n";
                }
                else
                    log << "rename: nothing\n";
                break;
            case 4:
                if (presets > 0)
                {
                    const auto at = pick (presets);
                    auto preset = model.getPreset (at);

                    if (preset.getNumMappings() > 0 && pick (3) != 0)
                    {
                        const auto value = 0.1f * (float) (1 + pick (8));
                        preset.getMapping (pick (preset.getNumMappings()))
                            .setPoints (Curve::Points (0.0f, 0.0f, value, 1.0f - value, 1.0f - value, value, 1.0f, 1.0f), &history);
                        log << "mapping of " << at << " reshaped\n";
                    }
                    else
                    {
                        const auto added = preset.addMapping (Helpers::createNewMapping (16 + pick (6)), &history);
                        log << "mapping added to " << at << (added ? "" : " (refused)") << "\n";
                    }
                }
                else
                    log << "mapping: nothing\n";
                break;
            case 5:
            {
                juce::ValueTree replacement (ID::PRESET_BANK, { { ID::name, "Standalone preset bank" } });
                const auto count = 1 + pick (13);

                for (int i = 0; i < count; ++i)
                {
                    auto preset = newPreset();
                    preset.appendChild (Helpers::createNewMapping (16 + pick (6)), nullptr);
                    replacement.appendChild (preset, nullptr);
                }

                auto ringNode = connection->getRingNode();
                ringNode.removeChild (b, &history);
                ringNode.appendChild (replacement, &history);
                log << "bank replaced by " << count << " presets\n";
                break;
            }
            case 6:
                log << "undo" << (history.undo() ? "" : " (nothing)") << "\n";
                break;
            case 7:
                log << "redo" << (history.redo() ? "" : " (nothing)") << "\n";
                break;
            case 8:
                ring->writesToFail += 1;
                log << "fault: a write refused\n";
                kinds.insert ("a write refused");
                return true;
            case 9:
                ring->writesUnanswered += 1;
                log << "fault: a write taken, never answered\n";
                kinds.insert ("a write never answered");
                return true;
            case 10:
                ring->answersToDrop[Zerra::Query::preset_update] += 1;
                log << "fault: an answer lost\n";
                kinds.insert ("an answer lost");
                return true;
            case 11:
            {
                ring->answerDelayMs = 100 + pick (7900);
                slowUntil = timers.now() + 1000 + pick (9000);
                log << "fault: answers " << ring->answerDelayMs << " ms late until t=" << slowUntil << "\n";
                kinds.insert ("answers late");
                return true;
            }
            case 12:
                ring->answersToDouble[Zerra::Query::preset_update] += 1;
                log << "fault: an answer sent twice\n";
                kinds.insert ("an answer doubled");
                return true;
            case 13:
                ring->answersToDrop[Zerra::Query::num_presets] += 1;
                log << "fault: a count answer lost\n";
                kinds.insert ("a count answer lost");
                return true;
            case 14:
                ring->lateReads += 1;
                ring->lateReadMs = 100 + pick (7900);
                log << "fault: a read answered " << ring->lateReadMs << " ms late\n";
                kinds.insert ("a read answered late");
                return true;
            default:
            {
                const auto ms = pick (4000);
                log << "clock on " << ms << " ms\n";
                advance (ms);
                break;
            }
        }

        history.beginNewTransaction();
        return false;
    }

    ManualTimers timers;
    Choices& choices;
    std::ostringstream& log;
    NoListener listener;
    NoMidiPorts ports;
    SimulatedBleBackend* backend = nullptr;
    SimulatedRing* ring = nullptr;
    std::unique_ptr<BleAdapter> adapter;
    juce::ValueTree root { ID::TESSEL };
    std::unique_ptr<PotentialZerra> connection;
    Model::EditHistory history;
    std::int64_t slowUntil = 0;
    std::set<std::string> kinds; // of the faults made
    RingBankSimulation::Fault only = RingBankSimulation::Fault::any;
};
} // namespace

RingBankSimulation::Result RingBankSimulation::run (Choices& choices, int steps, Fault only)
{
    Result result;
    std::ostringstream log;

    {
        World world (choices, log);
        world.only = only;
        const auto whileRead = world.pick (4) == 0;

        if (! world.connect (world.pick (7), ! whileRead))
        {
            result.schedule = log.str();
            result.difference = "the ring was never connected";
            return result;
        }

        if (whileRead)
            log << "edits begin while the bank is read\n";

        int number = 0;

        for (int i = 0; i < steps && ! choices.isUsedUp(); ++i)
        {
            const auto isFault = world.step (number);
            result.faults += isFault ? 1 : 0;
            result.edits += isFault ? 0 : 1;
            world.advance (world.pick (500));
        }

        for (const auto& kind : world.kinds)
            result.faultKinds += (result.faultKinds.empty() ? "" : ", ") + kind;

        log << "t=" << world.timers.now() << " faults stop; a minute passes\n";
        world.stopFaults();
        world.advance (60000, 25);

        const auto* loader = world.connection->getLoader();
        result.difference = storedPresetsDiffer (*world.ring, world.bank());
        result.quiet = loader != nullptr && loader->isQuiet();

        if (loader != nullptr)
            log << "loader: " << loader->describeState() << "\n";

        log << "the ring took:";
        for (const auto& r : world.ring->presetRequests)
            log << " {" << (int) r[0] << "," << (int) r[1] << "," << (int) r[2] << "}";
        log << "\n";
    }

    result.schedule = log.str();
    return result;
}
} // namespace tessel::test
