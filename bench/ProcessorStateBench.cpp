// Costs on the message thread of loading preset banks and of saving the processor state.

#include "processor/BankFile.h"
#include "processor/Helpers.h"
#include "processor/TesselAudioProcessor.h"
#include "vocabulary/Identifiers.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace
{
/** Keeps JUCE, the configuration folders and one processor alive for all benchmarks. */
struct BenchProcessor
{
    BenchProcessor()
    {
        setenv ("XDG_CONFIG_HOME", folder.getChildFile ("config").getFullPathName().toRawUTF8(), 1);
        setenv ("XDG_STATE_HOME", folder.getChildFile ("state").getFullPathName().toRawUTF8(), 1);
        processor = std::make_unique<TesselAudioProcessor>();
    }

    static BenchProcessor& get()
    {
        static BenchProcessor instance;
        return instance;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("tessel-bench");
    std::unique_ptr<TesselAudioProcessor> processor;
};

/** A bank of the given number of presets, each with a plug-in and eight functions, and optionally a
    stored plug-in state of the given size. */
juce::ValueTree makeBank (int numPresets, size_t pluginStateBytes)
{
    juce::ValueTree bank (ID::PRESET_BANK);
    bank.setProperty (ID::name, "Bench Bank", nullptr);

    juce::MemoryBlock pluginState (pluginStateBytes);
    for (size_t i = 0; i < pluginStateBytes; ++i)
        static_cast<char*> (pluginState.getData())[i] = (char) (i * 31);

    for (int i = 0; i < numPresets; ++i)
    {
        auto preset = Helpers::createNewPreset ("Preset " + juce::String (i));
        juce::ValueTree plugin (ID::PLUGIN);
        plugin.setProperty (ID::id, "Internal-Velora-77d77619-9882d241", nullptr);
        plugin.setProperty (ID::name, "Velora", nullptr);
        plugin.setProperty (ID::version, "0.12.3", nullptr);
        if (pluginStateBytes > 0)
            plugin.setProperty (ID::state, pluginState.toBase64Encoding(), nullptr);
        preset.appendChild (plugin, nullptr);

        for (int m = 0; m < 8; ++m)
        {
            juce::ValueTree mapping (ID::MAPPING);
            mapping.setProperty (ID::id, juce::Uuid().toString(), nullptr);
            mapping.setProperty (ID::type, 16 + m % 6, nullptr);
            mapping.setProperty (ID::points, "0.5|0|0.75|0.5|0.75|0.5|1|1", nullptr);
            mapping.setProperty (ID::curve_type, 1, nullptr);
            mapping.setProperty (ID::center_value, 0.0, nullptr);
            mapping.setProperty (ID::parameter_id, m, nullptr);
            mapping.setProperty (ID::parameter_name, "Parameter " + juce::String (m), nullptr);
            preset.appendChild (mapping, nullptr);
        }

        bank.appendChild (preset, nullptr);
    }

    return bank;
}

void BM_LoadDefaultBank (benchmark::State& state)
{
    BenchProcessor::get();

    for (auto _ : state)
        benchmark::DoNotOptimize (TesselAudioProcessor::createDefaultPresetBank());
}
BENCHMARK (BM_LoadDefaultBank)->Unit (benchmark::kMillisecond);

void BM_LoadBankFile64Presets (benchmark::State& state)
{
    BenchProcessor::get();
    const auto text = BankFile::toText (makeBank (64, 0));

    for (auto _ : state)
        benchmark::DoNotOptimize (BankFile::parse (text));

    state.counters["bytes"] = (double) text.getNumBytesAsUTF8();
}
BENCHMARK (BM_LoadBankFile64Presets)->Unit (benchmark::kMillisecond);

void BM_SwapIn64PresetBank (benchmark::State& state)
{
    auto& processor = *BenchProcessor::get().processor;
    const auto text = BankFile::toText (makeBank (64, 0));

    for (auto _ : state)
    {
        auto bank = BankFile::parse (text).bank;
        auto root = processor.state;
        root.removeChild (root.getChildWithName (ID::PRESET_BANK), nullptr);
        root.addChild (bank, 0, nullptr);
    }
}
BENCHMARK (BM_SwapIn64PresetBank)->Unit (benchmark::kMillisecond);

void useBankOf16PresetsOf100KB (TesselAudioProcessor& processor)
{
    auto root = processor.state;
    root.removeChild (root.getChildWithName (ID::PRESET_BANK), nullptr);
    root.addChild (makeBank (16, 100 * 1024), 0, nullptr);
}

// What the processor itself does when asked for its state.
void BM_SaveState16PresetsOf100KB (benchmark::State& state)
{
    auto& processor = *BenchProcessor::get().processor;
    useBankOf16PresetsOf100KB (processor);

    size_t bytes = 0;
    for (auto _ : state)
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        bytes = block.getSize();
        benchmark::DoNotOptimize (block);
    }

    state.counters["blob bytes"] = (double) bytes;
}
BENCHMARK (BM_SaveState16PresetsOf100KB)->Unit (benchmark::kMillisecond);

// The whole save as the settings file stores it: the blob and its base-64 text.
void BM_SaveStateAsSettingsText16PresetsOf100KB (benchmark::State& state)
{
    auto& processor = *BenchProcessor::get().processor;
    useBankOf16PresetsOf100KB (processor);

    for (auto _ : state)
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        auto text = block.toBase64Encoding();
        benchmark::DoNotOptimize (text);
    }
}
BENCHMARK (BM_SaveStateAsSettingsText16PresetsOf100KB)->Unit (benchmark::kMillisecond);
} // namespace
