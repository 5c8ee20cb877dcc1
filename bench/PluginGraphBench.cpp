// The audio callback of the plug-in graph: an ordinary block and a patch block (a preset switch) with
// 1, 8 and 16 presets, 256 frames at 48 kHz. Each preset hosts a small sine instrument; only the
// current preset's plug-in plays, so an ordinary block should cost the same whatever the number of
// presets.

#include "processor/PluginGraph.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <chrono>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;

class SineInstrument : public juce::AudioProcessor
{
public:
    SineInstrument()
        : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    {
    }

    const juce::String getName() const override { return "Sine"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const auto sample = 0.1f * std::sin (phase);
            phase += 0.05f;
            for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
                buffer.setSample (channel, i, sample);
        }
        phase = std::fmod (phase, juce::MathConstants<float>::twoPi);
    }

    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

private:
    float phase = 0.0f;
};

struct GraphUnderTest
{
    explicit GraphUnderTest (int presets)
    {
        graph.prepare (sampleRate, blockSize, 2, 2);

        for (int i = 0; i < presets; ++i)
            nodes.push_back (graph.addPluginNode (std::make_unique<SineInstrument>())->nodeID);

        graph.requestPatch (nodes.front(), {});
        render();
    }

    void render()
    {
        midi.clear();
        graph.process (buffer, midi, 2);
    }

    juce::ScopedJuceInitialiser_GUI juce;
    PluginGraph graph;
    std::vector<PluginGraph::NodeID> nodes;
    juce::AudioBuffer<float> buffer { 2, blockSize };
    juce::MidiBuffer midi;
};

void ordinaryBlock (benchmark::State& state)
{
    GraphUnderTest test ((int) state.range (0));

    for (auto _ : state)
        test.render();

    state.SetLabel (std::to_string (state.range (0)) + " presets");
}

void patchBlock (benchmark::State& state)
{
    GraphUnderTest test ((int) state.range (0));
    size_t next = 0;

    for (auto _ : state)
    {
        // Publishing the plan is the message thread's work; only the audio callback is timed.
        next = (next + 1) % test.nodes.size();
        test.graph.requestPatch (test.nodes[next], "Preset patched successfully");

        const auto start = std::chrono::steady_clock::now();
        test.render();
        state.SetIterationTime (std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count());
    }

    juce::Logger::setCurrentLogger (nullptr);
    state.SetLabel (std::to_string (state.range (0)) + " presets");
}
} // namespace

BENCHMARK (ordinaryBlock)->Arg (1)->Arg (8)->Arg (16)->Unit (benchmark::kMicrosecond);
BENCHMARK (patchBlock)->Arg (1)->Arg (8)->Arg (16)->UseManualTime()->Unit (benchmark::kMicrosecond);
