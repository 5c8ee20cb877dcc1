// A ring's stored bank kept in step through the real connection, loader, link and simulated ring: the
// input's bytes choose the schedule of edits and link faults (each choice one byte, or two for a larger
// range; zero once they run out). Once the faults stop and a minute passes, the ring must hold exactly
// the tree's presets and the loader have nothing left to send. A failing input prints its schedule.

#include "FuzzCheck.h"
#include "RingBankSimulation.h"

#include <juce_events/juce_events.h>

#include <cstdint>
#include <cstdio>

namespace
{
/** The program's log lines go nowhere: the simulation logs much, and only its verdict counts. */
struct QuietLogger final : juce::Logger
{
    void logMessage (const juce::String&) override {}
};
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    new juce::ScopedJuceInitialiser_GUI();
    juce::Logger::setCurrentLogger (new QuietLogger());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    tessel::test::Choices choices (data, size);
    const auto result = tessel::test::RingBankSimulation::run (choices, 40);

    if (! result.holds())
        std::fprintf (stderr, "%s\n%s\n", result.verdict().c_str(), result.schedule.c_str());

    tessel::fuzz::check (result.holds());
    return 0;
}
