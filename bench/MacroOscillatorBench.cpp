// Cost of the built-in synthesiser's sound sources. Every iteration renders one second of audio
// at 48 kHz, so the time per iteration is the share of one core: 50 ms per iteration = 5 %.

#include "dsp/Plateau.h"
#include "macro_oscillator/PlaitsSynthesizer.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int samplesPerSecond = 48000;

// Eight held notes on one engine; with `modulated` the three timbre controls move every block.
void engineVoices (benchmark::State& state)
{
    const auto engine = static_cast<int> (state.range (0));
    const auto blockSize = static_cast<int> (state.range (1));
    const bool modulated = state.range (2) != 0;

    PlaitsSynthesizer synth;
    synth.setUpVoices();
    synth.setCurrentPlaybackSampleRate (sampleRate);
    synth.forEachPlaitsVoice ([engine] (PlaitsVoice& voice) { voice.setEngine (engine); });
    juce::MidiBuffer notes;
    for (int i = 0; i < 8; ++i)
        notes.addEvent (juce::MidiMessage::noteOn (1, 40 + 5 * i, 0.8f), 0);
    juce::AudioBuffer<float> buffer (2, blockSize);
    buffer.clear();
    synth.renderNextBlock (buffer, notes, 0, blockSize);

    const juce::MidiBuffer none;
    double phase = 0.0;
    for (auto _ : state)
    {
        for (int done = 0; done < samplesPerSecond; done += blockSize)
        {
            if (modulated)
            {
                phase += 2.0 * 3.14159265 * 0.7 * blockSize / sampleRate;
                const auto v = static_cast<float> (0.5 + 0.45 * std::sin (phase));
                synth.forEachPlaitsVoice (
                    [v] (PlaitsVoice& voice)
                    {
                        voice.setHarmonics (v);
                        voice.setTimbre (1.0f - v);
                        voice.setMorph (0.5f * v + 0.25f);
                    });
            }
            buffer.clear();
            synth.renderNextBlock (buffer, none, 0, std::min (blockSize, samplesPerSecond - done));
        }
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    state.SetLabel (std::string (modulated ? "modulated" : "steady"));
}

void engineArguments (benchmark::internal::Benchmark* b)
{
    for (int engine = 0; engine < 6; ++engine)
        for (int blockSize : { 64, 512 })
            for (int modulated : { 0, 1 })
                b->Args ({ engine, blockSize, modulated });
}

// The reverb alone, fed noise (`tail` = 0) or silence after its input has stopped (`tail` = 1):
// a decaying tail must cost no more than a played one.
void plateReverb (benchmark::State& state)
{
    const auto blockSize = static_cast<int> (state.range (0));
    const bool tail = state.range (1) != 0;

    // A small, short-decaying plate: within the 20 s of silence below its tail decays through
    // the whole range of numbers, subnormal ones included, down to zero.
    Plateau plateau;
    plateau.setSize (0.1f);
    plateau.setDecay (0.1f);
    plateau.setModSpeed (1.0f);
    plateau.setModDepth (8.0f);
    plateau.prepare (sampleRate);

    std::mt19937 random (3);
    std::uniform_real_distribution<float> unit (-0.5f, 0.5f);
    juce::AudioBuffer<float> input (2, blockSize);
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < blockSize; ++i)
            input.setSample (channel, i, unit (random));

    juce::AudioBuffer<float> buffer (2, blockSize);
    auto processBlock = [&] (bool silent)
    {
        if (silent)
            buffer.clear();
        else
            buffer.makeCopyOf (input, true);
        juce::dsp::AudioBlock<float> block (buffer);
        plateau.process (juce::dsp::ProcessContextReplacing<float> (block));
    };

    for (int done = 0; done < samplesPerSecond; done += blockSize)
        processBlock (false);
    if (tail)
        for (int done = 0; done < 20 * samplesPerSecond; done += blockSize)
            processBlock (true);

    for (auto _ : state)
    {
        for (int done = 0; done < samplesPerSecond; done += blockSize)
            processBlock (tail);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    state.SetLabel (tail ? "tail" : "playing");
}
} // namespace

BENCHMARK (engineVoices)
    ->Apply (engineArguments)
    ->ArgNames ({ "engine", "block", "modulated" })
    ->Unit (benchmark::kMillisecond);
BENCHMARK (plateReverb)
    ->Args ({ 64, 0 })
    ->Args ({ 512, 0 })
    ->Args ({ 512, 1 })
    ->ArgNames ({ "block", "tail" })
    ->Unit (benchmark::kMillisecond);
