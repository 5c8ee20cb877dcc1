#include "devicelink/PresetBankLoader.h"

#include "devicelink/RingMessages.h"
#include "devicelink/RingPresetTree.h"
#include "platform/Logging.h"
#include "platform/ThreadChecks.h"
#include "vocabulary/Identifiers.h"

namespace
{
using Context = PresetBankLoader::Context;
using Update = Zerra::PresetUpdate;

// An answer confirms the request sent last when it is a 0x7e whose first three payload bytes are the
// request's three bytes.
bool confirms (const fsm::events::response& answer, const Update& current)
{
    return answer.id() == Zerra::Query::preset_update && answer.payload.size() >= Update::wireSize
           && (std::uint8_t) answer.payload[0] == current.type && (std::uint8_t) answer.payload[1] == current.index
           && (std::uint8_t) answer.payload[2] == current.to;
}

juce::String describe (const Update& u) { return juce::String::formatted ("{%d, %d, %d}", u.type, u.index, u.to); }
} // namespace

bool Context::sendCount()
{
    countRequested = true;
    const auto sent = send (Zerra::Messages::request (Zerra::Query::num_presets));
    refused = ! sent;
    awaiting = sent;
    sentAtTick = tick;
    attempts += sent ? 1 : 0;
    return sent;
}

bool Context::sendHead()
{
    if (pending.empty())
        return false;

    const auto& head = pending.front();

    if (! send (head.message))
    {
        refused = true; // the head stays; the next tick sends it again
        return false;
    }

    countRequested = false;
    current = head.update;
    currentMessage = head.message;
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

    ++attempts;
    sentAtTick = tick;
    return true;
}

//==============================================================================
namespace fsm
{
struct preset_bank_loader
{
    using initial_state = requesting_num_presets;
    using dependencies = fsm::dependencies<Context>;
    using event_queue = fsm::unbounded_queue<events::process_pending, events::finish, events::give_up, events::response>;
    using logger = FSMDebugLogger;
    using queue = event_queue;

    struct count_answer
    {
        bool operator() (const events::response& answer) const
        {
            return answer.id() == Zerra::Query::num_presets && ! answer.payload.empty();
        }
    };

    struct no_presets
    {
        bool operator() (const events::response& answer) const { return (std::uint8_t) answer.payload[0] == 0; }
    };

    struct head_is_fetch
    {
        bool operator() (const Context& c) const
        {
            return ! c.pending.empty() && c.pending.front().update.type == Update::fetch;
        }
    };

    struct confirms_fetch
    {
        bool operator() (const events::response& answer, const Context& c) const
        {
            return c.awaiting && c.current.type == Update::fetch && confirms (answer, c.current);
        }
    };

    struct last_fetch
    {
        bool operator() (const Context& c) const { return c.current.index + 1 >= c.numPresets; }
    };

    struct confirms_current
    {
        bool operator() (const events::response& answer, const Context& c) const
        {
            return c.awaiting && confirms (answer, c.current);
        }
    };

    struct has_pending
    {
        bool operator() (const Context& c) const { return ! c.pending.empty(); }
    };

    struct send_count
    {
        void operator() (Context& c) const
        {
            c.attempts = 0;
            c.sendCount();
        }
    };

    struct take_count
    {
        void operator() (const events::response& answer, Context& c, queue& q) const
        {
            c.awaiting = false;
            c.numPresets = (std::uint8_t) answer.payload[0];
            Logging::logMessage ("Number of standalone presets: {}", (int) c.numPresets);

            // The fetches go ahead of edits queued meanwhile, so the bank is read before it is edited.
            for (int i = (int) c.numPresets - 1; i >= 0; --i)
            {
                const Update fetch { Update::fetch, (std::uint8_t) i, 0 };
                c.pending.push_front ({ fetch, Zerra::Messages::presetUpdate (fetch) });
            }

            q.push (events::process_pending {});
        }
    };

    struct take_empty_count
    {
        void operator() (Context& c) const
        {
            c.awaiting = false;
            c.numPresets = 0;
            Logging::logMessage ("Number of standalone presets: 0");
        }
    };

    struct send_head
    {
        void operator() (Context& c) const { c.sendHead(); }
    };

    struct store_fetched
    {
        void operator() (const events::response& answer, Context& c) const
        {
            c.awaiting = false;
            const auto index = (int) (std::uint8_t) answer.payload[1];
            const auto record = answer.payload.size() >= Update::wireSize + Zerra::action::standaloneHeaderSize
                                    ? Zerra::action::readStandalone (answer.payload.subspan (Update::wireSize))
                                    : std::nullopt;

            if (! record)
            {
                Logging::logMessage ("Stored preset {} from the ring is too short ({} bytes) and is left out", index,
                                     answer.payload.size());
                return;
            }

            if (! c.bank.isValid())
                return;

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

            c.bank.addChild (preset, index < c.bank.getNumChildren() ? index : -1, nullptr);
        }
    };

    struct raise_finish
    {
        void operator() (queue& q) const { q.push (events::finish {}); }
    };

    struct raise_process_pending
    {
        void operator() (queue& q) const { q.push (events::process_pending {}); }
    };

    struct confirmed
    {
        void operator() (Context& c) const { c.awaiting = false; }
    };

    struct confirm_and_send_head
    {
        void operator() (Context& c) const
        {
            c.awaiting = false;
            c.sendHead();
        }
    };

    auto operator()() const
    {
        using events::finish;
        using events::give_up;
        using events::process_pending;
        using events::response;

        return make_table (
            entry<requesting_num_presets> (send_count {}),
            row<requesting_num_presets, response, idle> (both (count_answer {}, no_presets {}), take_empty_count {}),
            row<requesting_num_presets, response, fetching_presets> (count_answer {}, take_count {}),
            row<requesting_num_presets, give_up, idle>(),

            row<fetching_presets, process_pending, internal> (head_is_fetch {}, send_head {}),
            row<fetching_presets, process_pending, error>(),
            row<fetching_presets, response, internal> (both (confirms_fetch {}, last_fetch {}), store_fetched {},
                                                       raise_finish {}),
            row<fetching_presets, response, internal> (confirms_fetch {}, store_fetched {}, raise_process_pending {}),
            row<fetching_presets, give_up, internal> (last_fetch {}, raise_finish {}),
            row<fetching_presets, give_up, internal> (always {}, raise_process_pending {}),
            row<fetching_presets, finish, idle>(),

            row<idle, process_pending, processing> (always {}, send_head {}),

            row<processing, response, internal> (both (confirms_current {}, has_pending {}), confirm_and_send_head {}),
            row<processing, response, idle> (confirms_current {}, confirmed {}),
            row<processing, give_up, internal> (has_pending {}, send_head {}),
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
}

PresetBankLoader::~PresetBankLoader() = default;

void PresetBankLoader::pushUpdate (const Zerra::PresetUpdate& update)
{
    auto& pending = context.pending;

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

    pending.push_back ({ update, Util::buildPresetUpdate (update, context.bank) });
}

void PresetBankLoader::processResponse (const fsm::events::response& response)
{
    TESSEL_ASSERT_MESSAGE_THREAD;
    machine->sm.process_event (response);
}

void PresetBankLoader::tick()
{
    TESSEL_ASSERT_MESSAGE_THREAD;
    auto& c = context;
    ++c.tick;

    if (isInError())
        return;

    if (c.refused)
    {
        // The bridge had no room last time: the same request goes again.
        if (isRequestingCount())
            c.sendCount();
        else
            c.sendHead();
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

        Logging::logMessage ("Ring bank: {} not answered after {} attempts; given up",
                             c.countRequested ? juce::String ("the preset count") : describe (c.current), c.attempts);
        c.awaiting = false;
        machine->sm.process_event (fsm::events::give_up {});
        return;
    }

    if (isIdle() && ! c.pending.empty())
        machine->sm.process_event (fsm::events::process_pending {});
}

bool PresetBankLoader::isFetching() const { return machine->sm.is<fsm::fetching_presets>(); }
bool PresetBankLoader::isIdle() const { return machine->sm.is<fsm::idle>(); }
bool PresetBankLoader::isProcessing() const { return machine->sm.is<fsm::processing>(); }
bool PresetBankLoader::isInError() const { return machine->sm.is<fsm::error>(); }
bool PresetBankLoader::isRequestingCount() const { return machine->sm.is<fsm::requesting_num_presets>(); }
