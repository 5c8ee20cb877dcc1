// Banks of built-in instruments as Tessel holds them: every preset's instrument made and prepared at
// 48 kHz / 512, with its node in the graph and its hidden window with the instrument's editor.
//
// BuiltInInstrumentMemory: the heap a bank takes per preset of one instrument (0 Velora, 1 Tambrel),
// from the difference between a bank of 8 and a bank of 24 such presets, so that what every bank
// shares (tables, images) is left out.
//
// BankOf64PresetsToNodesReady: a 64-preset bank of built-in instruments (one in eight a drum
// instrument) from its file to every node ready, with the message loop running as in the
// application. "longest_block_ms" is the longest a turn of the loop took meanwhile, the file's
// reading and the bank's swap included: how long the window could not paint or answer.

#include "processor/BankFile.h"
#include "processor/TesselAudioProcessor.h"
#include "views/instruments/InstrumentEditorRegistration.h"

#include "MessagePump.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <chrono>

namespace
{
using Clock = std::chrono::steady_clock;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

double millisecondsSince (Clock::time_point start)
{
    return std::chrono::duration<double, std::milli> (Clock::now() - start).count();
}

/** The first preset of the default bank that hosts the named instrument, its stored sound included. */
juce::ValueTree defaultPresetWith (const juce::String& instrument)
{
    for (const auto& preset : TesselAudioProcessor::createDefaultPresetBank())
        if (preset.getChildWithName (ID::PLUGIN)[ID::name].toString() == instrument)
            return preset;

    return {};
}

/** A bank of copies of the template presets, taken in turn, each with an id of its own. */
juce::ValueTree bankOf (int presets, const juce::Array<juce::ValueTree>& templates)
{
    juce::ValueTree bank (ID::PRESET_BANK);
    bank.setProperty (ID::name, "Big bank", nullptr);

    for (int i = 0; i < presets; ++i)
    {
        auto preset = templates[i % templates.size()].createCopy();
        preset.setProperty (ID::id, juce::Uuid().toString().removeCharacters ("-"), nullptr);
        bank.appendChild (preset, nullptr);
    }

    return bank;
}

/** Heap in use: the allocator's small blocks and its mapped large ones. */
double heapBytes()
{
    malloc_trim (0);
    const auto info = mallinfo2();
    return (double) (info.uordblks + info.hblkhd);
}

/** The processor with the built-in instruments only, prepared as an audio device would. */
struct Host
{
    Host()
    {
        registerInstrumentEditors(); // as the application does at start-up
        processor = std::make_unique<TesselAudioProcessor> (TesselAudioProcessor::PluginFormats::builtInOnly);
        processor->prepareToPlay (sampleRate, blockSize);
        runUntilReady();
    }

    ~Host()
    {
        processor.reset();
        tessel::test::runPendingMessages();
        juce::Logger::setCurrentLogger (nullptr);
    }

    /** Puts the bank in place of the bank in use, as "Load new" does once the user has confirmed. */
    void load (const juce::ValueTree& bank)
    {
        auto old = processor->getPresetBank();
        auto parent = old.getParent();
        parent.removeChild (old, nullptr);
        parent.appendChild (bank, nullptr);
    }

    /** Every plug-in of the bank has its node and its window, and none is still being made. */
    bool isReady() const
    {
        if (processor->getBankLoadProgress().isLoading())
            return false;

        int plugins = 0;

        for (const auto& preset : processor->getPresetBank())
        {
            if (! preset.getChildWithName (ID::PLUGIN).isValid())
                continue;

            ++plugins;

            if (processor->findNode (preset) == nullptr)
                return false;
        }

        return processor->pluginHost.getPluginWindows().size() == plugins;
    }

    /** Runs the loop until the bank is ready and what the loop still holds for it (the graph's pass
        over the new nodes, for one) is done; returns the longest turn of the loop in ms. */
    double runUntilReady()
    {
        const auto deadline = Clock::now() + std::chrono::minutes (10);
        double longest = 0.0;

        const auto turn = [&longest]
        {
            const auto start = Clock::now();
            const auto dispatched = juce::dispatchNextMessageOnSystemQueue (true);
            longest = std::max (longest, millisecondsSince (start));
            return dispatched;
        };

        while (! isReady() && Clock::now() < deadline)
            if (! turn())
                juce::Thread::sleep (1);

        for (int i = 0; i < 100000 && turn(); ++i)
        {
        }

        return longest;
    }

    /** Lets the loop run for a while: the nodes of a bank taken away go once the audio side no
        longer holds them. */
    static void settle() { tessel::test::pumpMessages (200); }

    juce::ScopedJuceInitialiser_GUI juce;
    std::unique_ptr<TesselAudioProcessor> processor;
};

void BM_BuiltInInstrumentMemory (benchmark::State& state)
{
    const auto instrument = state.range (0) == 0 ? "Velora" : "Tambrel";
    Host host;
    const juce::Array<juce::ValueTree> templates { defaultPresetWith (instrument) };
    constexpr int fewer = 8, more = 24;

    for (auto _ : state)
    {
        host.load (bankOf (fewer, templates));
        host.runUntilReady();
        Host::settle();
        const auto before = heapBytes();

        host.load (bankOf (more, templates));
        host.runUntilReady();
        Host::settle();
        const auto after = heapBytes();

        state.counters["MB_per_preset"] = (after - before) / (more - fewer) / (1024.0 * 1024.0);
    }

    state.SetLabel (instrument);
}

void BM_BankOf64PresetsToNodesReady (benchmark::State& state)
{
    Host host;
    juce::Array<juce::ValueTree> mix;
    mix.insertMultiple (0, defaultPresetWith ("Velora"), 7);
    mix.add (defaultPresetWith ("Tambrel"));
    const juce::TemporaryFile file (".xml");
    BankFile::write (BankFile::toText (bankOf (64, mix)), file.getFile());
    double longest = 0.0;

    for (auto _ : state)
    {
        state.PauseTiming();
        host.load (bankOf (1, { defaultPresetWith ("Velora") }));
        host.runUntilReady();
        Host::settle();
        state.ResumeTiming();

        const auto started = Clock::now();
        auto [result, loaded] = BankFile::read (file.getFile());
        host.load (loaded);
        longest = std::max ({ longest, millisecondsSince (started), host.runUntilReady() });
    }

    state.counters["longest_block_ms"] = longest;
}
} // namespace

BENCHMARK (BM_BuiltInInstrumentMemory)->Arg (0)->Arg (1)->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_BankOf64PresetsToNodesReady)->Iterations (1)->UseRealTime()->Unit (benchmark::kMillisecond);
