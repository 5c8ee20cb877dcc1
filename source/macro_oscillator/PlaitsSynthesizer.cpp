#include "macro_oscillator/PlaitsSynthesizer.h"

void PlaitsSynthesizer::setUpVoices()
{
    for (int i = 0; i < numVoices; ++i)
        addVoice (new PlaitsVoice());
    setVoiceStealingEnabled (true);
    enableLegacyMode (2, juce::Range<int> (1, 17));
}

void PlaitsSynthesizer::renderNextSubBlock (juce::AudioBuffer<float>& outputAudio, int startSample, int numSamples)
{
    // Decaying resonators and envelopes would otherwise reach subnormal numbers, which cost many
    // times the work of normal ones on the audio thread.
    juce::ScopedNoDenormals noDenormals;
    juce::MPESynthesiser::renderNextSubBlock (outputAudio, startSample, numSamples);
}
