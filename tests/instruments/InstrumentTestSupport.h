#pragma once

#include "instruments/InternalPlugin.h"
#include "instruments/InternalPluginFormat.h"

#include <algorithm>
#include <map>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace tessel::test
{
/** A built-in instrument made through the format by its plug-in description's name, prepared for
    offline rendering, with helpers that render blocks and measure the sound. */
struct OfflineInstrument
{
    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 512;

    explicit OfflineInstrument (const juce::String& name)
    {
        InternalPluginFormat format;
        juce::String error;
        instance = format.createInstanceFromDescription (
            InternalPlugin::getPluginDescription (name, true, true, juce::AudioChannelSet::stereo()), sampleRate,
            blockSize, error);

        if (instance != nullptr)
            instance->prepareToPlay (sampleRate, blockSize);
    }

    juce::AudioProcessorParameter* parameter (const juce::String& name) const
    {
        for (auto* p : instance->getParameters())
            if (p->getName (256) == name)
                return p;
        return nullptr;
    }

    /** Writes a parameter as the host does, by its plain value. */
    void set (const juce::String& name, float plainValue) const
    {
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (parameter (name));
        ASSERT_NE (p, nullptr) << name;
        p->setValueNotifyingHost (p->convertTo0to1 (plainValue));
    }

    /** Renders blocks for the given time, MIDI given per block index; returns channel 0 of the audio. */
    std::vector<float> render (double seconds, const std::map<int, juce::MidiBuffer>& midiAtBlock = {})
    {
        std::vector<float> out;
        const auto blocks = (int) std::ceil (seconds * sampleRate / blockSize);
        juce::AudioBuffer<float> buffer (2, blockSize);

        for (int b = 0; b < blocks; ++b)
        {
            juce::MidiBuffer midi;
            if (const auto found = midiAtBlock.find (b); found != midiAtBlock.end())
                midi = found->second;

            instance->processBlock (buffer, midi);
            for (int i = 0; i < blockSize; ++i)
            {
                out.push_back (buffer.getSample (0, i));
                allFinite =
                    allFinite && std::isfinite (buffer.getSample (0, i)) && std::isfinite (buffer.getSample (1, i));
                peak = std::max ({ peak, std::abs (buffer.getSample (0, i)), std::abs (buffer.getSample (1, i)) });
            }
        }

        return out;
    }

    static juce::MidiBuffer note (int number, bool on = true, int offset = 0)
    {
        juce::MidiBuffer midi;
        midi.addEvent (on ? juce::MidiMessage::noteOn (1, number, (juce::uint8) 100)
                          : juce::MidiMessage::noteOff (1, number),
                       offset);
        return midi;
    }

    static float rms (const std::vector<float>& samples, size_t from = 0, size_t to = SIZE_MAX)
    {
        to = std::min (to, samples.size());
        if (to <= from)
            return 0.0f;
        double sum = 0.0;
        for (auto i = from; i < to; ++i)
            sum += (double) samples[i] * (double) samples[i];
        return (float) std::sqrt (sum / (double) (to - from));
    }

    /** The fundamental by autocorrelation: the shortest lag whose correlation comes near the best. */
    static double pitch (const std::vector<float>& samples, size_t from, size_t length)
    {
        const auto minLag = (size_t) (sampleRate / 2000.0), maxLag = (size_t) (sampleRate / 50.0);
        std::vector<double> correlation (maxLag + 1, 0.0);

        for (auto lag = minLag; lag <= maxLag; ++lag)
        {
            double sum = 0.0, energy = 0.0;
            for (size_t i = from; i < from + length; ++i)
            {
                sum += (double) samples[i] * (double) samples[i + lag];
                energy += (double) samples[i] * (double) samples[i];
            }
            correlation[lag] = energy > 0.0 ? sum / energy : 0.0;
        }

        const auto best = *std::max_element (correlation.begin(), correlation.end());
        for (auto lag = minLag + 1; lag < maxLag; ++lag)
            if (correlation[lag] > 0.9 * best && correlation[lag] >= correlation[lag - 1]
                && correlation[lag] >= correlation[lag + 1])
                return sampleRate / (double) lag;
        return 0.0;
    }

    /** Zero crossings per second: a rough measure of how bright a sound is. */
    static double crossingRate (const std::vector<float>& samples, size_t from, size_t to)
    {
        int crossings = 0;
        for (auto i = from + 1; i < std::min (to, samples.size()); ++i)
            crossings += (samples[i - 1] < 0.0f) != (samples[i] < 0.0f);
        return crossings * sampleRate / (double) (to - from);
    }

    std::unique_ptr<juce::AudioPluginInstance> instance;
    bool allFinite = true;
    float peak = 0.0f;
};
} // namespace tessel::test
