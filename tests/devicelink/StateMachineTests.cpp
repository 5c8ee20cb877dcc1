#include "common/fsm/FsmUtils.h"
#include "devicelink/AdapterTreeGuards.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{
struct idle
{
};
struct busy
{
};
struct done
{
};

struct go
{
    int amount;
};
struct stop
{
};
struct finish
{
};

// Everything the machines below do is written into this journal, in order.
struct Journal
{
    std::vector<std::string> entries;
    int limit = 10;
};

std::vector<juce::String> loggedLines;
void captureLine (juce::String const& line) { loggedLines.push_back (line); }

struct below_limit
{
    bool operator() (const go& e, const Journal& j) const { return e.amount < j.limit; }
};

struct journal_full
{
    bool operator() (const Journal& j) const { return (int) j.entries.size() >= j.limit; }
};

struct record_go
{
    void operator() (const go& e, Journal& j) const { j.entries.push_back ("go " + std::to_string (e.amount)); }
};

struct basic_machine
{
    using initial_state = idle;
    using dependencies = fsm::dependencies<Journal>;
    using logger = fsm::FSMLogger<captureLine, true>;

    auto operator()() const
    {
        using namespace fsm;
        auto note = [] (const char* text) { return [text] (Journal& j) { j.entries.push_back (text); }; };

        return make_table (row<idle, go, busy> (below_limit {}, record_go {}),
                           row<idle, go, done> (always {}, note ("second row")),
                           row<busy, go, internal> (always {}, note ("internal")),
                           row<busy, stop, idle> (negate (both (journal_full {}, always {}))),
                           row<busy, finish, terminate> (always {}, note ("finishing")),
                           entry<idle> (note ("enter idle")), entry<busy> (note ("enter busy")));
    }
};
} // namespace

TEST (StateMachine, FirstPassingRowFiresStateChangesBeforeActionsAndEntryRunsLast)
{
    Journal journal;
    fsm::sm<basic_machine> machine { journal };

    EXPECT_TRUE (machine.is<idle>());
    EXPECT_EQ (journal.entries, std::vector<std::string> { "enter idle" });

    journal.entries.clear();
    EXPECT_TRUE (machine.process_event (go { 3 }));
    EXPECT_TRUE (machine.is<busy>());
    EXPECT_EQ (journal.entries, (std::vector<std::string> { "go 3", "enter busy" }));

    journal.entries.clear();
    EXPECT_TRUE (machine.process_event (go { 4 })); // internal row: no entry, no state change
    EXPECT_TRUE (machine.is<busy>());
    EXPECT_EQ (journal.entries, std::vector<std::string> { "internal" });
}

TEST (StateMachine, GuardsDecideWhichRowFiresAndUnmatchedEventsAreDropped)
{
    Journal journal;
    fsm::sm<basic_machine> machine { journal };

    EXPECT_FALSE (machine.process_event (stop {})); // no row for stop in idle
    EXPECT_TRUE (machine.is<idle>());

    EXPECT_TRUE (machine.process_event (go { 12 })); // first row rejected, second fires
    EXPECT_TRUE (machine.is<done>());
    EXPECT_EQ (journal.entries.back(), "second row");

    EXPECT_FALSE (machine.process_event (go { 1 })); // done has no rows
    EXPECT_TRUE (machine.is<done>());
}

TEST (StateMachine, TerminateDropsEveryEvent)
{
    Journal journal;
    fsm::sm<basic_machine> machine { journal };
    machine.process_event (go { 1 });
    machine.process_event (finish {});
    EXPECT_TRUE (machine.is_terminated());

    journal.entries.clear();
    EXPECT_FALSE (machine.process_event (go { 1 }));
    EXPECT_TRUE (journal.entries.empty());

    machine.set_current_state<idle>();
    EXPECT_TRUE (machine.is<idle>());
    EXPECT_TRUE (journal.entries.empty()); // overwriting the state runs nothing
}

TEST (StateMachine, LoggerWritesTheFourLineFormats)
{
    Journal journal;
    loggedLines.clear();
    fsm::sm<basic_machine> machine { journal };
    ASSERT_EQ (loggedLines.size(), 2u); // the initial entry and its action
    EXPECT_TRUE (loggedLines[0].endsWith ("basic_machine][process_event] fsm::events::on_entry"));
    EXPECT_TRUE (loggedLines[1].endsWith (" fsm::events::initial"));

    loggedLines.clear();
    machine.process_event (go { 12 });

    auto normalised = [] (const juce::String& line) { return line.replace ("(anonymous namespace)", "{anonymous}"); };
    ASSERT_EQ (loggedLines.size(), 5u);
    EXPECT_EQ (normalised (loggedLines[0]), "[{anonymous}::basic_machine][process_event] {anonymous}::go");
    EXPECT_EQ (normalised (loggedLines[1]),
               "[{anonymous}::basic_machine][guard] {anonymous}::below_limit {anonymous}::go [Reject]");
    EXPECT_EQ (normalised (loggedLines[2]),
               "[{anonymous}::basic_machine][transition] {anonymous}::idle -> {anonymous}::done");
    EXPECT_TRUE (normalised (loggedLines[3]).startsWith ("[{anonymous}::basic_machine][action] "));
    EXPECT_TRUE (normalised (loggedLines[3]).endsWith (" {anonymous}::go"));
    EXPECT_EQ (normalised (loggedLines[4]), "[{anonymous}::basic_machine][process_event] fsm::events::on_entry");
}

namespace
{
struct ping
{
    int n;
};
struct pong
{
    int n;
};

// A machine with a queue: actions raise events, which run after the current event, in order.
struct queued_machine
{
    using initial_state = idle;
    using dependencies = fsm::dependencies<Journal>;
    using event_queue = fsm::fixed_queue<4, ping, pong>;

    auto operator()() const
    {
        using namespace fsm;
        return make_table (row<idle, ping, busy> (always {},
                                                  [] (const ping& p, Journal& j, event_queue& q)
                                                  {
                                                      j.entries.push_back ("ping " + std::to_string (p.n));
                                                      q.push (pong { p.n + 1 });
                                                      q.push (pong { p.n + 2 });
                                                  }),
                           row<busy, pong, internal> (always {}, [] (const pong& p, Journal& j)
                                                      { j.entries.push_back ("pong " + std::to_string (p.n)); }));
    }
};

// A machine without queue: an event caused inside an action is processed at once, nested.
struct Owner
{
    std::function<void()> raisePong;
    std::function<bool()> isDone;
    std::vector<std::string> seen;
};

struct nested_machine
{
    using initial_state = idle;
    using dependencies = fsm::dependencies<Owner>;

    auto operator()() const
    {
        using namespace fsm;
        return make_table (row<idle, ping, busy> (always {},
                                                  [] (Owner& o)
                                                  {
                                                      o.raisePong();
                                                      o.seen.push_back (o.isDone() ? "done after nested" : "not done");
                                                  }),
                           row<busy, pong, done> (always {}, [] (Owner& o) { o.seen.push_back ("pong in busy"); }));
    }
};
} // namespace

TEST (StateMachine, QueuedEventsRunAfterTheCurrentOneInOrder)
{
    Journal journal;
    fsm::sm<queued_machine> machine { journal };
    machine.process_event (ping { 1 });
    EXPECT_EQ (journal.entries, (std::vector<std::string> { "ping 1", "pong 2", "pong 3" }));
    EXPECT_TRUE (machine.event_queue().empty());
}

TEST (StateMachine, NestedEventSeesTheDestinationOfTheFiringRow)
{
    Owner owner;
    fsm::sm<nested_machine> machine { owner };
    owner.raisePong = [&machine] { machine.process_event (pong { 1 }); };
    owner.isDone = [&machine] { return machine.is<done>(); };
    machine.process_event (ping { 0 });
    EXPECT_EQ (owner.seen, (std::vector<std::string> { "pong in busy", "done after nested" }));
}

TEST (StateMachine, FixedQueueRefusesWhenFull)
{
    fsm::fixed_queue<2, ping> queue;
    EXPECT_TRUE (queue.push (ping { 1 }));
    EXPECT_TRUE (queue.push (ping { 2 }));
    EXPECT_FALSE (queue.push (ping { 3 }));
    EXPECT_EQ (std::get<ping> (queue.pop()).n, 1);
    EXPECT_TRUE (queue.push (ping { 4 }));
    EXPECT_EQ (std::get<ping> (queue.pop()).n, 2);
    EXPECT_EQ (std::get<ping> (queue.pop()).n, 4);
    EXPECT_TRUE (queue.empty());
}

TEST (StateMachine, TreeEventsCarryTheirReferences)
{
    juce::ValueTree parent ("PARENT"), child ("CHILD");
    const juce::Identifier property ("name");
    fsm::events::child_added added { parent, child };
    fsm::events::property_changed changed { child, property };
    EXPECT_EQ (&added.child, &child);
    EXPECT_EQ (&changed.property, &property);
    EXPECT_EQ (fsm::type_name<fsm::events::child_added>(), "fsm::events::child_added");
}

TEST (StateMachine, AdapterGuardsCompareUuidBytesWhileTheLookupComparesText)
{
    using juce::ValueTree;
    const auto lower = "7772e5db-3868-4112-a1a9-f2669d106bf3";
    const auto upper = "7772E5DB-3868-4112-A1A9-F2669D106BF3";

    ValueTree device ("BLUETOOTH_DEVICE");
    ValueTree other ("SERVICE"), midi ("SERVICE"), notAService ("PROPERTIES");
    ValueTree shouting ("CHARACTERISTIC"), exact ("CHARACTERISTIC"), hidden ("CHARACTERISTIC");
    shouting.setProperty ("uuid", upper, nullptr);
    exact.setProperty ("uuid", lower, nullptr);
    hidden.setProperty ("uuid", lower, nullptr);
    notAService.appendChild (hidden, nullptr);
    midi.appendChild (shouting, nullptr);
    midi.appendChild (exact, nullptr);
    device.appendChild (notAService, nullptr);
    device.appendChild (other, nullptr);
    device.appendChild (midi, nullptr);

    // The guard reads both texts as 16 bytes: case, dashes and braces do not matter.
    const auto added = fsm::characteristic_added (lower);
    const auto withBraces = fsm::characteristic_added ("{7772E5DB38684112A1A9F2669D106BF3}");
    fsm::events::child_added toService { midi, shouting };
    EXPECT_TRUE (added (toService));
    EXPECT_TRUE (withBraces (toService));

    ValueTree service ("SERVICE");
    service.setProperty ("uuid", lower, nullptr);
    fsm::events::child_added serviceAdded { device, service };
    EXPECT_FALSE (added (serviceAdded)); // the right uuid on a node of the wrong type

    ValueTree none;
    fsm::events::child_added invalidChild { device, none };
    EXPECT_FALSE (added (invalidChild));
    EXPECT_FALSE (fsm::characteristic_added ("65e92bb0-8dfb-11ea-bc55-0242ac130003") (toService));

    // The lookup wants the exact lower-case dashed text, and looks under SERVICE nodes only.
    const juce::Uuid uuid (lower);
    EXPECT_EQ (fsm::find_service (device, uuid), exact);

    ValueTree bare ("BLUETOOTH_DEVICE");
    EXPECT_FALSE (fsm::find_service (bare, uuid).isValid());
    EXPECT_FALSE (fsm::find_service (device, juce::Uuid ("65e92bb0-8dfb-11ea-bc55-0242ac130003")).isValid());
    EXPECT_FALSE (fsm::find_service (ValueTree(), uuid).isValid());
}
