// The editor window with a large bank: building and first painting the main view, and rebuilding the
// header bar and function grid when another preset is selected (the goal is one frame, 16 ms).

#include "look/TesselLookAndFeel.h"
#include "processor/Helpers.h"
#include "processor/TesselAudioProcessor.h"
#include "views/main/MainView.h"
#include "vocabulary/Identifiers.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
/** JUCE, the configuration folders, the look-and-feel and one processor whose bank holds 64 presets
    of eight functions each, kept for all benchmarks here. */
struct BenchWindow
{
    BenchWindow()
    {
        setenv ("XDG_CONFIG_HOME", folder.getChildFile ("config").getFullPathName().toRawUTF8(), 1);
        setenv ("XDG_STATE_HOME", folder.getChildFile ("state").getFullPathName().toRawUTF8(), 1);
        setenv ("TESSEL_SIMULATED_RINGS", "0", 1);
        juce::LookAndFeel::setDefaultLookAndFeel (&look);
        processor = std::make_unique<TesselAudioProcessor>();

        auto root = processor->state;
        root.setProperty (ID::analytics_enabled, false, nullptr);
        root.setProperty (ID::sidebar_visible, true, nullptr);
        auto bank = root.getChildWithName (ID::PRESET_BANK);
        bank.removeAllChildren (nullptr);

        for (int i = 0; i < 64; ++i)
        {
            auto preset = Helpers::createNewPreset ("Preset " + juce::String (i));

            for (int m = 0; m < 8; ++m)
            {
                juce::ValueTree mapping (ID::MAPPING);
                mapping.setProperty (ID::id, juce::Uuid().toString(), nullptr);
                mapping.setProperty (ID::type, 16 + m % 6, nullptr);
                mapping.setProperty (ID::custom_mapping_name, "Function " + juce::String (m), nullptr);
                mapping.setProperty (ID::points, "0|0|0.5|0.5|0.5|0.5|1|1", nullptr);
                mapping.setProperty (ID::curve_type, 1, nullptr);
                mapping.setProperty (ID::center_value, 0.0, nullptr);
                mapping.setProperty (ID::aux_midi, "b0 10 00", nullptr);
                preset.appendChild (mapping, nullptr);
            }

            bank.appendChild (preset, nullptr);
        }

        bank.setProperty (ID::selected_id, bank.getChild (0)[ID::id], nullptr);
        pump();
    }

    ~BenchWindow()
    {
        processor.reset();
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }

    static BenchWindow& get()
    {
        static BenchWindow instance;
        return instance;
    }

    /** Runs the messages already waiting (what building the bank posted). */
    static void pump()
    {
        for (int i = 0; i < 100000 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
        {
        }
    }

    juce::ValueTree bank() const { return processor->state.getChildWithName (ID::PRESET_BANK); }

    juce::ScopedJuceInitialiser_GUI juce;
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("tessel-bench-window");
    TesselLookAndFeel look;
    std::unique_ptr<TesselAudioProcessor> processor;
};

void paintInto (juce::Component& view, juce::Image& image)
{
    juce::Graphics g (image);
    view.paintEntireComponent (g, true);
}

void BM_MainViewFirstPaint (benchmark::State& state)
{
    auto& window = BenchWindow::get();
    juce::Image image (juce::Image::ARGB, 830, 670, true);

    for (auto _ : state)
    {
        MainView view (*window.processor, window.processor->state, window.processor->getUndoManager());
        view.setSize (830, 670);
        paintInto (view, image);
        benchmark::DoNotOptimize (image.getPixelAt (400, 300));
    }
}
BENCHMARK (BM_MainViewFirstPaint)->Unit (benchmark::kMillisecond);

void BM_PresetSwitchRebuild (benchmark::State& state)
{
    auto& window = BenchWindow::get();
    MainView view (*window.processor, window.processor->state, window.processor->getUndoManager());
    view.setSize (830, 670);
    juce::Image image (juce::Image::ARGB, 830, 670, true);
    paintInto (view, image);

    auto bank = window.bank();
    int next = 1;

    for (auto _ : state)
    {
        // Selecting a preset rebuilds the header bar and the grid at once; the frame that shows them
        // is painted.
        bank.setProperty (ID::selected_id, bank.getChild (next)[ID::id], nullptr);
        paintInto (view, image);
        next = (next + 1) % bank.getNumChildren();
    }
}
BENCHMARK (BM_PresetSwitchRebuild)->Unit (benchmark::kMillisecond);
} // namespace
