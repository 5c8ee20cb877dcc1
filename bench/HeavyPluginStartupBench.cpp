// Start-up with a bank of sixteen heavy plug-ins, LSP's dynamics processors (compressor, dynamics
// processor, expander and gate, each as stereo, mono, left/right and mid/side): restoring the saved
// state and preparing the audio makes every plug-in, prepares it in the graph and makes its editor and
// window. All of that runs on the message thread, so the figure is also how long the window does not
// answer at start. One instance (made and prepared) and one editor of the stereo compressor are
// measured on their own.
//
// Runs only when asked, as it needs lsp-plugins-lv2 and an X server:
//   TESSEL_BENCH_HEAVY_PLUGINS=1 xvfb-run -a build/bench/tessel_bench --benchmark_filter=Heavy

#include "processor/SavedStateWriter.h"
#include "processor/TesselAudioProcessor.h"

#include <benchmark/benchmark.h>

#include <X11/Xlib.h>

#include <cstdlib>

namespace
{
constexpr auto lspUri = "http://lsp-plug.in/plugins/lv2/";

juce::StringArray dynamicsProcessors()
{
    juce::StringArray uris;

    for (const auto* kind : { "compressor", "dyna_processor", "expander", "gate" })
        for (const auto* layout : { "stereo", "mono", "lr", "ms" })
            uris.add (juce::String (lspUri) + kind + "_" + layout);

    return uris;
}

/** Why the benchmark cannot run here, or nothing. */
juce::String missingNeeds()
{
    if (! juce::File ("/usr/lib/lv2/lsp-plugins.lv2").isDirectory())
        return "lsp-plugins-lv2 is not installed";

    return {};
}

/** Tessel's processor in a home of its own, knowing the sixteen plug-ins as a scan would. */
struct HeavyStart
{
    HeavyStart()
    {
        for (const auto* variable : { "XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_DATA_HOME" })
            setenv (variable, home.getFullPathName().toRawUTF8(), 1);

        // As in the application, an X error (a plug-in's editor on a bare X server) is not fatal.
        XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });

        processor = std::make_unique<TesselAudioProcessor>();

        for (const auto& uri : dynamicsProcessors())
            processor->knownPluginList.scanAndAddFile (uri, true, found, *processor->formatManager.getFormat (0));

        // Every start reads the known plug-ins from the processor properties, as after a scan.
        if (auto xml = processor->knownPluginList.createXml())
            processor->getProperties().setValue ("pluginList", xml.get());

        processor->getProperties().saveIfNeeded();
    }

    ~HeavyStart()
    {
        processor.reset();
        home.deleteRecursively();
    }

    juce::MemoryBlock savedState() const
    {
        juce::ValueTree bank (ID::PRESET_BANK);

        for (const auto* description : found)
        {
            juce::ValueTree preset (ID::PRESET);
            preset.setProperty (ID::id, juce::Uuid().toString(), nullptr);
            juce::ValueTree plugin (ID::PLUGIN);
            plugin.setProperty (ID::id, description->createIdentifierString(), nullptr);
            plugin.setProperty (ID::name, description->name, nullptr);
            preset.appendChild (plugin, nullptr);
            bank.appendChild (preset, nullptr);
        }

        bank.setProperty (ID::selected_id, bank.getChild (0)[ID::id], nullptr);
        juce::ValueTree saved (ID::TESSEL);
        saved.appendChild (bank, nullptr);
        juce::MemoryOutputStream stream;
        SavedStateWriter::write (saved, stream);
        return stream.getMemoryBlock();
    }

    juce::ScopedJuceInitialiser_GUI juce;
    juce::File home { juce::File::createTempFile ("tessel-heavy-bench") };
    std::unique_ptr<TesselAudioProcessor> processor;
    juce::OwnedArray<juce::PluginDescription> found;
};

void BM_HeavyBankStartup (benchmark::State& state)
{
    if (const auto missing = missingNeeds(); missing.isNotEmpty())
        return state.SkipWithError (missing.toRawUTF8());

    HeavyStart start;
    const auto blob = start.savedState();

    for (auto _ : state)
    {
        state.PauseTiming();
        start.processor = std::make_unique<TesselAudioProcessor>();
        state.ResumeTiming();

        start.processor->setStateInformation (blob.getData(), (int) blob.getSize());
        start.processor->prepareToPlay (48000.0, 256);

        state.PauseTiming();
        state.counters["nodes"] = (double) start.processor->pluginGraph.getGraph().getNumNodes() - 3;
        state.counters["windows"] = (double) start.processor->pluginHost.getPluginWindows().size();
        start.processor.reset();
        state.ResumeTiming();
    }
}

void BM_HeavyPluginInstance (benchmark::State& state)
{
    if (const auto missing = missingNeeds(); missing.isNotEmpty())
        return state.SkipWithError (missing.toRawUTF8());

    HeavyStart start;

    for (auto _ : state)
    {
        juce::String error;
        auto instance = start.processor->formatManager.createPluginInstance (*start.found[0], 48000.0, 256, error);
        instance->prepareToPlay (48000.0, 256); // as the graph does with a new node
        benchmark::DoNotOptimize (instance.get());
        state.PauseTiming();
        instance.reset();
        state.ResumeTiming();
    }
}

void BM_HeavyPluginEditor (benchmark::State& state)
{
    if (const auto missing = missingNeeds(); missing.isNotEmpty())
        return state.SkipWithError (missing.toRawUTF8());

    HeavyStart start;
    juce::String error;
    auto instance = start.processor->formatManager.createPluginInstance (*start.found[0], 48000.0, 256, error);

    for (auto _ : state)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
        benchmark::DoNotOptimize (editor.get());
        state.PauseTiming();
        instance->editorBeingDeleted (editor.get());
        editor.reset();
        state.ResumeTiming();
    }
}

// Registered only when asked for: the smoke run of every benchmark has neither the plug-ins nor time.
[[maybe_unused]] const bool registered = []
{
    if (juce::SystemStats::getEnvironmentVariable ("TESSEL_BENCH_HEAVY_PLUGINS", {}) != "1")
        return false;

    benchmark::RegisterBenchmark ("HeavyBankStartup", BM_HeavyBankStartup)
        ->Unit (benchmark::kMillisecond)->Iterations (3)->UseRealTime();
    benchmark::RegisterBenchmark ("HeavyPluginInstance", BM_HeavyPluginInstance)
        ->Unit (benchmark::kMillisecond)->Iterations (5)->UseRealTime();
    benchmark::RegisterBenchmark ("HeavyPluginEditor", BM_HeavyPluginEditor)
        ->Unit (benchmark::kMillisecond)->Iterations (5)->UseRealTime();
    return true;
}();
} // namespace
