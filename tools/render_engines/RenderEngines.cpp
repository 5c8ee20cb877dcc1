// Renders each macro-oscillator engine playing a short phrase to a WAV file, and the same kind of
// phrase through the plate reverb, so that a person can listen to them.
//
//   render_engines [output folder]     (default: the current folder)

#include "dsp/Plateau.h"
#include "macro_oscillator/PlaitsSynthesizer.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <array>
#include <iostream>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;
constexpr std::array<const char*, 6> engineFiles {
    "engine-0-virtual-analog.wav", "engine-1-waveshaping.wav", "engine-2-fm.wav",
    "engine-3-grain.wav",          "engine-4-additive.wav",    "engine-5-modal.wav"
};

// A phrase: a rising arpeggio, then a held chord while timbre and morph sweep.
struct Step
{
    double time;
    int note;
    bool on;
};
const std::array<Step, 16> phrase { {
    { 0.0, 48, true },
    { 0.4, 48, false },
    { 0.4, 55, true },
    { 0.8, 55, false },
    { 0.8, 60, true },
    { 1.2, 60, false },
    { 1.2, 64, true },
    { 1.6, 64, false },
    { 1.6, 67, true },
    { 2.0, 67, false },
    { 2.2, 48, true },
    { 2.2, 55, true },
    { 2.2, 64, true },
    { 4.4, 48, false },
    { 4.4, 55, false },
    { 4.4, 64, false },
} };
constexpr double phraseSeconds = 5.5;

juce::AudioBuffer<float> renderPhrase (int engine)
{
    PlaitsSynthesizer synth;
    synth.setUpVoices();
    synth.setCurrentPlaybackSampleRate (sampleRate);
    synth.forEachPlaitsVoice (
        [engine] (PlaitsVoice& voice)
        {
            voice.setEngine (engine);
            voice.setAttack (0.01f);
            voice.setDecay (0.3f);
            voice.setSustain (0.7f);
            voice.setRelease (0.5f);
        });

    const auto total = static_cast<int> (phraseSeconds * sampleRate);
    juce::AudioBuffer<float> output (2, total);
    output.clear();
    juce::AudioBuffer<float> block (2, blockSize);
    for (int start = 0; start < total; start += blockSize)
    {
        const int n = std::min (blockSize, total - start);
        juce::MidiBuffer midi;
        for (const auto& step : phrase)
        {
            const auto at = static_cast<int> (step.time * sampleRate) - start;
            if (at >= 0 && at < n)
                midi.addEvent (step.on ? juce::MidiMessage::noteOn (1, step.note, 0.8f)
                                       : juce::MidiMessage::noteOff (1, step.note),
                               at);
        }

        // Timbre and morph sweep once over the held chord.
        const double seconds = start / sampleRate;
        const auto sweep = static_cast<float> (juce::jlimit (0.0, 1.0, (seconds - 2.2) / 2.2));
        synth.forEachPlaitsVoice (
            [sweep] (PlaitsVoice& voice)
            {
                voice.setTimbre (0.2f + 0.6f * sweep);
                voice.setMorph (0.7f - 0.4f * sweep);
            });

        block.clear();
        synth.renderNextBlock (block, midi, 0, n);
        for (int channel = 0; channel < 2; ++channel)
            output.copyFrom (channel, start, block, channel, 0, n);
    }
    return output;
}

// The phrase dry plus the reverb's wet signal, with a long decay and some modulation.
juce::AudioBuffer<float> withReverb (const juce::AudioBuffer<float>& dry)
{
    Plateau plateau;
    plateau.setSize (2.0f);
    plateau.setDecay (0.7f);
    plateau.setModSpeed (1.0f);
    plateau.setModDepth (8.0f);
    plateau.prepare (sampleRate);

    const int tail = static_cast<int> (4.0 * sampleRate);
    juce::AudioBuffer<float> output (2, dry.getNumSamples() + tail);
    output.clear();
    for (int channel = 0; channel < 2; ++channel)
        output.copyFrom (channel, 0, dry, channel, 0, dry.getNumSamples());

    juce::AudioBuffer<float> send (2, blockSize);
    for (int start = 0; start < output.getNumSamples(); start += blockSize)
    {
        const int n = std::min (blockSize, output.getNumSamples() - start);
        for (int channel = 0; channel < 2; ++channel)
            send.copyFrom (channel, 0, output, channel, start, n);
        juce::dsp::AudioBlock<float> block (send.getArrayOfWritePointers(), 2, static_cast<size_t> (n));
        plateau.process (juce::dsp::ProcessContextReplacing<float> (block));
        for (int channel = 0; channel < 2; ++channel)
            output.addFrom (channel, start, send, channel, 0, n, 2.0f);
    }
    return output;
}

// Files that would clip (the modal resonators can ring loudly) are scaled to a peak of -1 dBFS.
bool writeWav (const juce::File& file, juce::AudioBuffer<float> audio)
{
    const float peak = audio.getMagnitude (0, audio.getNumSamples());
    if (peak > 0.891f)
    {
        audio.applyGain (0.891f / peak);
        std::cout << file.getFileName() << ": scaled by " << juce::Decibels::gainToDecibels (0.891f / peak)
                  << " dB to avoid clipping\n";
    }
    file.deleteFile();
    auto stream = std::unique_ptr<juce::OutputStream> (file.createOutputStream());
    if (stream == nullptr)
        return false;
    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream.get(), sampleRate, 2, 24, {}, 0));
    if (writer == nullptr)
        return false;
    stream.release(); // now owned by the writer
    return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}
} // namespace

int main (int argc, char** argv)
{
    const auto folder = argc > 1 ? juce::File::getCurrentWorkingDirectory().getChildFile (argv[1])
                                 : juce::File::getCurrentWorkingDirectory();
    if (! folder.createDirectory())
    {
        std::cerr << "cannot create " << folder.getFullPathName() << "\n";
        return 1;
    }

    for (int engine = 0; engine < 6; ++engine)
    {
        const auto file = folder.getChildFile (engineFiles[static_cast<std::size_t> (engine)]);
        const auto audio = renderPhrase (engine);
        if (! writeWav (file, audio))
        {
            std::cerr << "cannot write " << file.getFullPathName() << "\n";
            return 1;
        }
        std::cout << file.getFullPathName() << "  peak " << audio.getMagnitude (0, audio.getNumSamples()) << "\n";
    }

    const auto reverbFile = folder.getChildFile ("plate-reverb.wav");
    const auto reverb = withReverb (renderPhrase (0));
    if (! writeWav (reverbFile, reverb))
    {
        std::cerr << "cannot write " << reverbFile.getFullPathName() << "\n";
        return 1;
    }
    std::cout << reverbFile.getFullPathName() << "  peak " << reverb.getMagnitude (0, reverb.getNumSamples()) << "\n";
    return 0;
}
