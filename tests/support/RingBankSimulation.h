#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>

namespace tessel::test
{
/** Where a simulation's choices come from: a seed, or the bytes of a fuzz input (zero once they are
    used up). */
class Choices
{
public:
    explicit Choices (std::uint32_t seed)
        : engine (seed)
    {
    }

    Choices (const std::uint8_t* bytes, std::size_t size)
        : data (bytes)
        , left (size)
    {
    }

    /** A number from 0 to n - 1. */
    int pick (int n)
    {
        if (n <= 1)
            return 0;

        if (data == nullptr)
            return std::uniform_int_distribution<int> (0, n - 1) (engine);

        unsigned value = 0;

        for (int bytes = n > 256 ? 2 : 1; bytes > 0; --bytes)
        {
            value = (value << 8) | (left > 0 ? *data : 0u);

            if (left > 0)
            {
                ++data;
                --left;
            }
        }

        return (int) (value % (unsigned) n);
    }

    bool isUsedUp() const noexcept { return data != nullptr && left == 0; }

private:
    std::mt19937 engine;
    const std::uint8_t* data = nullptr;
    std::size_t left = 0;
};

/** A ring's stored bank kept in step with the tree through the real connection, bank loader, link
    and simulated ring, on a clock the simulation moves: a schedule of user edits of the ring's bank
    (through the model, with undo and redo, Duplicate's byte-identical presets among them) mixed with
    the faults of a radio link for the requests and answers that follow, spells in which the link
    refuses every write, the ring dropping and coming back, and the clock moving on. The ring may
    start with twins, with its count answer lost or with its reading cut short. Then the faults stop
    and a minute passes.

    It holds when the ring has exactly the tree's presets, in order, byte for byte, the loader has
    nothing left to send, every spell of refused writes went at the link's pace (at most one send a
    tick, fewer as the spell goes on, and a bounded number of log lines), and every time the ring
    dropped, either it held every edit made or the connection named what it had not confirmed.
    Everything happens on the message thread, which must exist. */
struct RingBankSimulation
{
    struct Result
    {
        std::string schedule;   // what happened, a line each
        std::string difference; // where ring and tree differ; empty when they are equal
        bool quiet = false;     // the loader has nothing left to send
        int faults = 0;         // faults in the schedule
        int edits = 0;          // edits made (refused ones too)
        std::string faultKinds; // the kinds of faults in the schedule, each once ("refused write, lost answer")
        std::string pace;       // a spell of refused writes that went faster than the link bears; empty when none
        std::string unnamed;    // a drop after which an edit was neither on the ring nor named; empty when none

        bool holds() const { return difference.empty() && quiet && pace.empty() && unnamed.empty(); }
        /** What failed, in words. */
        std::string verdict() const;
    };

    /** The kinds of fault a schedule may hold. */
    enum class Fault
    {
        writeRefused,
        writeNeverAnswered,
        answerLost,
        answersLate,
        answerDoubled,
        countAnswerLost,
        readAnsweredLate,
        writesRefusedSpell,
        ringDrops,
        any
    };

    /** Runs one schedule of at most `steps` steps, with faults of every kind or of one. */
    static Result run (Choices& choices, int steps, Fault only = Fault::any);
};
} // namespace tessel::test
