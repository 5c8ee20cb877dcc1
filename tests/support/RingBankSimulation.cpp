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

#include <cmath>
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

/** Counts the program's log lines while it is installed, and hands them on to the logger that was
    current (a test's capture of the log). It must be a file logger, as the log sink writes only to
    one; its own file stays empty. */
class CountingLogger final : public juce::FileLogger
{
public:
    explicit CountingLogger (const juce::File& ownFile)
        : juce::FileLogger (ownFile, {}, 0)
        , previous (juce::Logger::getCurrentLogger())
    {
        juce::Logger::setCurrentLogger (this);
    }

    ~CountingLogger() override { juce::Logger::setCurrentLogger (previous); }

    void logMessage (const juce::String& line) override
    {
        ++lines;

        if (auto* file = dynamic_cast<juce::FileLogger*> (previous))
            file->logMessage (line);
    }

    std::int64_t lines = 0;

private:
    juce::Logger* previous;
};

/** A file for the counting logger, removed when the simulation ends. */
struct OwnLogFile
{
    OwnLogFile()
        : file (juce::File::createTempFile (".log"))
    {
    }
    ~OwnLogFile() { file.deleteFile(); }

    juce::File file;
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

    /** The ring as the schedule starts: its stored presets (twins among them, or not), and whether its
        count answer is lost or its reading cut short. */
    void prepareRing()
    {
        const auto stored = pick (7);
        ring->setStoredPresetCount (stored);

        // Duplicate's twins: a stored preset held twice in a row, byte for byte.
        int firstTwin = -1;

        if (stored > 0 && pick (3) == 0)
            for (auto twins = 1 + pick (2); twins > 0 && (int) ring->storedPresets.size() < 12; --twins)
            {
                const auto at = (std::size_t) pick ((int) ring->storedPresets.size());
                ring->storedPresets.insert (ring->storedPresets.begin() + (std::ptrdiff_t) at + 1, ring->storedPresets[at]);
                firstTwin = (int) at;
            }

        log << "ring holds " << ring->storedPresets.size() << " presets:";
        for (const auto& record : ring->storedPresets)
            log << " " << fieldText (record);
        log << "\n";

        // Twins are read one and not the other as often as not: the reading cut short between them.
        if (pick (5) == 0 || (firstTwin >= 0 && pick (2) == 0))
        {
            ring->answersToDrop[Zerra::Query::num_presets] = 1 + pick (3);
            log << "its first " << ring->answersToDrop[Zerra::Query::num_presets] << " count answers are lost\n";
        }

        if (firstTwin >= 0 && pick (2) == 0)
        {
            ring->fetchAnswersLeft = firstTwin + 1;
            log << "its reading is cut short between twins, after " << ring->fetchAnswersLeft << " presets\n";
        }
        else if (! ring->storedPresets.empty() && pick (5) == 0)
        {
            ring->fetchAnswersLeft = pick ((int) ring->storedPresets.size());
            log << "its reading is cut short after " << ring->fetchAnswersLeft << " presets\n";
        }
    }

    /** Connects the ring: a scan sees it and a connection is made; waits until the connection has its
        loader (and, when asked, until the bank is read). */
    bool connect (bool waitForTheBank)
    {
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

    /** Messages the connection has handed to its link so far. */
    std::uint32_t sends() const
    {
        const auto* bridge = connection != nullptr ? connection->getBridge() : nullptr;
        return bridge != nullptr ? bridge->getState().lastTicket : 0;
    }

    /** Messages the bank loader has handed to the link so far. */
    std::uint32_t loaderSends() const
    {
        const auto* loader = connection != nullptr ? connection->getLoader() : nullptr;
        return loader != nullptr ? loader->getSendCount() : 0;
    }

    void startSpell (int milliseconds)
    {
        // The ring refuses at most so many writes in a spell: a loader that writes again at every turn
        // of the loop, all within one of its steps, would otherwise never let the clock move on.
        ring->failWrites = true;
        ring->failWritesAtMost = refusalsInASpellAtMost;
        spell = { timers.now(), timers.now() + milliseconds, sends(), loaderSends(), logger.lines, 0 };
        log << "fault: every write refused for " << milliseconds << " ms\n";
    }

    /** The spell of refused writes ends (its time came, or the ring drops): it must have gone at the
        link's pace. */
    void endSpell()
    {
        if (spell.until == 0)
            return;

        ring->failWrites = false;
        ring->failWritesAtMost = -1;
        const auto ticks = (int) ((timers.now() - spell.from) / PotentialZerra::tickIntervalMs);
        const auto sent = (int) (loaderSends() - spell.loaderSendsBefore);
        const auto all = (int) (sends() - spell.sendsBefore);
        const auto lines = logger.lines - spell.linesBefore;

        // The loader: a tick's send at most, each waiting twice as long as the last after the first (and
        // one more for an answer that settled an edit meanwhile). The link carries the loader's and the
        // two records' writes (settings, output module), each at that pace. A few log lines, whatever
        // the spell's length, and a few more for each edit made meanwhile.
        const auto allowedSends = std::min (ticks + 2, 4 + (int) std::log2 (ticks + 1) + ticks / 120);
        const auto allowedLines = 16 + 4 * spell.edits;
        log << "  (writes are taken again after " << (timers.now() - spell.from) << " ms: " << sent
            << " sends of the loader, " << all << " in all, " << lines << " log lines)\n";

        if ((sent > allowedSends || all > 3 * allowedSends || lines > allowedLines) && paceFault.empty())
            paceFault = "a spell of " + std::to_string (timers.now() - spell.from) + " ms of refused writes from t="
                        + std::to_string (spell.from) + " took " + std::to_string (sent) + " sends of the loader and "
                        + std::to_string (all) + " in all (at most " + std::to_string (allowedSends) + " and "
                        + std::to_string (3 * allowedSends) + ") and " + std::to_string (lines)
                        + " log lines (at most " + std::to_string (allowedLines) + ")";

        spell = {};
    }

    /** The ring drops the link and is seen again a while later: what it holds then is every edit made,
        unless the connection named what it had not confirmed. Its bank is read afresh. */
    void dropAndReconnect()
    {
        endSpell();
        const auto shown = bank().createCopy();
        log << "fault: the ring drops\n";
        ring->disconnectFromCentral (true);
        advance (100);

        const auto named = connection->describeChangesNotDelivered();

        if (named.isEmpty())
        {
            // The ring holds the presets the tree shows, then those it has not shown (not read yet).
            const auto count = (std::size_t) shown.getNumChildren();
            const auto& held = ring->storedPresets;
            const std::vector<SimulatedRing::Bytes> rest (held.begin() + (std::ptrdiff_t) std::min (count, held.size()), held.end());
            auto difference = storedPresetsDiffer (*ring, shown, rest);

            if (difference.empty() && ! (bool) shown[ID::preset_count_unknown] && (int) rest.size() != (int) shown[ID::unread_presets])
                difference = std::to_string (rest.size()) + " presets on the ring after the tree's, "
                             + std::to_string ((int) shown[ID::unread_presets]) + " not shown";

            if (! difference.empty() && unnamedFault.empty())
                unnamedFault = "at t=" + std::to_string (timers.now()) + " the ring dropped without naming an edit it lacked: "
                               + difference;
        }
        else
        {
            log << "  named:";
            for (const auto& change : named)
                log << " [" << change << "]";
            log << "\n";
        }

        connection.reset();
        advance (PotentialZerra::closeBoundMs + 50);
        history.clearUndoHistory(); // the edits were of the bank that went with the connection
        advance (pick (3000));
        log << "t=" << timers.now() << " the ring is seen again\n";

        // A set-up that gave up (its writes hit by faults still armed) is tried again, as the ring is
        // seen again.
        for (int attempt = 0; ! connect (false); ++attempt)
        {
            if (attempt == 3)
            {
                unnamedFault = "the ring never connected again";
                return;
            }

            connection.reset();
            advance (1000);
        }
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

            if (spell.until != 0 && timers.now() >= spell.until)
                endSpell();

            // A link written to at every turn of the loop: the ring took writes again after refusing
            // as many as it does in a spell; the spell is cut short, its fault recorded.
            if (spell.until != 0 && ! ring->failWrites)
            {
                log << "  (the spell is cut short after " << refusalsInASpellAtMost << " refusals: the loader sent "
                    << (loaderSends() - spell.loaderSendsBefore) << " times)\n";
                endSpell();
            }
        }

        runPendingMessages();
    }

    void stopFaults()
    {
        endSpell();
        ring->fetchAnswersLeft = -1;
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
        constexpr int firstFault = 9, faultKinds = (int) RingBankSimulation::Fault::any;
        auto kind = pick (firstFault + faultKinds + 1);

        // Steps that would make a fault of another kind than the one asked for move the clock on.
        if (only != RingBankSimulation::Fault::any && kind >= firstFault && kind < firstFault + faultKinds
            && kind - firstFault != (int) only)
            kind = firstFault + faultKinds;

        if (kind < firstFault && spell.until != 0)
            ++spell.edits;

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
                if (presets > 0 && presets < PresetBankLoader::ringCapacity)
                {
                    const auto at = pick (presets);
                    model.duplicatePreset (model.getPreset (at), &history);
                    log << "duplicate " << at << "\n";
                }
                else
                    log << "duplicate: nothing\n";
                break;
            case 9:
                ring->writesToFail += 1;
                log << "fault: a write refused\n";
                kinds.insert ("a write refused");
                return true;
            case 10:
                ring->writesUnanswered += 1;
                log << "fault: a write taken, never answered\n";
                kinds.insert ("a write never answered");
                return true;
            case 11:
                ring->answersToDrop[Zerra::Query::preset_update] += 1;
                log << "fault: an answer lost\n";
                kinds.insert ("an answer lost");
                return true;
            case 12:
            {
                ring->answerDelayMs = 100 + pick (7900);
                slowUntil = timers.now() + 1000 + pick (9000);
                log << "fault: answers " << ring->answerDelayMs << " ms late until t=" << slowUntil << "\n";
                kinds.insert ("answers late");
                return true;
            }
            case 13:
                ring->answersToDouble[Zerra::Query::preset_update] += 1;
                log << "fault: an answer sent twice\n";
                kinds.insert ("an answer doubled");
                return true;
            case 14:
                ring->answersToDrop[Zerra::Query::num_presets] += 1;
                log << "fault: a count answer lost\n";
                kinds.insert ("a count answer lost");
                return true;
            case 15:
                ring->lateReads += 1;
                ring->lateReadMs = 100 + pick (7900);
                log << "fault: a read answered " << ring->lateReadMs << " ms late\n";
                kinds.insert ("a read answered late");
                return true;
            case 16:
                if (spell.until == 0)
                    startSpell (500 + pick (19500));
                else
                    log << "fault: (writes are refused already)\n";
                kinds.insert ("every write refused for a while");
                return true;
            case 17:
                dropAndReconnect();
                kinds.insert ("the ring drops");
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
    OwnLogFile ownLog;
    CountingLogger logger { ownLog.file };

    /** A spell of refused writes: when it began and ends, and what had gone before it. */
    struct Spell
    {
        std::int64_t from = 0, until = 0;
        std::uint32_t sendsBefore = 0, loaderSendsBefore = 0;
        std::int64_t linesBefore = 0;
        int edits = 0; // user edits made meanwhile
    } spell;

    // Far more than a spell of 20 s at the link's pace takes (a few dozen writes).
    static constexpr int refusalsInASpellAtMost = 400;

    std::string paceFault, unnamedFault;
};
} // namespace

RingBankSimulation::Result RingBankSimulation::run (Choices& choices, int steps, Fault only)
{
    Result result;
    std::ostringstream log;

    {
        World world (choices, log);
        world.only = only;
        world.prepareRing();
        const auto whileRead = world.pick (4) == 0;

        if (! world.connect (! whileRead && world.ring->fetchAnswersLeft < 0
                             && world.ring->answersToDrop[Zerra::Query::num_presets] == 0))
        {
            result.schedule = log.str();
            result.difference = "the ring was never connected";
            return result;
        }

        if (whileRead)
        {
            log << "edits begin while the bank is read\n";
        }
        else if (world.ring->fetchAnswersLeft >= 0)
        {
            // The user edits what the window shows once the reading was given up: the ring holds
            // presets the tree does not show (and may show one twin and not the other).
            const auto cutShort = [&]
            {
                const auto* loader = world.connection->getLoader();
                const auto b = world.bank();
                return loader != nullptr && loader->isIdle() && (int) b[ID::unread_presets] > 0
                       && ! (bool) b[ID::preset_count_unknown];
            };

            for (int waited = 0; waited < 60000 && ! cutShort(); waited += 50)
                world.advance (50);

            log << "t=" << world.timers.now() << " edits begin, the reading " << (cutShort() ? "cut short" : "not cut short")
                << "\n";
        }

        int number = 0;

        for (int i = 0; i < steps && ! choices.isUsedUp(); ++i)
        {
            const auto isFault = world.step (number);
            result.faults += isFault ? 1 : 0;
            result.edits += isFault ? 0 : 1;

            if (world.connection == nullptr)
            {
                result.schedule = log.str();
                result.unnamed = world.unnamedFault;
                result.difference = "the ring never connected again";
                return result;
            }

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
        result.pace = world.paceFault;
        result.unnamed = world.unnamedFault;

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

std::string RingBankSimulation::Result::verdict() const
{
    std::string text;

    for (const auto* part : { &difference, &pace, &unnamed })
        if (! part->empty())
            text += (text.empty() ? "" : "; ") + *part;

    if (! quiet)
        text += (text.empty() ? "" : "; ") + std::string ("the loader still has something to send");

    return text;
}
} // namespace tessel::test
