#include "AudioAnalysis.h"

#include "macro_oscillator/PlaitsSynthesizer.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace tessel::test;
using tessel::test::audio::Signal;

namespace
{
constexpr double rate = 48000.0;

double noteHz (double note) { return 440.0 * std::pow (2.0, (note - 69.0) / 12.0); }

// The synthesiser as the instrument sets it up, rendered block by block into a mono signal.
class SynthHarness
{
public:
    SynthHarness()
    {
        synth.setUpVoices();
        synth.setCurrentPlaybackSampleRate (rate);
    }

    void noteOn (int note) { pending.addEvent (juce::MidiMessage::noteOn (1, note, 0.8f), 0); }
    void noteOff (int note) { pending.addEvent (juce::MidiMessage::noteOff (1, note), 0); }

    Signal render (int numSamples, int blockSize = 256)
    {
        Signal result;
        juce::AudioBuffer<float> buffer (2, blockSize);
        for (int done = 0; done < numSamples; done += blockSize)
        {
            const int n = std::min (blockSize, numSamples - done);
            buffer.clear();
            synth.renderNextBlock (buffer, pending, 0, n);
            pending.clear();
            result.insert (result.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + n);
            left.insert (left.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + n);
            right.insert (right.end(), buffer.getReadPointer (1), buffer.getReadPointer (1) + n);
        }
        return result;
    }

    template <typename Change>
    void forEachVoice (Change&& change)
    {
        synth.forEachPlaitsVoice (change);
    }

    // The sine engine with an envelope, so that levels are easy to read.
    void useSineWithEnvelope (float attack, float decay, float sustain, float release)
    {
        forEachVoice (
            [&] (PlaitsVoice& v)
            {
                v.setEngine (2);
                v.setTimbre (0.0f);
                v.setAttack (attack);
                v.setDecay (decay);
                v.setSustain (sustain);
                v.setRelease (release);
            });
    }

    int activeVoices()
    {
        int count = 0;
        for (int i = 0; i < synth.getNumVoices(); ++i)
            count += synth.getVoice (i)->isActive() ? 1 : 0;
        return count;
    }

    PlaitsVoice* voicePlaying (int note)
    {
        for (int i = 0; i < synth.getNumVoices(); ++i)
        {
            auto* v = dynamic_cast<PlaitsVoice*> (synth.getVoice (i));
            if (v != nullptr && v->isActive() && v->getCurrentlyPlayingNote().initialNote == note)
                return v;
        }
        return nullptr;
    }

    PlaitsSynthesizer synth;
    juce::MidiBuffer pending;
    Signal left, right;
};

// Level in 1 ms windows, relative to the sine's full voice level (0.15): the crest of each window,
// which holds more than one period of the test note (93, 1760 Hz).
constexpr int testNote = 93;

std::vector<double> levels (const Signal& x)
{
    std::vector<double> result;
    for (std::size_t begin = 0; begin + 48 <= x.size(); begin += 48)
    {
        double crest = 0.0;
        for (auto i = begin; i < begin + 48; ++i)
            crest = std::max (crest, std::abs (static_cast<double> (x[i])));
        result.push_back (crest / 0.15);
    }
    return result;
}
} // namespace

TEST (PlaitsVoice, noteStartSetsThePatchNoteAndThePitchWheelLeavesIt)
{
    SynthHarness h;
    h.noteOn (60);
    h.render (256);
    auto* voice = h.voicePlaying (60);
    ASSERT_NE (voice, nullptr);
    EXPECT_FLOAT_EQ (voice->getPatch().note, 60.0f);
    h.pending.addEvent (juce::MidiMessage::pitchWheel (1, 16383), 0);
    h.render (256);
    EXPECT_FLOAT_EQ (voice->getPatch().note, 60.0f);
}

TEST (PlaitsVoice, pitchBendParameterBendsSoundingNotes)
{
    SynthHarness h;
    h.useSineWithEnvelope (0.01f, 0.1f, 1.0f, 0.1f);
    h.noteOn (60);
    h.render (4800);
    EXPECT_NEAR (audio::centsBetween (audio::estimateFrequency (h.render (16384), rate), noteHz (60.0)), 0.0, 1.0);
    h.forEachVoice ([] (PlaitsVoice& v) { v.setPitchBend (48.0f); });
    h.render (4800);
    // a(0.2) x 48 = 0.0315 x 48 = 1.512 semitones.
    EXPECT_NEAR (audio::centsBetween (audio::estimateFrequency (h.render (16384), rate), noteHz (61.512)), 0.0, 1.0);
}

TEST (PlaitsVoice, engineChoiceReachesEveryVoiceAtTheNextRender)
{
    SynthHarness h;
    h.forEachVoice ([] (PlaitsVoice& v) { v.setEngine (static_cast<int> (3.7f)); });
    h.noteOn (60);
    h.noteOn (64);
    h.render (64);
    EXPECT_EQ (h.voicePlaying (60)->getActiveEngine(), 3);
    EXPECT_EQ (h.voicePlaying (64)->getActiveEngine(), 3);
}

TEST (PlaitsVoice, envelopeFollowsAttackDecaySustainAndRelease)
{
    SynthHarness h;
    h.useSineWithEnvelope (0.1f, 0.1f, 0.5f, 0.2f);
    h.noteOn (testNote);
    const auto held = levels (h.render (24000));
    // Linear attack to full level at 0.1 s, decay to half level by 0.2 s.
    EXPECT_NEAR (held[50], 0.5, 0.03);
    const auto top = std::max_element (held.begin(), held.end());
    EXPECT_NEAR (std::distance (held.begin(), top), 100, 2);
    EXPECT_NEAR (*top, 1.0, 0.03);
    EXPECT_NEAR (held[150], 0.75, 0.03);
    EXPECT_NEAR (held[300], 0.5, 0.02);

    h.noteOff (testNote);
    const auto released = levels (h.render (14400));
    EXPECT_NEAR (released[100], 0.25, 0.03); // half-way through the 0.2 s release
    EXPECT_LT (released[205], 1.0e-4);
    EXPECT_EQ (h.activeVoices(), 0);
}

TEST (PlaitsVoice, releaseStartsFromTheLevelReachedWhateverTheSustain)
{
    struct Case
    {
        float attack, decay, sustain;
        int releaseAtMs;
    };
    // Released during the decay towards sustain 0, and during the attack.
    for (const auto& c :
         { Case { 0.01f, 0.3f, 0.0f, 110 }, Case { 0.5f, 0.1f, 0.0f, 100 }, Case { 0.5f, 0.1f, 1.0f, 200 } })
    {
        SynthHarness h;
        h.useSineWithEnvelope (c.attack, c.decay, c.sustain, 0.4f);
        h.noteOn (testNote);
        const auto held = levels (h.render (c.releaseAtMs * 48));
        const double atRelease = held.back();
        ASSERT_GT (atRelease, 0.1);
        h.noteOff (testNote);
        const auto released = levels (h.render (24000));
        EXPECT_NEAR (released[0], atRelease, 0.05) << "no jump at the release";
        EXPECT_NEAR (released[200], atRelease * 0.5, 0.05) << "linear fall over the release time";
        EXPECT_LT (released[405], 1.0e-4);
        for (std::size_t i = 1; i < 400; ++i)
            ASSERT_LT (std::abs (released[i] - released[i - 1]), 0.02) << "click at " << i << " ms";
    }
}

TEST (PlaitsVoice, parameterRampsMoveOverAFiftiethOfASecondAfterTheFirstNote)
{
    SynthHarness h;
    auto* first = dynamic_cast<PlaitsVoice*> (h.synth.getVoice (0));
    h.forEachVoice ([] (PlaitsVoice& v) { v.setTimbre (0.2f); });
    h.noteOn (60);
    h.render (16, 16);
    auto* voice = h.voicePlaying (60);
    ASSERT_EQ (voice, first);
    EXPECT_FLOAT_EQ (voice->getPatch().timbre, 0.2f); // no ramp before the first note

    h.forEachVoice ([] (PlaitsVoice& v) { v.setTimbre (0.8f); });
    h.render (75 * 16, 16);
    EXPECT_NEAR (voice->getPatch().timbre, 0.5f, 0.01f); // 150 chunks of 16 samples make 0.05 s
    h.render (75 * 16, 16);
    EXPECT_FLOAT_EQ (voice->getPatch().timbre, 0.8f);
}

TEST (PlaitsVoice, envelopeSettingChangesGlideOverAFiftiethOfASecondWhateverTheBlockSize)
{
    for (int blockSize : { 32, 512, 2048 })
    {
        SynthHarness h;
        h.useSineWithEnvelope (0.01f, 0.05f, 1.0f, 0.1f);
        h.noteOn (testNote);
        h.render (4800, blockSize);
        h.forEachVoice ([] (PlaitsVoice& v) { v.setSustain (0.5f); });
        const auto after = levels (h.render (6144, blockSize));
        // Sustain glides to 0.5 over 0.05 s (rounded up to whole blocks) and the envelope follows.
        const auto settled = static_cast<std::size_t> (std::ceil (2400.0 / blockSize) * blockSize / 48.0) + 1;
        EXPECT_NEAR (after[settled], 0.5, 0.03) << "block " << blockSize;
        EXPECT_GT (after[10], 0.6) << "block " << blockSize;
    }
}

TEST (PlaitsSynthesizer, ninthNoteStealsAVoice)
{
    SynthHarness h;
    h.useSineWithEnvelope (0.01f, 0.1f, 1.0f, 0.5f);
    for (int note = 60; note < 68; ++note)
    {
        h.noteOn (note);
        h.render (480);
    }
    EXPECT_EQ (h.activeVoices(), 8);
    h.noteOn (72);
    h.render (1, 1);
    // The stolen voice continues its envelope from where it was rather than from silence.
    auto* stolen = h.voicePlaying (72);
    ASSERT_NE (stolen, nullptr);
    EXPECT_GT (stolen->getEnvelope().getValue(), 0.9f);
    const auto x = h.render (4800);
    EXPECT_EQ (h.activeVoices(), 8);
    EXPECT_EQ (h.voicePlaying (72), stolen);
    int stillPlaying = 0;
    for (int note = 60; note < 68; ++note)
        stillPlaying += h.voicePlaying (note) != nullptr ? 1 : 0;
    EXPECT_EQ (stillPlaying, 7);
    EXPECT_TRUE (audio::scanNumbers (x).clean());
}

TEST (PlaitsSynthesizer, heldNotesAreReleasedOneByOneWhateverEndsThem)
{
    // Its note list keeps placeholder notes, which never sound and survive every way of ending
    // the real notes: a note-off, a channel's all-notes-off or reset-all-controllers, turning all
    // voices off, and a new sample rate.
    const struct
    {
        const char* name;
        std::function<void (SynthHarness&)> end;
    } cases[] {
        { "note-offs", [] (SynthHarness& h) { for (int note = 60; note < 63; ++note) h.noteOff (note); } },
        { "all notes off", [] (SynthHarness& h) { h.pending.addEvent (juce::MidiMessage::allNotesOff (1), 0); } },
        { "reset all controllers", [] (SynthHarness& h) { h.pending.addEvent (juce::MidiMessage::controllerEvent (1, 121, 0), 0); } },
        { "turning all voices off", [] (SynthHarness& h) { h.synth.turnOffAllVoices (false); } },
        { "a new sample rate", [] (SynthHarness& h) { h.synth.setCurrentPlaybackSampleRate (44100.0); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SynthHarness h;
        h.useSineWithEnvelope (0.001f, 0.1f, 1.0f, 0.001f);
        EXPECT_EQ (h.render (960), Signal (960, 0.0f)) << "the placeholders do not sound";

        for (int note = 60; note < 63; ++note)
            h.noteOn (note);
        h.render (480);
        EXPECT_EQ (h.activeVoices(), 3);
        EXPECT_EQ (h.synth.getNumHeldNotes(), 3);

        c.end (h);
        h.render (4800);
        EXPECT_EQ (h.activeVoices(), 0);
        EXPECT_EQ (h.synth.getNumHeldNotes(), 0);

        // Playing goes on as before.
        h.noteOn (72);
        h.render (480);
        EXPECT_NE (h.voicePlaying (72), nullptr);
        EXPECT_EQ (h.synth.getNumHeldNotes(), 1);
    }
}

TEST (PlaitsSynthesizer, everyEngineAndBlockSizeRendersCleanlyAndRepeatably)
{
    for (int engine = 0; engine < 6; ++engine)
    {
        Signal first;
        for (int run = 0; run < 2; ++run)
        {
            SynthHarness h;
            h.forEachVoice (
                [engine] (PlaitsVoice& v)
                {
                    v.setEngine (engine);
                    v.setRelease (0.05f);
                });
            Signal all;
            for (int blockSize : { 1, 32, 333, 2048 })
            {
                h.noteOn (-1 + blockSize % 100);
                h.noteOn (127);
                h.noteOn (0);
                auto x = h.render (2048, blockSize);
                h.noteOff (-1 + blockSize % 100);
                h.noteOff (127);
                h.noteOff (0);
                all.insert (all.end(), x.begin(), x.end());
            }
            const auto scan = audio::scanNumbers (all);
            EXPECT_TRUE (scan.clean()) << "engine " << engine;
            if (run == 0)
                first = all;
            else
                EXPECT_EQ (std::memcmp (first.data(), all.data(), all.size() * sizeof (float)), 0)
                    << "engine " << engine;
        }
        EXPECT_GT (audio::rms (first), 1.0e-4) << "engine " << engine;
    }
}

TEST (PlaitsSynthesizer, voicesAreMonoOnBothChannels)
{
    SynthHarness h;
    h.noteOn (57);
    h.render (4800);
    EXPECT_EQ (h.left, h.right);
    EXPECT_GT (audio::rms (h.left), 1.0e-3);
}

TEST (MacroOscillatorVoice, triggerTakesEffectThreeCallsLater)
{
    plaits::Voice voice;
    plaits::Patch patch;
    patch.engine = 5;
    patch.note = 60.0f;
    patch.morph = 0.5f;
    plaits::Modulations modulations;
    modulations.trigger_patched = true;
    modulations.trigger = 1.0f;
    std::vector<float> peaks;
    for (int call = 0; call < 6; ++call)
    {
        voice.Render (patch, modulations, 16);
        peaks.push_back (*std::max_element (voice.output(), voice.output() + 16));
    }
    EXPECT_EQ (peaks[0], 0.0f);
    EXPECT_EQ (peaks[2], 0.0f);
    EXPECT_GT (peaks[3], 0.0f);
}
