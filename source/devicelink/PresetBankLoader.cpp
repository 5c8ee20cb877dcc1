#include "devicelink/PresetBankLoader.h"

#include "devicelink/RingMessages.h"
#include "devicelink/RingPresetTree.h"
#include "platform/Logging.h"
#include "platform/ThreadChecks.h"
#include "vocabulary/Identifiers.h"
#include "common/zerra/RecordText.h"
#include "common/zerra/RingPreset.h"

#include <algorithm>
#include <utility>

namespace
{
using Context = PresetBankLoader::Context;
using Update = Zerra::PresetUpdate;

constexpr double secondsPerTick = 0.25; // the connection's timer

juce::String describe (const Update& u) { return juce::String::formatted ("{%d, %d, %d}", u.type, u.index, u.to); }

/** An edit in words, for a person reading the log: what it does and to which preset, with the name
    the preset's record carries (adds and updates carry one). */
juce::String describeEdit (const Update& u, const Zerra::OutgoingMessage& message)
{
    juce::String name;
    constexpr auto nameSize = sizeof (Zerra::action::Standalone::name); // the record's first field

    if (const auto bytes = message.bytes(); bytes.size() >= Zerra::headerSize + Update::wireSize + nameSize)
    {
        const auto* field = reinterpret_cast<const char*> (bytes.data() + Zerra::headerSize + Update::wireSize);
        name = " (\"" + Zerra::RecordText::read (field, nameSize, "Stored preset name") + "\")";
    }

    switch (u.type)
    {
        case Update::add:
            return "the preset added at " + juce::String (u.index) + name;
        case Update::update:
            return "the edit of the preset at " + juce::String (u.index) + name;
        case Update::remove:
            return "the removal of the preset at " + juce::String (u.index);
        case Update::clear:
            return "the clearing of the bank";
        case Update::move:
            return "the move of the preset at " + juce::String (u.index) + " to " + juce::String (u.to);
        default:
            return "the request " + describe (u);
    }
}
} // namespace

bool Context::isClearQueued() const
{
    return std::any_of (pending.begin(), pending.end(),
                        [] (const PresetBankLoader::Entry& e) { return e.update.type == Update::clear; });
}

int Context::unshown() const
{
    if (isClearQueued())
        return 0;

    if (! countKnown)
        return PresetBankLoader::ringCapacity;

    // A read on its way counts among the mirrored presets but is in the tree only once it is stored.
    const auto readInFlight = awaiting && ! countRequested && current.type == Update::fetch && ! discardRead;
    return unread + beyond + (readInFlight ? 1 : 0);
}

bool Context::wantsReadAgain() const
{
    return ! finishing && ! isClearQueued() && ((! countKnown && ! countGivenUp) || beyond > 0);
}

void Context::scheduleRetry()
{
    retryAtTick = tick + retryTicks;
    Logging::logMessage ("Ring bank: the ring is asked again in {} s", retryTicks * secondsPerTick);
    retryTicks = std::min (retryTicks * 2, PresetBankLoader::longestRetryTicks);
}

bool Context::sendCount()
{
    countRequested = true;
    const auto sent = send (Zerra::Messages::request (Zerra::Query::num_presets));
    refused = ! sent;
    awaiting = sent;
    sentAtTick = tick;
    attempts += sent ? 1 : 0;

    if (sent)
        owe (true);

    return sent;
}

void Context::owe (bool count)
{
    owed.push_back ({ count, count ? Update {} : current, requestNumber, tick });

    // A ring that loses its answers leaves sends owed until they are old; only so many are kept.
    constexpr std::size_t mostOwed = 64;
    if (owed.size() > mostOwed)
        owed.pop_front();
}

Context::Answer Context::classify (const fsm::events::response& answer)
{
    // An answer later than this is not waited for any more: the send is taken as lost.
    while (! owed.empty() && tick - owed.front().sentAtTick > PresetBankLoader::lateAnswerTicks)
        owed.pop_front();

    const auto isCount = answer.id() == Zerra::Query::num_presets && ! answer.payload.empty();
    const auto isUpdate = answer.id() == Zerra::Query::preset_update && answer.payload.size() >= Update::wireSize;

    if (! isCount && ! isUpdate)
        return Answer::other;

    const auto key = isCount ? Update {}
                             : Update { (std::uint8_t) answer.payload[0], (std::uint8_t) answer.payload[1],
                                        (std::uint8_t) answer.payload[2] };

    // The ring answers the sends of the same three bytes in the order they came: the answer is the
    // oldest send's.
    const auto it = std::find_if (owed.begin(), owed.end(),
                                  [&] (const Owed& o) { return o.count == isCount && (isCount || o.key == key); });

    if (it == owed.end())
        return Answer::other;

    const auto request = it->request;
    owed.erase (it);

    if (isCount)
    {
        if (request > changedAt)
            return Answer::count;

        Logging::logMessage ("Ring bank: a preset count asked for before the bank changed on the ring is not taken");
        return Answer::late;
    }

    if (awaiting && ! countRequested && request == requestNumber)
        return Answer::current;

    Logging::logMessage ("Ring bank: a late answer to {} is dropped; its request was given up or answered before",
                         describe (key));
    return Answer::late;
}

bool Context::sendNext()
{
    if (! pending.empty())
    {
        const auto& head = pending.front();

        if (head.update.type == Update::add && ringCount() >= PresetBankLoader::ringCapacity)
        {
            // No place left: the ring's last preset goes first, so that the ring keeps the bank's first
            // twelve. While presets are still to be read, that is the last of them, never shown.
            const Update removal { Update::remove, (std::uint8_t) (ringCount() - 1), 0 };

            if (unread > 0 || beyond > 0)
                Logging::logMessage ("Ring bank: the ring's twelve places are taken; its stored preset {} is removed "
                                     "unread to make room for the preset added at {}",
                                     ringCount() - 1, (int) head.update.index);

            return transmit (removal, Zerra::Messages::presetUpdate (removal), false);
        }

        return transmit (head.update, head.message, true);
    }

    if (unread > 0 && ! finishing)
    {
        // The first preset not read yet sits right after the mirrored ones, wherever the edits sent
        // meanwhile have moved it.
        const Update read { Update::fetch, (std::uint8_t) mirrored, 0 };
        return transmit (read, Zerra::Messages::presetUpdate (read), false);
    }

    return false;
}

bool Context::transmit (const Update& update, const Zerra::OutgoingMessage& message, bool queued)
{
    if (! send (message))
    {
        refused = true; // nothing changes; the next tick sends again
        return false;
    }

    // The ring applies the request when it arrives: what it then holds.
    switch (update.type)
    {
        case Update::add:
            ++mirrored;
            break;
        case Update::remove:
            if (update.index < mirrored)
                --mirrored;
            else if (update.index < mirrored + unread)
                --unread;
            else if (update.index < ringCount())
                --beyond;
            break;
        case Update::clear:
            mirrored = unread = beyond = 0;
            countKnown = true;
            countGivenUp = false;
            break;
        case Update::fetch:
            ++mirrored;
            --unread;
            break;
        default:
            break;
    }

    countRequested = false;
    discardRead = false;
    current = update;
    currentMessage = message;
    ++requestNumber;
    owe (false);

    if (update.type == Update::add || update.type == Update::remove || update.type == Update::clear)
        changedAt = requestNumber;

    if (queued)
        pending.pop_front();

    refused = false;
    awaiting = true;
    attempts = 1;
    sentAtTick = tick;
    return true;
}

bool Context::resendCurrent()
{
    if (! send (currentMessage))
        return false;

    owe (false);
    ++attempts;
    sentAtTick = tick;
    return true;
}

void Context::storeRead (const fsm::events::response& answer)
{
    const auto index = (int) (std::uint8_t) answer.payload[1];

    if (std::exchange (discardRead, false))
        return;

    const auto record = answer.payload.size() >= Update::wireSize + Zerra::action::standaloneHeaderSize
                            ? Zerra::action::readStandalone (answer.payload.subspan (Update::wireSize))
                            : std::nullopt;

    if (! bank.isValid())
        return;

    const juce::ScopedValueSetter<bool> inserting (storing, true);

    if (! record)
    {
        // The ring holds a preset here all the same: it keeps its place in the bank, so that the places
        // after it stay the ring's and no add is taken for a place the ring does not have.
        Logging::logMessage ("Stored preset {} from the ring is too short ({} bytes): it keeps its place, "
                             "shown as unreadable, and is never written back",
                             index, answer.payload.size());
        bank.appendChild (juce::ValueTree (ID::PRESET, { { ID::id, juce::Uuid().toString() }, { ID::unreadable, true } }),
                          nullptr);
        return;
    }

    auto preset = Util::valueTreeFromStandalone (*record);

    // A stored preset's slots carry the output-module output they drive as their slot id; the
    // functions keep it, so that an edit of the preset sends it back unchanged.
    int mapping = 0;
    for (const auto& slot : record->slots)
    {
        if (std::holds_alternative<Zerra::action::none> (slot))
            continue;

        if (const auto id = Zerra::action::slotId (slot); id != 0 && mapping < preset.getNumChildren())
            preset.getChild (mapping).setProperty (ID::quintor_output_id, (int) id, nullptr);

        ++mapping;
    }

    // After every mirrored preset, as on the ring: the edits made in the tree meanwhile name only
    // positions before it (and an add at the end went before it on the ring too).
    bank.appendChild (preset, nullptr);
}

void Context::takeCount (const fsm::events::response& answer)
{
    // The count request waited for is answered; an edit sent since goes on waiting for its own answer.
    if (countRequested)
    {
        countRequested = false;
        awaiting = false;
    }

    numPresets = (std::uint8_t) answer.payload[0];
    // Presets added before the count was asked for (after a round given up) are among those counted.
    unread = std::max (0, (int) numPresets - mirrored);
    beyond = 0;
    countKnown = true;
    countGivenUp = false;
    retryTicks = PresetBankLoader::firstRetryTicks;
    Logging::logMessage ("Number of standalone presets: {}", (int) numPresets);
}

void Context::endCountRound()
{
    countRequested = false;
    awaiting = false;

    if (++countRounds < PresetBankLoader::maxCountRounds)
    {
        scheduleRetry();
        return;
    }

    countGivenUp = true;
    Logging::logMessage ("Ring bank: the ring has not told how many presets it holds in {} rounds; it is not asked "
                         "again until it is connected again",
                         countRounds);
}

void Context::abandonCurrent()
{
    if (countRequested || current.type != Update::fetch)
        return;

    // The read is given up and the reading ends: that preset and the ones after it stay on the ring,
    // after the mirrored presets.
    --mirrored;
    beyond += unread + 1;
    Logging::logMessage ("Ring bank: reading ends; {} stored presets stay on the ring unread", unread + 1);
    unread = 0;
    scheduleRetry();
}

//==============================================================================
namespace fsm
{
struct preset_bank_loader
{
    using initial_state = requesting_num_presets;
    using dependencies = fsm::dependencies<Context>;
    using event_queue = fsm::unbounded_queue<events::process_pending, events::give_up, events::read_again, events::response>;
    using logger = FSMDebugLogger;
    using queue = event_queue;

    struct count_answer
    {
        bool operator() (const Context& c) const { return c.answer == Context::Answer::count; }
    };

    struct confirms_current
    {
        bool operator() (const Context& c) const { return c.answer == Context::Answer::current; }
    };

    struct has_pending
    {
        bool operator() (const Context& c) const { return ! c.pending.empty(); }
    };

    struct has_unread
    {
        bool operator() (const Context& c) const { return c.unread > 0 && ! c.finishing; }
    };

    struct count_unknown
    {
        bool operator() (const Context& c) const { return ! c.countKnown; }
    };

    struct has_beyond
    {
        bool operator() (const Context& c) const { return c.beyond > 0; }
    };

    struct send_count
    {
        void operator() (Context& c) const
        {
            c.attempts = 0;
            ++c.requestNumber; // a round's sends are one request
            c.sendCount();
        }
    };

    struct take_count
    {
        void operator() (const events::response& answer, Context& c, queue& q) const
        {
            c.takeCount (answer);

            // An edit on its way is answered first; its answer then sends the next request.
            if (! c.awaiting)
                q.push (events::process_pending {});
        }
    };

    struct end_count_round
    {
        void operator() (Context& c) const { c.endCountRound(); }
    };

    struct set_count_aside
    {
        void operator() (Context& c) const
        {
            // Not a round given up: the count is asked again as soon as the edits have gone.
            c.countRequested = false;
            c.awaiting = false;
            c.retryAtTick = c.tick;
        }
    };

    struct send_next
    {
        void operator() (Context& c) const { c.sendNext(); }
    };

    struct take_answer
    {
        void operator() (const events::response& answer, Context& c) const
        {
            c.awaiting = false;

            if (c.current.type == Update::fetch)
            {
                c.retryTicks = PresetBankLoader::firstRetryTicks;
                c.storeRead (answer);
            }
        }
    };

    struct abandon_current
    {
        void operator() (Context& c) const { c.abandonCurrent(); }
    };

    struct log_count_asked_again
    {
        void operator() () const { Logging::logMessage ("Ring bank: the preset count is asked for again"); }
    };

    struct read_on
    {
        void operator() (Context& c, queue& q) const
        {
            // The presets left unread follow the mirrored ones on the ring: they are read from there.
            Logging::logMessage ("Ring bank: the {} stored presets not read are asked for again", c.beyond);
            c.unread = std::exchange (c.beyond, 0);
            q.push (events::process_pending {});
        }
    };

    struct raise_process_pending
    {
        void operator() (queue& q) const { q.push (events::process_pending {}); }
    };

    struct confirmed
    {
        void operator() (Context& c) const { c.awaiting = false; }
    };

    struct confirm_and_send_next
    {
        void operator() (Context& c) const
        {
            c.awaiting = false;
            c.sendNext();
        }
    };

    auto operator()() const
    {
        using events::give_up;
        using events::process_pending;
        using events::read_again;
        using events::response;

        // While the bank is read, edits queued meanwhile go before the next read; the reading ends
        // in idle when no preset is left to read. A count or read given up is asked for again from
        // idle (read_again), which then waits for it as its time-out. Edits queued while the count is
        // asked for set that round aside and go, and the count is asked again after them; a count answer
        // that comes meanwhile is taken (the reading then starts after the edit on its way).
        return make_table (
            entry<requesting_num_presets> (send_count {}),
            row<requesting_num_presets, response, fetching_presets> (count_answer {}, take_count {}),
            row<requesting_num_presets, give_up, idle> (always {}, end_count_round {}),
            row<requesting_num_presets, process_pending, processing> (has_pending {}, set_count_aside {}, send_next {}),

            row<fetching_presets, process_pending, internal> (has_pending {}, send_next {}),
            row<fetching_presets, process_pending, internal> (has_unread {}, send_next {}),
            row<fetching_presets, process_pending, idle>(),
            row<fetching_presets, response, internal> (confirms_current {}, take_answer {}, raise_process_pending {}),
            row<fetching_presets, give_up, internal> (always {}, abandon_current {}, raise_process_pending {}),

            row<idle, process_pending, processing> (always {}, send_next {}),
            row<idle, read_again, requesting_num_presets> (count_unknown {}, log_count_asked_again {}),
            row<idle, read_again, fetching_presets> (has_beyond {}, read_on {}),
            row<idle, response, fetching_presets> (both (count_answer {}, count_unknown {}), take_count {}),

            row<processing, response, fetching_presets> (both (count_answer {}, count_unknown {}), take_count {}),
            row<processing, response, internal> (both (confirms_current {}, has_pending {}), confirm_and_send_next {}),
            row<processing, response, idle> (confirms_current {}, confirmed {}),
            row<processing, give_up, internal> (has_pending {}, send_next {}),
            row<processing, give_up, idle>());
    }
};
} // namespace fsm

struct PresetBankLoader::Machine
{
    explicit Machine (Context& context)
        : sm (context)
    {
    }

    fsm::sm<fsm::preset_bank_loader> sm;
};

PresetBankLoader::PresetBankLoader (juce::ValueTree bank, Sender sender)
{
    TESSEL_ASSERT_MESSAGE_THREAD;
    context.bank = std::move (bank);
    context.send = std::move (sender);
    machine = std::make_unique<Machine> (context); // entering requesting_num_presets sends the count request
    publish();
}

PresetBankLoader::~PresetBankLoader() = default;

void PresetBankLoader::pushUpdate (const Zerra::PresetUpdate& update)
{
    TESSEL_ASSERT_MESSAGE_THREAD;
    auto& c = context;
    auto& pending = c.pending;

    if (update.type == Update::add && update.index >= ringCapacity)
    {
        // The ring keeps the bank's first twelve presets; one added after them changes nothing there.
        Logging::logMessage ("Ring bank: the preset added at {} lies beyond the ring's {} places and is not sent",
                             (int) update.index, ringCapacity);
        return;
    }

    const auto readInFlight = c.awaiting && ! c.countRequested && c.current.type == Update::fetch && ! c.discardRead;

    if (update.type == Update::clear && readInFlight)
        c.discardRead = true; // the preset on its way belongs to the bank that was removed

    if (update.type == Update::add && readInFlight && c.unread == 0 && c.beyond == 0
        && c.bank.getNumChildren() > ringCapacity - 1)
    {
        // The preset on its way is the ring's last and the bank now fills the twelve places without it:
        // the add removes it from the ring first (sendNext), so the tree does not take it either.
        c.discardRead = true;
        Logging::logMessage ("Ring bank: the ring's twelve places are taken; its stored preset {} is left out "
                             "to make room for the preset added at {}",
                             (int) c.current.index, (int) update.index);
    }

    if (update.type == Update::update)
    {
        // The last queued request equal to it, when nothing that shifts positions was queued after it.
        for (auto it = pending.rbegin(); it != pending.rend(); ++it)
        {
            if (it->update == update)
            {
                pending.erase (std::next (it).base());
                break;
            }

            if (it->update.type != Update::update)
                break;
        }
    }

    const auto queue = [&c] (const Update& u)
    {
        // A preset the ring holds but that could not be read has no record to write: the ring keeps
        // its own, which an add or update built from the tree would overwrite with an empty one.
        if ((u.type == Update::add || u.type == Update::update) && (bool) c.bank.getChild (u.index)[ID::unreadable])
        {
            Logging::logMessage ("Ring bank: the preset at {} could not be read from the ring; {} is not sent",
                                 (int) u.index, u.type == Update::add ? "its add" : "its update");
            return;
        }

        c.pending.push_back ({ u, Util::buildPresetUpdate (u, c.bank) });
    };

    queue (update);

    if (update.type == Update::remove && update.index < ringCapacity && c.bank.getNumChildren() >= ringCapacity)
    {
        // The preset that moved up into the last place lay beyond the ring's twelve: it goes there now.
        queue ({ Update::add, (std::uint8_t) (ringCapacity - 1), 0 });
    }

    // While the ring closes an edit goes at once, not on the next tick.
    if (c.finishing && (isIdle() || isRequestingCount()))
        machine->sm.process_event (fsm::events::process_pending {});

    publish();
}

void PresetBankLoader::processResponse (const fsm::events::response& response)
{
    TESSEL_ASSERT_MESSAGE_THREAD;
    context.answer = context.classify (response);
    machine->sm.process_event (response);
    context.answer = Context::Answer::other;
    publish();
}

void PresetBankLoader::linkOutcome (std::uint32_t, Zerra::FrameOutcome) { TESSEL_ASSERT_MESSAGE_THREAD; }

void PresetBankLoader::tick()
{
    TESSEL_ASSERT_MESSAGE_THREAD;
    runTick();
    publish();
}

void PresetBankLoader::runTick()
{
    auto& c = context;
    ++c.tick;

    if (isRequestingCount() && ! c.pending.empty())
    {
        // Queued edits do not wait for the count: they go now, and the count is asked for after them.
        Logging::logMessage ("Ring bank: the edits queued go before the preset count is asked for again");
        machine->sm.process_event (fsm::events::process_pending {});
        return;
    }

    if (c.refused)
    {
        // The bridge had no room last time: the request goes again.
        if (isRequestingCount())
            c.sendCount();
        else
            c.sendNext();
        return;
    }

    if (c.awaiting)
    {
        if (c.tick - c.sentAtTick < answerTimeoutTicks)
            return;

        if (c.attempts < maxAttempts)
        {
            Logging::logMessage ("Ring bank: no answer to {} yet; asked again",
                                 c.countRequested ? juce::String ("the preset count") : describe (c.current));
            if (c.countRequested)
                c.sendCount();
            else
                c.resendCurrent();
            return;
        }

        const auto isEdit = ! c.countRequested && c.current.type != Update::fetch;
        Logging::logMessage ("Ring bank: {} not answered after {} attempts; given up{}",
                             c.countRequested ? juce::String ("the preset count") : describe (c.current), c.attempts,
                             isEdit ? ": " + describeEdit (c.current, c.currentMessage) : juce::String());
        c.awaiting = false;
        machine->sm.process_event (fsm::events::give_up {});
        return;
    }

    if (isIdle() && ! c.pending.empty())
        machine->sm.process_event (fsm::events::process_pending {});
    else if (isIdle() && c.wantsReadAgain() && c.tick >= c.retryAtTick)
        machine->sm.process_event (fsm::events::read_again {});
}

void PresetBankLoader::askAgain()
{
    TESSEL_ASSERT_MESSAGE_THREAD;
    auto& c = context;

    if (c.wantsReadAgain())
    {
        c.retryAtTick = c.tick;

        // The reading sends queued edits first; the count request would hold them back until its answer,
        // so they go before it, and the next tick in idle asks then.
        if (isIdle() && (c.countKnown || c.pending.empty()))
            machine->sm.process_event (fsm::events::read_again {});
    }

    publish();
}

void PresetBankLoader::setBank (juce::ValueTree bank)
{
    TESSEL_ASSERT_MESSAGE_THREAD;
    context.bank = std::move (bank);
    publish();
}

void PresetBankLoader::publish()
{
    if (! context.bank.isValid())
        return;

    // Only a change notifies: most calls write the values the bank holds already.
    const auto unshown = context.unshown();
    context.bank.setProperty (ID::unread_presets, unshown, nullptr);
    context.bank.setProperty (ID::is_being_read, unshown > 0 && (isRequestingCount() || isFetching()), nullptr);
    context.bank.setProperty (ID::preset_count_unknown, ! context.countKnown && ! context.isClearQueued(), nullptr);
    context.bank.setProperty (ID::preset_count_given_up,
                              context.countGivenUp && ! context.countKnown && ! context.isClearQueued(), nullptr);

    // A wish for the ring's unshown presets is taken as soon as the loader hears of it.
    if (context.bank.hasProperty (ID::read_requested))
        context.bank.removeProperty (ID::read_requested, nullptr);
}

void PresetBankLoader::sendQueuedEdits()
{
    TESSEL_ASSERT_MESSAGE_THREAD;
    context.finishing = true;

    // From idle the next edit goes now; elsewhere each goes as the answer before it arrives (a request
    // the bridge refused goes again on the next tick, a lost answer is asked for again by its time-out).
    if ((isIdle() || isRequestingCount()) && ! context.pending.empty())
        machine->sm.process_event (fsm::events::process_pending {});

    publish();
}

bool PresetBankLoader::areEditsDone() const
{
    const auto& c = context;
    const auto editInFlight = c.awaiting && ! c.countRequested && c.current.type != Update::fetch;
    return c.pending.empty() && ! editInFlight;
}

void PresetBankLoader::logEditsNotSent (const juce::String& ringName) const
{
    TESSEL_ASSERT_MESSAGE_THREAD;
    const auto& c = context;

    if (c.awaiting && ! c.countRequested && c.current.type != Update::fetch)
        Logging::logMessage ("Ring bank of {}: sent but not confirmed: {}", ringName,
                             describeEdit (c.current, c.currentMessage));

    for (const auto& entry : c.pending)
        Logging::logMessage ("Ring bank of {}: not sent: {}", ringName, describeEdit (entry.update, entry.message));
}

bool PresetBankLoader::isFetching() const { return machine->sm.is<fsm::fetching_presets>(); }
bool PresetBankLoader::isIdle() const { return machine->sm.is<fsm::idle>(); }
bool PresetBankLoader::isProcessing() const { return machine->sm.is<fsm::processing>(); }
bool PresetBankLoader::isRequestingCount() const { return machine->sm.is<fsm::requesting_num_presets>(); }
