#include "EngineHarness.h"

#include "macro_oscillator/DspUtil.h"
#include "macro_oscillator/VariableSawOscillator.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

using namespace tessel::test;
using tessel::test::audio::Signal;

namespace
{
constexpr float rate = 48000.0f;
constexpr double analysisRate = 48000.0; // the same rate for the analysis functions, which take doubles
constexpr std::size_t second = 48000;

// Settings under which an engine's period is exactly the note's (per engine).
struct PitchCase
{
    int engine;
    float harmonics, timbre, morph;
    double toleranceCents;
};

class EnginePitch : public ::testing::TestWithParam<PitchCase>
{
};
} // namespace

TEST_P (EnginePitch, fundamentalFollowsTheNote)
{
    const auto c = GetParam();
    for (float note : { 45.0f, 57.5f, 69.0f })
    {
        EngineHarness harness (c.engine, rate);
        const auto x = harness.renderSettled (EngineHarness::parameters (note, c.harmonics, c.timbre, c.morph), 16384);
        const double hz = audio::estimateFrequency (x, analysisRate);
        EXPECT_NEAR (audio::centsBetween (hz, noteHz (static_cast<double> (note))), 0.0, c.toleranceCents)
            << engineNames[static_cast<std::size_t> (c.engine)] << " note " << note << " measured " << hz;
    }
}

INSTANTIATE_TEST_SUITE_P (Engines, EnginePitch,
                          ::testing::Values (PitchCase { 0, 0.5f, 0.0f, 0.5f, 1.0 }, // plain saw, no detune
                                             PitchCase { 0, 0.5f, 0.3f, 0.2f, 1.0 }, // pulse and triangle
                                             PitchCase { 1, 0.5f, 0.5f, 0.3f, 1.0 },
                                             PitchCase { 2, 0.5f, 0.0f, 0.5f, 1.0 },
                                             PitchCase { 2, 0.75f, 0.6f, 0.5f, 1.0 }, // modulator on the note
                                             PitchCase { 3, 0.5f, 0.4f, 0.5f, 1.0 },
                                             PitchCase { 4, 0.0f, 0.0f, 0.5f, 1.0 }));

TEST (FMEngine, timbreZeroIsAPureSineAtTheNote)
{
    for (float note : { 48.0f, 69.0f, 84.0f })
    {
        EngineHarness harness (2, rate);
        const auto x = harness.renderSettled (EngineHarness::parameters (note, 0.5f, 0.0f, 0.5f), 32768);
        EXPECT_NEAR (audio::centsBetween (audio::estimateFrequency (x, analysisRate), noteHz (static_cast<double> (note))), 0.0, 1.0);
        const auto s = audio::spectrum (x, analysisRate, 15);
        EXPECT_LT (audio::thdDb (s, noteHz (static_cast<double> (note))), -60.0) << "note " << note;
        EXPECT_NEAR (audio::peak (x), 1.0, 0.01);
    }
}

TEST (FMEngine, harmonicsZeroPutsTheModulatorAnOctaveBelow)
{
    EngineHarness harness (2, rate);
    const double f0 = noteHz (57.0);
    const auto x = harness.renderSettled (EngineHarness::parameters (57.0f, 0.0f, 0.5f, 0.5f), 32768);
    const auto s = audio::spectrum (x, analysisRate, 15);
    const double fundamental = s.power (f0 - 20.0, f0 + 20.0);
    // Sidebands at f0 +- f0 / 2: half-integer partials exist only with a modulator at f0 / 2.
    EXPECT_GT (s.power (1.5 * f0 - 20.0, 1.5 * f0 + 20.0), fundamental * 1.0e-3);
    EXPECT_GT (s.power (0.5 * f0 - 20.0, 0.5 * f0 + 20.0), fundamental * 1.0e-3);
}

TEST (VirtualAnalogEngine, detuneFollowsTheIntervals)
{
    EXPECT_FLOAT_EQ (plaits::VirtualAnalogEngine::detune (0.5f), 0.0f);
    EXPECT_NEAR (plaits::VirtualAnalogEngine::detune (1.0f), 24.01f, 1.0e-3f);
    EXPECT_NEAR (plaits::VirtualAnalogEngine::detune (0.0f), -24.01f, 1.0e-3f);
    // Half-way between intervals the smoothstep is half-way too.
    EXPECT_NEAR (plaits::VirtualAnalogEngine::detune ((1.5f / 3.9999f + 1.025f) / 2.05f), (7.01f + 12.01f) / 2.0f,
                 0.01f);
}

TEST (VirtualAnalogEngine, timbreZeroIsTheSawAtHalfGain)
{
    EngineHarness harness (0, rate);
    const auto p = EngineHarness::parameters (60.0f, 0.5f, 0.0f, 0.8f);
    harness.render (p, 16); // the gains ramp from 0 over the first call

    plaits::VariableSawOscillator saw;
    std::array<float, 16> reference {};
    const float f = plaits::noteToFrequency (60.0f, rate);
    const float width = plaits::clampf (1.1f * (1.0f - 2.0f * (0.8f - 0.5f)), 0.005f, 1.0f);
    const float shape = plaits::clampf (10.0f - 21.0f * 0.8f, 0.0f, 1.0f);
    saw.Render (f, width, shape, reference.data(), 16);
    for (int block = 0; block < 50; ++block)
    {
        const auto x = harness.render (p, 16);
        saw.Render (f, width, shape, reference.data(), 16);
        for (std::size_t i = 0; i < 16; ++i)
            ASSERT_NEAR (x[i], 0.5f * reference[i], 1.0e-6f);
    }
}

TEST (VirtualAnalogEngine, harmonicsOneRaisesTheSawTwoOctaves)
{
    EngineHarness harness (0, rate);
    const auto x = harness.renderSettled (EngineHarness::parameters (45.0f, 1.0f, 0.0f, 0.5f), 16384);
    EXPECT_NEAR (audio::centsBetween (audio::estimateFrequency (x, analysisRate, 40.0, 2000.0), noteHz (45.0 + 24.01)), 0.0,
                 1.5);
}

TEST (VirtualAnalogEngine, edgesAreBandLimited)
{
    // Naive edges leave aliases about 17 dB below the signal at note 72; the band-limited step
    // and slope corrections push them some 15 dB further down.
    struct Case
    {
        float timbre, morph;
        const char* what;
    };
    for (const auto& c : { Case { 0.0f, 0.5f, "saw" }, Case { 0.0f, 0.7f, "notched saw" }, Case { 0.3f, 1.0f, "pulse" },
                           Case { 0.8f, 1.0f, "synced pulse" }, Case { 0.0f, 0.2f, "triangle" } })
    {
        EngineHarness harness (0, rate);
        const auto x = harness.renderSettled (EngineHarness::parameters (72.0f, 0.5f, c.timbre, c.morph), 32768);
        const double f0 = static_cast<double> (plaits::noteToFrequency (72.0f, rate) * rate);
        EXPECT_LT (audio::inharmonicPowerDb (audio::spectrum (x, analysisRate, 15), f0), -28.0) << c.what;
    }
}

namespace
{
struct BrightnessCase
{
    int engine;
    float note, harmonics, morph;
};
class EngineBrightness : public ::testing::TestWithParam<BrightnessCase>
{
};
} // namespace

TEST_P (EngineBrightness, centroidRisesWithTimbre)
{
    const auto c = GetParam();
    double previous = 0.0;
    for (float timbre : { 0.1f, 0.5f, 0.9f })
    {
        EngineHarness harness (c.engine, rate);
        // The additive engine's amplitudes settle over about a thousand calls.
        const std::size_t settle = c.engine == 4 ? 2 * second : 4800;
        const auto x =
            harness.renderSettled (EngineHarness::parameters (c.note, c.harmonics, timbre, c.morph), 16384, settle);
        const double centroid = audio::spectrum (x, analysisRate, 14).centroidHz();
        EXPECT_GT (centroid, previous * 1.1)
            << engineNames[static_cast<std::size_t> (c.engine)] << " timbre " << timbre;
        previous = centroid;
    }
}

INSTANTIATE_TEST_SUITE_P (Engines, EngineBrightness,
                          ::testing::Values (BrightnessCase { 1, 48.0f, 0.5f, 0.3f },
                                             BrightnessCase { 2, 48.0f, 0.5f, 0.5f },
                                             BrightnessCase { 3, 40.0f, 0.5f, 0.5f },
                                             BrightnessCase { 4, 40.0f, 0.2f, 0.4f },
                                             BrightnessCase { 5, 48.0f, 0.3f, 0.5f }));

TEST (AdditiveEngine, noPartialAtOrAboveHalfTheSampleRate)
{
    // Note 100 (about 2637 Hz): harmonics 10 and up would fold over; a high timbre puts the bump
    // on them. Only whole multiples of the fundamental may appear, and at timbre 1 (bump entirely
    // above half the sample rate) nothing at all.
    for (float timbre : { 0.3f, 0.6f })
    {
        EngineHarness harness (4, rate);
        const auto x =
            harness.renderSettled (EngineHarness::parameters (100.0f, 0.0f, timbre, 0.6f), 32768, 2 * second);
        const double f0 = static_cast<double> (plaits::noteToFrequency (100.0f, rate) * rate);
        EXPECT_LT (audio::inharmonicPowerDb (audio::spectrum (x, analysisRate, 15), f0), -80.0) << "timbre " << timbre;
    }
    EngineHarness harness (4, rate);
    const auto silent = harness.renderSettled (EngineHarness::parameters (100.0f, 0.0f, 1.0f, 0.6f), 4096, 2 * second);
    EXPECT_LT (audio::peak (silent), 1.0e-3);
}

TEST (AdditiveEngine, levelsApproachTheirTargetSlowly)
{
    plaits::AdditiveEngine engine (rate);
    std::array<float, 16> out {}, aux {};
    bool enveloped = false;
    auto p = EngineHarness::parameters (48.0f, 0.0f, 0.0f, 0.5f);
    for (int i = 0; i < 3000; ++i)
        engine.Render (p, out.data(), aux.data(), 16, &enveloped);
    const auto before = engine.levels();
    p.timbre = 1.0f;
    engine.Render (p, out.data(), aux.data(), 16, &enveloped);
    const auto after = engine.levels();
    // One call moves the normalised levels only a little towards the new bump.
    float change = 0.0f;
    for (std::size_t i = 0; i < before.size(); ++i)
        change += std::abs (after[i] - before[i]);
    EXPECT_LT (change, 0.05f);
    for (int i = 0; i < 3000; ++i)
        engine.Render (p, out.data(), aux.data(), 16, &enveloped);
    EXPECT_GT (engine.levels()[23], engine.levels()[0]);
}

TEST (GrainEngine, harmonicsOneMovesTheSecondFormantTwoOctavesUp)
{
    // Formant 1 at note 24 + 84 x 0.5 = 66 (370 Hz); with harmonics 1 formant 2 sits at note 90.
    auto formantPower = [] (float harmonics)
    {
        EngineHarness harness (3, rate);
        const auto x = harness.renderSettled (EngineHarness::parameters (36.0f, harmonics, 0.5f, 0.5f), 32768);
        const auto s = audio::spectrum (x, analysisRate, 15);
        return s.power (noteHz (89.0), noteHz (91.0)) / s.totalPower();
    };
    EXPECT_GT (formantPower (1.0f), 10.0 * formantPower (0.5f));
}

TEST (ModalEngine, lowestModeSitsOnTheNoteWithoutStiffness)
{
    EngineHarness harness (5, rate);
    // Harmonics 0.28 reads a stiffness of 0 (entries 16 ... 19): modes at whole multiples.
    const auto p = EngineHarness::parameters (57.0f, 0.28f, 0.8f, 0.7f);
    const auto x = harness.renderSettled (p, 32768, second);
    const auto s = audio::spectrum (x, analysisRate, 15);
    const double f0 = noteHz (57.0);
    EXPECT_NEAR (audio::centsBetween (s.peakHz (0.7 * f0, 1.3 * f0), f0), 0.0, 10.0);
    EXPECT_NEAR (audio::centsBetween (s.peakHz (1.7 * f0, 2.3 * f0), 2.0 * f0), 0.0, 10.0);
}

TEST (ModalEngine, dampingControlsTheRingTime)
{
    auto ringTime = [] (float morph)
    {
        EngineHarness harness (5, rate);
        auto p = EngineHarness::parameters (57.0f, 0.28f, 0.5f, morph);
        p.trigger = plaits::TRIGGER_RISING_EDGE;
        auto x = harness.render (p, 16);
        p.trigger = plaits::TRIGGER_LOW;
        const auto tail = harness.render (p, second);
        x.insert (x.end(), tail.begin(), tail.end());
        return audio::decayTime (x, analysisRate, 30.0);
    };
    const double short_ = ringTime (0.1f);
    const double long_ = ringTime (0.5f);
    EXPECT_GT (short_, 0.0);
    EXPECT_TRUE (long_ < 0.0 || long_ > 2.0 * short_) << short_ << " " << long_;
}

TEST (ModalEngine, sparseExcitationAtTimbreZeroDenseAtOne)
{
    auto activeShare = [] (float timbre)
    {
        plaits::ModalEngine engine (rate);
        std::array<float, 16> out {}, aux {};
        bool enveloped = false;
        std::size_t impulses = 0;
        for (int i = 0; i < 3000; ++i)
        {
            engine.Render (EngineHarness::parameters (60.0f, 0.3f, timbre, 0.5f), out.data(), aux.data(), 16,
                           &enveloped);
            for (float v : aux)
                impulses += std::abs (v) > 1.0e-3f ? 1 : 0;
        }
        return static_cast<double> (impulses) / (3000.0 * 16.0);
    };
    // The filtered dust rings for a while after each grain, so compare rather than count.
    EXPECT_LT (activeShare (0.0f), 0.2);
    EXPECT_GT (activeShare (1.0f), 0.9);
}

namespace
{
class EveryEngine : public ::testing::TestWithParam<int>
{
};

// Largest output an engine may give. The modal resonators are driven by sustained noise, and a
// band-pass of quality q passes noise with a power that grows with q: with dense excitation
// (timbre near 1) and little damping (morph near 1) they ring far louder than the oscillators,
// and a resonance built up at one setting keeps ringing for seconds after the controls move.
float outputBound (int engine) { return engine == 5 ? 250.0f : 4.0f; }
} // namespace

TEST_P (EveryEngine, finiteAndBoundedForRandomControlsNotesAndBlockSizes)
{
    EngineHarness harness (GetParam(), rate);
    std::mt19937 random (1234u + static_cast<unsigned> (GetParam()));
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    std::uniform_real_distribution<float> note (-119.0f, 127.0f);
    const std::array<std::size_t, 8> blockSizes { 1, 2, 7, 16, 64, 333, 1024, 2048 };
    for (int round = 0; round < 40; ++round)
    {
        const auto p = EngineHarness::parameters (round % 8 == 0 ? (round % 16 == 0 ? -119.0f : 127.0f) : note (random),
                                                  unit (random), unit (random), unit (random));
        const auto x = harness.render (p, 2048, blockSizes[static_cast<std::size_t> (round) % blockSizes.size()]);
        const auto scan = audio::scanNumbers (x);
        ASSERT_TRUE (scan.clean()) << "round " << round << " nan " << scan.nans << " inf " << scan.infinities
                                   << " subnormal " << scan.subnormals;
        ASSERT_LT (audio::peak (x), outputBound (GetParam())) << "round " << round << " note " << p.note;
    }
}

TEST_P (EveryEngine, reRendersAreBitIdentical)
{
    auto renderPhrase = [] (int engine)
    {
        EngineHarness harness (engine, rate);
        Signal result;
        for (int step = 0; step < 6; ++step)
        {
            const float t = static_cast<float> (step) / 5.0f;
            const auto x = harness.render (
                EngineHarness::parameters (40.0f + 7.0f * static_cast<float> (step), t, 1.0f - t, 0.3f + 0.1f * t),
                4000, step % 2 == 0 ? 16 : 5);
            result.insert (result.end(), x.begin(), x.end());
        }
        return result;
    };
    const auto a = renderPhrase (GetParam());
    const auto b = renderPhrase (GetParam());
    ASSERT_EQ (a.size(), b.size());
    EXPECT_EQ (std::memcmp (a.data(), b.data(), a.size() * sizeof (float)), 0);
    EXPECT_GT (audio::rms (a), 1.0e-3);
}

TEST_P (EveryEngine, limitFrequenciesKeepWorking)
{
    EngineHarness harness (GetParam(), rate);
    const auto x = harness.render (EngineHarness::parameters (127.0f, 0.9f, 0.9f, 0.9f), 8192);
    EXPECT_TRUE (audio::scanNumbers (x).clean());
    EXPECT_LT (audio::peak (x), outputBound (GetParam()));
}

INSTANTIATE_TEST_SUITE_P (Engines, EveryEngine, ::testing::Range (0, 6),
                          [] (const auto& testInfo)
                          { return std::string (engineNames[static_cast<std::size_t> (testInfo.param)]); });
