// Cost of the built-in instruments as the host runs them: every iteration renders one second of
// audio at 48 kHz in blocks of 512, so the time per iteration is the share of one core
// (50 ms per iteration = 5 %). The allocation benchmarks count the heap allocations made inside
// processBlock, where the audio thread must not allocate.

#include "AllocationCounter.h"

#include "instruments/InternalPlugin.h"
#include "instruments/InternalPluginFormat.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int samplesPerSecond = 48000;

std::unique_ptr<juce::AudioPluginInstance> makeInstrument (const char* name)
{
    InternalPluginFormat format;
    juce::String error;
    auto instance = format.createInstanceFromDescription (
        InternalPlugin::getPluginDescription (name, true, true, juce::AudioChannelSet::stereo()), sampleRate, blockSize,
        error);
    instance->prepareToPlay (sampleRate, blockSize);
    return instance;
}

void setPlain (juce::AudioProcessor& processor, const juce::String& name, float value)
{
    for (auto* p : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p); ranged != nullptr && p->getName (256) == name)
            ranged->setValueNotifyingHost (ranged->convertTo0to1 (value));
}

// Eight held notes on one engine with the reverb send fully open.
void veloraEightVoicesWithReverb (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    auto velora = makeInstrument ("Velora");
    setPlain (*velora, "Sound Engine", (float) state.range (0));
    setPlain (*velora, "Reverb - Send", 1.0f);
    setPlain (*velora, "Reverb - Decay", 0.8f);
    setPlain (*velora, "Sustain", 1.0f);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    for (int i = 0; i < 8; ++i)
        midi.addEvent (juce::MidiMessage::noteOn (1, 40 + 5 * i, (juce::uint8) 100), 0);
    velora->processBlock (buffer, midi);

    for (auto _ : state)
    {
        for (int done = 0; done < samplesPerSecond; done += blockSize)
        {
            midi.clear();
            velora->processBlock (buffer, midi);
        }
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
}

// Both pads hit four times a second, alternating sounds, with the reverb send half open.
void tambrelPadsWithReverb (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    auto tambrel = makeInstrument ("Tambrel");
    setPlain (*tambrel, "Reverb - Send", 0.5f);
    auto& parameters = tambrel->getParameters();

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    int hit = 0;

    for (auto _ : state)
    {
        for (int done = 0, block = 0; done < samplesPerSecond; done += blockSize, ++block)
        {
            if (block % 23 == 0)
            {
                const auto pad = hit % 2;
                parameters[2 + pad]->setValueNotifyingHost ((float) (hit % 3) / 2.99f);
                parameters[pad]->setValueNotifyingHost (0.0f);
                parameters[pad]->setValueNotifyingHost (1.0f);
                ++hit;
            }
            midi.clear();
            tambrel->processBlock (buffer, midi);
        }
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
}

/** One second of a busy audio thread (see allocationsWhileRendering); returns the heap calls made
    inside processBlock. */
std::size_t allocationsInOneSecond (juce::AudioProcessor& instrument, int& blockCount,
                                    const std::function<void (int block, juce::MidiBuffer&)>& between)
{
    return tessel::test::allocationsWhileRendering (instrument, blockSize, samplesPerSecond, blockCount, between);
}

void reportAllocations (benchmark::State& state, std::size_t firstSecond, std::size_t steady, int steadyBlocks)
{
    state.counters["allocs_first_second"] = (double) firstSecond;
    state.counters["allocs_per_block"] = steadyBlocks > 0 ? (double) steady / (double) steadyBlocks : 0.0;
}

// Chords that change ten times a second, played as they come (range 0) or through the arpeggiator
// stepping every 1200 samples (range 1), with the reverb send open and its modulation on.
void veloraAllocationsPerBlock (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    auto velora = makeInstrument ("Velora");
    setPlain (*velora, "Reverb - Send", 0.7f);
    setPlain (*velora, "Reverb - Mod Depth", 0.5f);
    setPlain (*velora, "Release", 0.05f);
    setPlain (*velora, "Arp - Rate", 1.0f);
    setPlain (*velora, "Arp - Range", 2.0f);
    setPlain (*velora, "Arp - On/Off", state.range (0) == 1 ? 1.0f : 0.0f);
    velora->prepareToPlay (sampleRate, blockSize);

    const auto play = tessel::test::playChords;

    int blocks = 0;
    const auto firstSecond = allocationsInOneSecond (*velora, blocks, play);
    std::size_t steady = 0;
    const auto firstBlocks = blocks;

    for (auto _ : state)
        steady += allocationsInOneSecond (*velora, blocks, play);

    reportAllocations (state, firstSecond, steady, blocks - firstBlocks);
}

// Both pads hit eight times a second, the selectors moving between hits.
void tambrelAllocationsPerBlock (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    auto tambrel = makeInstrument ("Tambrel");
    setPlain (*tambrel, "Reverb - Send", 0.7f);
    setPlain (*tambrel, "Reverb - Mod Depth", 0.5f);
    tambrel->prepareToPlay (sampleRate, blockSize);
    const auto hit = [&] (int block, juce::MidiBuffer&) { tessel::test::hitPadsInTurn (*tambrel, block); };

    int blocks = 0;
    const auto firstSecond = allocationsInOneSecond (*tambrel, blocks, hit);
    std::size_t steady = 0;
    const auto firstBlocks = blocks;

    for (auto _ : state)
        steady += allocationsInOneSecond (*tambrel, blocks, hit);

    reportAllocations (state, firstSecond, steady, blocks - firstBlocks);
}
} // namespace

BENCHMARK (veloraAllocationsPerBlock)->DenseRange (0, 1)->Unit (benchmark::kMillisecond);
BENCHMARK (tambrelAllocationsPerBlock)->Unit (benchmark::kMillisecond);
BENCHMARK (veloraEightVoicesWithReverb)->DenseRange (0, 5)->Unit (benchmark::kMillisecond);
BENCHMARK (tambrelPadsWithReverb)->Unit (benchmark::kMillisecond);
