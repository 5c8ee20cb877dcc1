#include "AudioAnalysis.h"

#include "dsp/Plateau.h"

#include <gtest/gtest.h>

#include <random>

using namespace tessel::test;
using tessel::test::audio::Signal;

namespace
{
constexpr double rate = 48000.0;
constexpr int second = 48000;

// A prepared reverb fed stereo blocks; keeps both wet outputs.
class ReverbHarness
{
public:
    explicit ReverbHarness (double sampleRate = rate, float size = 2.0f, float decay = 0.2f)
    {
        plateau.setSize (size);
        plateau.setDecay (decay);
        plateau.prepare (sampleRate);
    }

    // Feeds `numSamples` of the input (silence after its end) in blocks of `blockSize`.
    void run (const Signal& input, int numSamples, int blockSize = 256)
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        for (int done = 0; done < numSamples; done += blockSize)
        {
            const int n = std::min (blockSize, numSamples - done);
            buffer.clear();
            for (int i = 0; i < n; ++i)
            {
                const auto index = static_cast<std::size_t> (done + i);
                const float v = index < input.size() ? input[index] : 0.0f;
                buffer.setSample (0, i, v);
                buffer.setSample (1, i, v);
            }
            juce::dsp::AudioBlock<float> block (buffer.getArrayOfWritePointers(), 2, static_cast<size_t> (n));
            plateau.process (juce::dsp::ProcessContextReplacing<float> (block));
            left.insert (left.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + n);
            right.insert (right.end(), buffer.getReadPointer (1), buffer.getReadPointer (1) + n);
        }
    }

    void runImpulse (int numSamples) { run (Signal { 1.0f }, numSamples); }

    Plateau plateau;
    Signal left, right;
};

Signal noise (int numSamples, unsigned seed = 7)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> unit (-0.5f, 0.5f);
    Signal x (static_cast<std::size_t> (numSamples));
    for (auto& v : x)
        v = unit (random);
    return x;
}

double impulseDecayTime (float size, float decay)
{
    ReverbHarness h (rate, size, decay);
    h.runImpulse (6 * second);
    return audio::decayTime (h.left, rate, 20.0, 2400);
}
} // namespace

TEST (Plateau, tankLengthsAndDecayGainFollowTheirFormulas)
{
    Plateau plateau;
    plateau.prepare (44100.0);
    EXPECT_NEAR (plateau.getTank().getTankLength (0, 1), 4453.0 * 2.0 * 44100.0 / 29761.0, 1.0e-6);
    EXPECT_NEAR (plateau.getTank().getTankLength (0, 1), 13196.96, 0.01);
    EXPECT_NEAR (plateau.getTank().getDecayGain(), 0.36, 1.0e-6);
    plateau.setDecay (1.0f);
    plateau.prepare (44100.0);
    EXPECT_DOUBLE_EQ (plateau.getTank().getDecayGain(), 1.0);
}

TEST (Plateau, impulseResponseDecaysAndIsDecorrelated)
{
    ReverbHarness h (rate, 2.0f, 0.3f);
    h.runImpulse (4 * second);
    const auto envelope = audio::envelopeDb (h.left, 4800);
    EXPECT_GT (audio::peak (h.left), 1.0e-3);
    EXPECT_LT (envelope.back(), *std::max_element (envelope.begin(), envelope.end()) - 40.0);
    EXPECT_TRUE (audio::scanNumbers (h.left).clean());

    // The tail (after the direct taps) of left and right shares little shape.
    const Signal leftTail (h.left.begin() + second / 10, h.left.begin() + second);
    const Signal rightTail (h.right.begin() + second / 10, h.right.begin() + second);
    EXPECT_LT (std::abs (audio::correlation (leftTail, rightTail)), 0.3);
}

TEST (Plateau, decayTimeRisesWithDecayAndSize)
{
    const double shortDecay = impulseDecayTime (2.0f, 0.2f);
    const double mediumDecay = impulseDecayTime (2.0f, 0.4f);
    const double longDecay = impulseDecayTime (2.0f, 0.6f);
    EXPECT_GT (shortDecay, 0.0);
    EXPECT_GT (mediumDecay, 1.3 * shortDecay);
    EXPECT_GT (longDecay, 1.3 * mediumDecay);

    const double small = impulseDecayTime (0.5f, 0.4f);
    const double large = impulseDecayTime (1.5f, 0.4f);
    EXPECT_GT (small, 0.0);
    EXPECT_GT (large, 1.5 * small);
}

TEST (Plateau, frozenTailHoldsWithoutGrowingThenThaws)
{
    // Still and modulated tanks (the modulated allpasses' delays move while frozen).
    for (float depth : { 0.0f, 8.0f })
    {
        ReverbHarness h (rate, 2.0f, 0.7f);
        h.plateau.setModSpeed (1.0f);
        h.plateau.setModDepth (depth);
        const auto input = noise (6 * second);
        h.run (input, second);
        h.plateau.setFreeze (true);
        // The input keeps coming while frozen: the held tail must neither fade nor pile up.
        h.run (Signal (input.begin() + second, input.end()), 3 * second);
        const auto envelope = audio::envelopeDb (h.left, 4800);
        // Windows of 0.1 s from 0.5 s after freezing to 2.5 s after it.
        const auto first = envelope.begin() + 15;
        const auto last = envelope.begin() + 35;
        const auto [low, high] = std::minmax_element (first, last);
        EXPECT_LT (*high - *low, 1.0) << "depth " << depth << ": held between " << *low << " and " << *high << " dB";
        EXPECT_GT (*low, envelope[9] - 6.0);

        h.plateau.setFreeze (false);
        h.run (Signal {}, 4 * second);
        const auto thawed = audio::envelopeDb (h.left, 4800);
        EXPECT_LT (thawed.back(), *low - 10.0) << "depth " << depth;
    }
}

TEST (Plateau, parameterChangesGlideOverFiftyMillisecondsWhateverTheBlockSize)
{
    for (int blockSize : { 1, 60, 400, 1200, 2048 })
    {
        ReverbHarness h;
        h.run (Signal {}, 2400, blockSize == 2048 ? 2400 : blockSize);
        h.plateau.setDecay (0.9f);
        h.plateau.setSize (1.0f);
        auto decayGain = [] (double v) { return 1.0 - (1.0 - v) * (1.0 - v); };
        if (blockSize == 2048)
        {
            h.run (Signal {}, 2048, 2048);
            const double v = 0.2 + 0.7 * 2048.0 / 2400.0;
            EXPECT_NEAR (h.plateau.getTank().getDecay(), decayGain (v), 1.0e-4);
        }
        else
        {
            h.run (Signal {}, 1200, blockSize);
            EXPECT_NEAR (h.plateau.getTank().getDecay(), decayGain (0.55), 1.0e-4) << "block " << blockSize;
            EXPECT_NEAR (h.plateau.getTank().getTimeScale(), 1.5, 1.0e-4) << "block " << blockSize;
        }
        h.run (Signal {}, 1200, blockSize == 2048 ? 2048 : blockSize);
        EXPECT_NEAR (h.plateau.getTank().getDecay(), decayGain (0.9), 1.0e-6) << "block " << blockSize;
        EXPECT_NEAR (h.plateau.getTank().getTimeScale(), 1.0, 1.0e-6) << "block " << blockSize;
    }
}

TEST (Plateau, longTailStaysCleanAndModulationStandsStillAtSpeedZero)
{
    ReverbHarness h (rate, 2.0f, 0.9f);
    h.plateau.setModDepth (16.0f);
    h.run (noise (second), 30 * second, 512);
    const auto scan = audio::scanNumbers (h.left);
    EXPECT_TRUE (scan.clean()) << scan.subnormals << " subnormal samples";
    // Speed 0: the modulated allpass keeps its base length although the depth is set.
    EXPECT_NEAR (h.plateau.getTank().getTankLength (0, 0), 672.0 * 2.0 * rate / 29761.0, 1.0e-9);
}

TEST (Plateau, bypassedContextLeavesTheBlockUntouched)
{
    Plateau plateau;
    plateau.prepare (rate);
    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    for (int i = 0; i < 64; ++i)
        buffer.setSample (0, i, 0.25f);
    juce::dsp::AudioBlock<float> block (buffer);
    juce::dsp::ProcessContextReplacing<float> context (block);
    context.isBypassed = true;
    plateau.process (context);
    EXPECT_EQ (buffer.getSample (0, 10), 0.25f);
    EXPECT_EQ (buffer.getSample (1, 10), 0.0f);
}

TEST (Plateau, modulationTableIsConstantDataBuiltBeforeAnyBlock)
{
    // Built by the compiler: the first block finds it ready and computes nothing.
    static_assert (reverb::LFO::sineTable[1024] > 0.999999 && reverb::LFO::sineTable[3072] < -0.999999);

    for (int k = 0; k < reverb::LFO::tableSize; ++k)
        ASSERT_NEAR (reverb::LFO::sineTable[(size_t) k], std::sin (2.0 * juce::MathConstants<double>::pi * k / 4096.0),
                     1.0e-15)
            << k;
}

TEST (Plateau, tankKeepsItsFullLengthsAtTheLargestSizeAndDeepestModulationAtEveryRate)
{
    // The delay lines are sized for the rate; a line too short would cut a delay to what it holds.
    // The largest size is reached by a glide, which in single precision can pass its target a little.
    for (double sampleRate : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        const double scale = sampleRate / 29761.0;
        ReverbHarness h (sampleRate, 2.0f, 0.5f);
        h.plateau.setModSpeed (10.0f);
        h.plateau.setModDepth (16.0f);
        h.plateau.setSize (4.0f);
        double widest = 0.0;

        for (int i = 0; i < (int) sampleRate; ++i)
        {
            h.run (Signal { 0.1f }, 1, 1);
            const auto& tank = h.plateau.getTank();
            ASSERT_NEAR (tank.getTankLength (0, 1), 4453.0 * tank.getTimeScale() * scale, 1.0e-6)
                << sampleRate << " Hz, sample " << i;
            ASSERT_NEAR (tank.getTankLength (1, 3), 3163.0 * tank.getTimeScale() * scale, 1.0e-6)
                << sampleRate << " Hz, sample " << i;
            widest = std::max (widest, tank.getTankLength (1, 2) - 2656.0 * tank.getTimeScale() * scale);
        }

        // The modulated allpass swings by its whole excursion, 16 x 16 samples at the reference rate.
        EXPECT_GT (widest, 0.99 * 256.0 * scale) << sampleRate << " Hz";
        h.left.clear();
        h.right.clear();
    }
}
