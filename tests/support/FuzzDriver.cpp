// A stand-in for libFuzzer in ordinary builds: replays every file of the seed corpus folders
// given on the command line, then feeds a bounded, reproducible run of mutated inputs.
// Accepts the libFuzzer flags it understands (-runs=N, -seed=S, -max_len=N, -timeout=SECONDS) and
// ignores others. As with libFuzzer, an input that runs longer than the time-out ends the run as a
// failure, with the input saved, instead of passing as a slow one.

#include <juce_core/juce_core.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);
extern "C" __attribute__ ((weak)) int LLVMFuzzerInitialize (int* argc, char*** argv);

namespace
{
using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

// The input being run and when it started, for the watchdog thread. The start time is published with
// release order after the input is stored, and the watchdog reads it with acquire order first.
const Bytes* current = nullptr;
std::atomic<Clock::rep> currentStart { 0 }; // 0 while no input runs

void runOne (const Bytes& input)
{
    // Copy into an exactly sized heap block so that sanitizers catch reads past the end.
    std::vector<uint8_t> exact (input.begin(), input.end());
    current = &input;
    currentStart.store (Clock::now().time_since_epoch().count(), std::memory_order_release);
    LLVMFuzzerTestOneInput (exact.empty() ? nullptr : exact.data(), exact.size());
    currentStart.store (0, std::memory_order_release);
}

/** Ends the process when one input runs longer than the limit, saving the input as timeout-input. */
void startWatchdog (int seconds)
{
    std::thread ([seconds]
                 {
                     for (;;)
                     {
                         std::this_thread::sleep_for (std::chrono::milliseconds (100));
                         const auto start = currentStart.load (std::memory_order_acquire);

                         if (start == 0 || Clock::now().time_since_epoch().count() - start
                                               < Clock::duration (std::chrono::seconds (seconds)).count())
                             continue;

                         if (auto* file = std::fopen ("timeout-input", "wb"))
                         {
                             std::fwrite (current->data(), 1, current->size(), file);
                             std::fclose (file);
                         }

                         std::fprintf (stderr, "fuzz driver: an input of %zu bytes ran longer than %d s (saved as timeout-input)\n",
                                       current->size(), seconds);
                         std::_Exit (70);
                     }
                 })
        .detach();
}

Bytes mutate (Bytes input, juce::Random& random, size_t maxLength)
{
    const auto steps = 1 + random.nextInt (4);

    for (int i = 0; i < steps; ++i)
    {
        switch (random.nextInt (6))
        {
            case 0: // flip one bit
                if (! input.empty())
                    input[(size_t) random.nextInt ((int) input.size())] ^= (uint8_t) (1u << random.nextInt (8));
                break;
            case 1: // set one byte to an interesting value
                if (! input.empty())
                {
                    static const uint8_t interesting[] = { 0x00, 0x01, 0x7f, 0x80, 0xf0, 0xf7, 0xff };
                    input[(size_t) random.nextInt ((int) input.size())] = interesting[random.nextInt (7)];
                }
                break;
            case 2: // insert random bytes
                if (input.size() < maxLength)
                {
                    const auto at = (size_t) random.nextInt ((int) input.size() + 1);
                    const auto count = (size_t) juce::jmin (1 + random.nextInt (8), (int) (maxLength - input.size()));
                    Bytes extra (count);
                    for (auto& b : extra)
                        b = (uint8_t) random.nextInt (256);
                    input.insert (input.begin() + (std::ptrdiff_t) at, extra.begin(), extra.end());
                }
                break;
            case 3: // truncate
                if (! input.empty())
                    input.resize ((size_t) random.nextInt ((int) input.size()));
                break;
            case 4: // erase a run
                if (input.size() > 1)
                {
                    const auto at = (size_t) random.nextInt ((int) input.size());
                    const auto count = (size_t) juce::jmin (1 + random.nextInt (8), (int) (input.size() - at));
                    input.erase (input.begin() + (std::ptrdiff_t) at, input.begin() + (std::ptrdiff_t) (at + count));
                }
                break;
            default: // duplicate a run
                if (! input.empty() && input.size() < maxLength)
                {
                    const auto at = (size_t) random.nextInt ((int) input.size());
                    const auto count = (size_t) juce::jmin (1 + random.nextInt (16), (int) (input.size() - at),
                                                            (int) (maxLength - input.size()));
                    Bytes run (input.begin() + (std::ptrdiff_t) at, input.begin() + (std::ptrdiff_t) (at + count));
                    input.insert (input.begin() + (std::ptrdiff_t) at, run.begin(), run.end());
                }
                break;
        }
    }

    return input;
}
} // namespace

int main (int argc, char** argv)
{
    if (LLVMFuzzerInitialize != nullptr)
        LLVMFuzzerInitialize (&argc, &argv);

    juce::int64 runs = 10000, seed = 1;
    size_t maxLength = 4096;
    int timeout = 0;
    std::vector<Bytes> corpus;

    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);

        if (arg.startsWith ("-runs="))
            runs = arg.fromFirstOccurrenceOf ("=", false, false).getLargeIntValue();
        else if (arg.startsWith ("-seed="))
            seed = arg.fromFirstOccurrenceOf ("=", false, false).getLargeIntValue();
        else if (arg.startsWith ("-timeout="))
            timeout = arg.fromFirstOccurrenceOf ("=", false, false).getIntValue();
        else if (arg.startsWith ("-max_len="))
            maxLength = (size_t) arg.fromFirstOccurrenceOf ("=", false, false).getLargeIntValue();
        else if (! arg.startsWith ("-"))
        {
            const juce::File path (juce::File::getCurrentWorkingDirectory().getChildFile (arg));
            auto files = path.isDirectory() ? path.findChildFiles (juce::File::findFiles, true)
                                            : juce::Array<juce::File> { path };
            files.sort();

            for (const auto& file : files)
            {
                juce::MemoryBlock block;
                if (file.loadFileAsData (block))
                    corpus.emplace_back (static_cast<const uint8_t*> (block.getData()),
                                         static_cast<const uint8_t*> (block.getData()) + block.getSize());
            }
        }
    }

    if (timeout > 0)
        startWatchdog (timeout);

    for (const auto& input : corpus)
        runOne (input);

    if (corpus.empty())
        corpus.emplace_back();

    juce::Random random (seed);

    for (juce::int64 i = 0; i < runs; ++i)
    {
        const auto& base = corpus[(size_t) random.nextInt ((int) corpus.size())];
        runOne (mutate (base, random, maxLength));
    }

    std::printf ("fuzz driver: %d corpus inputs, %lld mutated runs, no crash\n", (int) corpus.size(), (long long) runs);
    return 0;
}
