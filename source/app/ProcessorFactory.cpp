#include "app/ProcessorFactory.h"

#if ! TESSEL_SHELL_HAS_PROCESSOR
namespace
{
// Stands in for the central processor on builds that do not have it yet: stereo in and out, MIDI in
// and out, a state tree saved and restored in its binary form, and an empty editor of the main
// view's size.
class StandInProcessor final : public juce::AudioProcessor
{
public:
    StandInProcessor()
        : AudioProcessor (BusesProperties()
                              .withInput ("Input", juce::AudioChannelSet::stereo())
                              .withOutput ("Output", juce::AudioChannelSet::stereo()))
    {
    }

    const juce::String getName() const override { return "Tessel"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override { buffer.clear(); }
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return true; }
    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override
    {
        struct Editor final : juce::AudioProcessorEditor
        {
            explicit Editor (juce::AudioProcessor& p) : AudioProcessorEditor (p) { setSize (830, 670); }
            void paint (juce::Graphics& g) override
            {
                g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
            }
        };
        return new Editor (*this);
    }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override
    {
        juce::MemoryOutputStream stream (destData, false);
        state.writeToStream (stream);
    }

    void setStateInformation (const void* data, int size) override
    {
        auto restored = juce::ValueTree::readFromData (data, static_cast<size_t> (size));

        if (restored.isValid())
            state.copyPropertiesAndChildrenFrom (restored, nullptr);
    }

    juce::ValueTree state { "TESSEL" };
};
} // namespace
#endif

std::unique_ptr<juce::AudioProcessor> createTesselProcessor()
{
#if TESSEL_SHELL_HAS_PROCESSOR
    return std::make_unique<TesselAudioProcessor>();
#else
    return std::make_unique<StandInProcessor>();
#endif
}
