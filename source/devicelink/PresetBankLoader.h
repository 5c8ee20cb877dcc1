#pragma once

#include "common/fsm/FsmUtils.h"
#include "common/zerra/Messages.h"
#include "common/zerra/QueryEvents.h"

#include <juce_data_structures/juce_data_structures.h>

#include <deque>
#include <functional>

namespace fsm
{
// States of the preset-bank loader.
struct requesting_num_presets {};
struct fetching_presets {};
struct idle {};
struct processing {};
struct error {};

namespace events
{
    /** Send the next queued request. */
    struct process_pending {};
    /** Every stored preset has been read. */
    struct finish {};
    /** The request sent last was given up after its last time-out (logged). */
    struct give_up {};
} // namespace events

struct preset_bank_loader;
} // namespace fsm

/** Keeps a ring's stored bank and its mirror in the state tree (the ring node's PRESET_BANK) in step:
    reads the ring's presets into the node once, then sends every queued edit to the ring, one request
    at a time, each confirmed by the ring before the next goes.

    Every request is built when it is queued, from the tree as it is then: a later edit that shifts the
    positions (an insertion, a move) cannot make an earlier request carry another preset's record.

    Beyond the bare protocol it never loses an edit: fetches go ahead of edits queued before the count
    answer; a ring with no presets leaves it idle, ready for edits; a request the bridge refused is sent
    again at the next tick; an answer that does not come within answerTimeoutTicks is asked for again,
    and after maxAttempts sends the request is given up with a log line and the loader goes on.
    Message thread only. */
class PresetBankLoader
{
public:
    /** Hands a built message to the ring's transport; false when it was refused (no room). */
    using Sender = std::function<bool (const Zerra::OutgoingMessage&)>;

    /** Ticks (of the connection's 250 ms timer) an answer may take before the request goes again. */
    static constexpr int answerTimeoutTicks = 8;
    static constexpr int maxAttempts = 3;

    /** A queued request and the message built for it when it was queued. */
    struct Entry
    {
        Zerra::PresetUpdate update;
        Zerra::OutgoingMessage message;
    };

    struct Context
    {
        juce::ValueTree bank;
        std::uint8_t numPresets = 0;
        std::deque<Entry> pending;
        Zerra::PresetUpdate current {};
        Zerra::OutgoingMessage currentMessage;
        Sender send;

        // What the request sent last is waiting for.
        bool countRequested = false; // the count request is the one waiting
        bool awaiting = false;       // a request went out and waits for its answer
        bool refused = false;        // the last send was refused by the bridge
        int attempts = 0;            // sends of the waiting request
        int sentAtTick = 0;
        int tick = 0;

        bool sendCount();
        bool sendHead();
        bool resendCurrent();
    };

    PresetBankLoader (juce::ValueTree bank, Sender sender);
    ~PresetBankLoader();

    /** Queues an edit, built from the bank as it is now. A queued update equal to it in all three
        bytes is replaced by it at the back, unless an add, remove, clear or move is queued after that
        update (the positions have shifted since, and both edits must go). */
    void pushUpdate (const Zerra::PresetUpdate& update);

    /** A message the ring sent (not battery or motion). */
    void processResponse (const fsm::events::response& response);

    /** One tick of the connection's timer: the next queued edit when idle, a refused request again,
        and the time-outs of answers. */
    void tick();

    bool isFetching() const;
    bool isIdle() const;
    bool isProcessing() const;
    bool isInError() const;
    bool isRequestingCount() const;

    const juce::ValueTree& getBank() const noexcept { return context.bank; }
    void setBank (juce::ValueTree bank) { context.bank = std::move (bank); }
    const std::deque<Entry>& getPending() const noexcept { return context.pending; }
    std::uint8_t getNumPresets() const noexcept { return context.numPresets; }

private:
    Context context;
    struct Machine;
    std::unique_ptr<Machine> machine;
};
