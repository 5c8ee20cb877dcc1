// How parameter writes, preparation and state restores reach the sound of the built-in instruments,
// and how the blocks a host hands over are rendered.

#include "InstrumentTestSupport.h"

#include "instruments/TambrelProcessor.h"
#include "instruments/VeloraProcessor.h"

#include <atomic>
#include <thread>

using tessel::test::OfflineInstrument;

namespace
{
/** An instrument that counts how often its parameter hook runs, per parameter id. */
template <class Instrument>
struct Counting : Instrument
{
    Counting()
        : Instrument (Instrument::getPluginDescription())
    {
    }

    void parameterChanged (const juce::String& id, float value) override
    {
        ++reactions[id];
        Instrument::parameterChanged (id, value);
    }

    std::map<juce::String, int> reactions;
};

template <class Instrument>
void expectOneReactionPerWrite()
{
    Counting<Instrument> instrument;

    for (auto* parameter : instrument.getParameters())
    {
        const auto id = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter)->paramID;
        SCOPED_TRACE (id);
        const auto value = parameter->getDefaultValue() < 0.5f ? 1.0f : 0.0f;

        parameter->setValueNotifyingHost (value);
        EXPECT_EQ (instrument.reactions[id], 1) << "the first write";
        parameter->setValueNotifyingHost (value);
        EXPECT_EQ (instrument.reactions[id], 2) << "a write of the same value";
        parameter->setValueNotifyingHost (1.0f - value);
        EXPECT_EQ (instrument.reactions[id], 3);
    }
}

const Plateau& reverbOf (juce::AudioProcessor& instrument)
{
    if (auto* velora = dynamic_cast<VeloraProcessor*> (&instrument))
        return velora->getOutputStage().getReverb();
    return dynamic_cast<TambrelProcessor&> (instrument).getOutputStage().getReverb();
}

std::unique_ptr<juce::AudioPluginInstance> makeUnprepared (const juce::String& name)
{
    InternalPluginFormat format;
    juce::String error;
    return format.createInstanceFromDescription (
        InternalPlugin::getPluginDescription (name, true, true, juce::AudioChannelSet::stereo()), 48000.0, 512, error);
}

void setPlain (juce::AudioProcessor& instrument, const juce::String& name, float plain)
{
    for (auto* p : instrument.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p); ranged != nullptr && p->getName (256) == name)
            ranged->setValueNotifyingHost (ranged->convertTo0to1 (plain));
}

/** Renders `total` samples in blocks of `blockSize` (the instrument prepared for `preparedSize`);
    `atSample` writes parameters or MIDI before the block that starts at that sample. Returns both
    channels, one after the other. */
std::vector<float> renderInBlocks (juce::AudioProcessor& instrument, int preparedSize, int blockSize, int total,
                                   const std::function<void (int, juce::MidiBuffer&)>& atSample)
{
    instrument.prepareToPlay (48000.0, preparedSize);
    std::vector<float> left, right;
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;

    for (int start = 0; start < total; start += blockSize)
    {
        midi.clear();
        atSample (start, midi);
        instrument.processBlock (buffer, midi);
        EXPECT_TRUE (midi.isEmpty());
        left.insert (left.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
        right.insert (right.end(), buffer.getReadPointer (1), buffer.getReadPointer (1) + blockSize);
    }

    left.insert (left.end(), right.begin(), right.end());
    return left;
}

float largestDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    EXPECT_EQ (a.size(), b.size());
    float largest = 0.0f;
    for (size_t i = 0; i < std::min (a.size(), b.size()); ++i)
        largest = std::max (largest, std::abs (a[i] - b[i]));
    return largest;
}
} // namespace

TEST (ParameterHandOver, EveryWriteReachesTheParameterHookExactlyOnce)
{
    {
        SCOPED_TRACE ("Velora");
        expectOneReactionPerWrite<VeloraProcessor>();
    }
    {
        SCOPED_TRACE ("Tambrel");
        expectOneReactionPerWrite<TambrelProcessor>();
    }
}

TEST (ParameterHandOver, TheFirstPadTapStartsOneSound)
{
    OfflineInstrument tambrel ("Tambrel");
    tambrel.set ("Drum #1", 1.0f);
    tambrel.render (0.01);

    const auto& sampler = dynamic_cast<TambrelProcessor&> (*tambrel.instance).getSampler();
    int sounding = 0;
    for (int i = 0; i < sampler.getNumVoices(); ++i)
        sounding += sampler.getVoice (i)->isVoiceActive() ? 1 : 0;
    EXPECT_EQ (sounding, 1);
}

TEST (ParameterHandOver, TheReverbHasEveryParameterAfterPreparationAndAfterARestore)
{
    // The reverb's settings against the instrument's parameters, read as the host reads them.
    const auto expectReverbFollowsParameters = [] (juce::AudioProcessor& instrument)
    {
        const auto plain = [&] (const juce::String& name)
        {
            for (auto* p : instrument.getParameters())
                if (p->getName (256) == name)
                    return dynamic_cast<juce::RangedAudioParameter*> (p)->convertFrom0to1 (p->getValue());
            return -1.0f;
        };

        const auto targets = reverbOf (instrument).getTargets();
        EXPECT_EQ (targets.size, plain ("Reverb - Size"));
        EXPECT_EQ (targets.diffusion, plain ("Reveb - Diffusion"));
        EXPECT_EQ (targets.decay, plain ("Reverb - Decay"));
        EXPECT_EQ (targets.modSpeed, plain ("Reverb - Mod Speed"));
        EXPECT_EQ (targets.modDepth, 16.0f * plain ("Reverb - Mod Depth"));
        EXPECT_EQ (targets.freeze, plain ("Reverb - Freeze") == 1.0f);
    };

    for (const auto* name : { "Velora", "Tambrel" })
    {
        SCOPED_TRACE (name);

        // Prepared with the parameters as they were made, none of them written since.
        OfflineInstrument prepared (name);
        expectReverbFollowsParameters (*prepared.instance);

        // A state restored into an instrument that has not been prepared yet: stored values equal
        // to the current ones (the modulation speed among them) reach the reverb as well.
        auto source = makeUnprepared (name);
        setPlain (*source, "Reverb - Size", 1.0f);
        setPlain (*source, "Reverb - Mod Depth", 0.5f);
        setPlain (*source, "Reverb - Freeze", 1.0f);
        juce::MemoryBlock saved;
        source->getStateInformation (saved);

        auto restored = makeUnprepared (name);
        restored->setStateInformation (saved.getData(), (int) saved.getSize());
        expectReverbFollowsParameters (*restored);
        EXPECT_TRUE (reverbOf (*restored).getTargets().freeze);
    }
}

TEST (ParameterHandOver, ModulationDepthIsHeardAtTheDefaultSpeed)
{
    const auto hit = [] (float depth)
    {
        OfflineInstrument tambrel ("Tambrel");
        tambrel.set ("Reverb - Send", 1.0f);
        tambrel.set ("Reverb - Decay", 0.9f);
        tambrel.set ("Reverb - Mod Depth", depth);
        tambrel.render (0.1); // the reverb glides to its settings
        tambrel.set ("Drum #1", 1.0f);
        return tambrel.render (1.0);
    };

    EXPECT_GT (largestDifference (hit (0.0f), hit (1.0f)), 1.0e-3f);
}

TEST (ParameterHandOver, TambrelSoundsTheSameWhateverTheBlockSize)
{
    // The reverb is heard once, after the filters, as in the synthesizer; nothing of one block's
    // output comes back into the next, so the host's block size does not colour the sound.
    const auto hit = [] (int blockSize)
    {
        auto tambrel = makeUnprepared ("Tambrel");
        setPlain (*tambrel, "Reverb - Send", 1.0f);
        setPlain (*tambrel, "Reverb - Decay", 0.9f);
        setPlain (*tambrel, "Filter - Drive", 0.8f);
        return renderInBlocks (*tambrel, blockSize, blockSize, 7 * 8192,
                               [&] (int start, juce::MidiBuffer&)
                               {
                                   if (start == 8192)
                                       setPlain (*tambrel, "Drum #1", 1.0f);
                               });
    };

    const auto reference = hit (512);
    EXPECT_GT (OfflineInstrument::rms (reference, 8192 + 4800, 48000), 0.005f) << "the reverb tail";

    for (const auto blockSize : { 64, 2048 })
    {
        SCOPED_TRACE (blockSize);
        EXPECT_LT (largestDifference (hit (blockSize), reference), 1.0e-4f);
    }
}

TEST (ParameterHandOver, ABlockLongerThanPreparedSoundsLikeThePreparedBlocks)
{
    // A host that hands over four prepared blocks at once, with the arpeggiator stepping every
    // 1200 samples and a chord that starts late in the long block.
    const auto play = [] (int blockSize)
    {
        auto velora = makeUnprepared ("Velora");
        setPlain (*velora, "Arp - Rate", 1.0f);
        setPlain (*velora, "Arp - On/Off", 1.0f);
        setPlain (*velora, "Reverb - Send", 0.5f);
        return renderInBlocks (*velora, 512, blockSize, 4 * 8192,
                               [&] (int start, juce::MidiBuffer& midi)
                               {
                                   const auto at = 1500 - start;
                                   if (juce::isPositiveAndBelow (at, blockSize))
                                       for (const auto note : { 60, 64, 67 })
                                           midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), at);
                               });
    };

    const auto prepared = play (512);
    EXPECT_GT (OfflineInstrument::rms (prepared), 0.005f);
    EXPECT_LT (largestDifference (play (2048), prepared), 1.0e-6f);
}

TEST (ParameterHandOver, ParametersAreWrittenWhileTheAudioThreadRenders)
{
    // The message thread writes every parameter, round after round, while the audio thread renders
    // with a note held: the writes reach the sound without tearing it.
    for (const auto* name : { "Velora", "Tambrel" })
    {
        SCOPED_TRACE (name);
        OfflineInstrument instrument (name);
        ASSERT_NE (instrument.instance, nullptr);
        std::atomic<bool> writing { true };
        std::thread audio (
            [&]
            {
                instrument.render (0.01, { { 0, OfflineInstrument::note (60) } });
                while (writing)
                    instrument.render (0.01);
            });

        const auto parameters = instrument.instance->getParameters();
        for (int round = 0; round < 20; ++round)
            for (auto* parameter : parameters)
                parameter->setValueNotifyingHost ((float) ((round + parameter->getParameterIndex()) % 5) / 4.0f);
        writing = false;
        audio.join();
        EXPECT_TRUE (instrument.allFinite);

        // Back at its defaults, it plays as before.
        for (auto* parameter : parameters)
            parameter->setValueNotifyingHost (parameter->getDefaultValue());
        instrument.peak = 0.0f;
        if (juce::String (name) == "Tambrel")
            instrument.set ("Drum #1", 1.0f);
        instrument.render (0.1, { { 0, OfflineInstrument::note (60) } });
        EXPECT_TRUE (instrument.allFinite);
        EXPECT_GT (instrument.peak, 0.01f);
    }
}
