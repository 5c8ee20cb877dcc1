// A small polyphonic sine instrument used only by the hosting tests: two parameters ("Gain" and
// "Tone") and a state that carries both, so that the tests can see a state travel through the host,
// and a MIDI-learned controller (7 moves "Gain") that moves a parameter from the audio thread.

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>

namespace
{
class SineSound : public juce::SynthesiserSound
{
public:
    bool appliesToNote (int) override { return true; }
    bool appliesToChannel (int) override { return true; }
};

class SineVoice : public juce::SynthesiserVoice
{
public:
    explicit SineVoice (std::atomic<float>& gainToUse, std::atomic<float>& toneToUse)
        : gain (gainToUse)
        , tone (toneToUse)
    {
    }

    bool canPlaySound (juce::SynthesiserSound* sound) override { return dynamic_cast<SineSound*> (sound) != nullptr; }

    void startNote (int note, float velocity, juce::SynthesiserSound*, int) override
    {
        const auto frequency = juce::MidiMessage::getMidiNoteInHertz (note) * (1.0 + tone.load());
        phaseStep = juce::MathConstants<double>::twoPi * frequency / getSampleRate();
        level = velocity;
        phase = 0.0;
    }

    void stopNote (float, bool) override
    {
        level = 0.0f;
        clearCurrentNote();
    }

    void pitchWheelMoved (int) override {}
    void controllerMoved (int, int) override {}

    void renderNextBlock (juce::AudioBuffer<float>& buffer, int start, int count) override
    {
        if (level == 0.0f)
            return;

        const auto amplitude = level * gain.load() * 0.25f;

        for (int i = start; i < start + count; ++i)
        {
            const auto sample = amplitude * (float) std::sin (phase);
            phase += phaseStep;

            for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
                buffer.addSample (channel, i, sample);
        }
    }

private:
    std::atomic<float>& gain;
    std::atomic<float>& tone;
    double phase = 0.0, phaseStep = 0.0;
    float level = 0.0f;
};

class TestInstrument : public juce::AudioProcessor
{
public:
    TestInstrument()
        : AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true))
        , parameters (
              *this, nullptr, "TEST_INSTRUMENT",
              { std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "gain", 1 }, "Gain", 0.0f, 1.0f, 0.5f),
                std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "tone", 1 }, "Tone", 0.0f, 1.0f,
                                                             0.0f) })
    {
        gainParameter = parameters.getParameter ("gain");

        for (int i = 0; i < 8; ++i)
            synth.addVoice (
                new SineVoice (*parameters.getRawParameterValue ("gain"), *parameters.getRawParameterValue ("tone")));
        synth.addSound (new SineSound());
    }

    const juce::String getName() const override { return "Tessel Test Instrument"; }

    void prepareToPlay (double sampleRate, int) override { synth.setCurrentPlaybackSampleRate (sampleRate); }
    void releaseResources() override {}

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override
    {
        const auto& out = layouts.getMainOutputChannelSet();
        return out == juce::AudioChannelSet::stereo() || out == juce::AudioChannelSet::mono();
    }

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        // Its MIDI learn, as instruments have it: controller 7 moves "Gain", from this (the audio)
        // thread, telling the host as a move in its editor does.
        for (const auto metadata : midi)
        {
            const auto message = metadata.getMessage();

            if (message.isControllerOfType (7))
                gainParameter->setValueNotifyingHost ((float) message.getControllerValue() / 127.0f);
        }

        buffer.clear();
        synth.renderNextBlock (buffer, midi, 0, buffer.getNumSamples());
    }

    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }

    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override { return new juce::GenericAudioProcessorEditor (*this); }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& block) override
    {
        if (auto xml = parameters.copyState().createXml())
            copyXmlToBinary (*xml, block);
    }

    void setStateInformation (const void* data, int size) override
    {
        if (auto xml = getXmlFromBinary (data, size))
        {
            auto tree = juce::ValueTree::fromXml (*xml);

            if (tree.hasType (parameters.state.getType()))
                parameters.replaceState (tree);
        }
    }

private:
    juce::AudioProcessorValueTreeState parameters;
    juce::RangedAudioParameter* gainParameter = nullptr;
    juce::Synthesiser synth;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TestInstrument)
};
} // namespace

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new TestInstrument(); }
