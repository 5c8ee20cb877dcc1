#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <functional>

/** An audio device type with one stereo in/out device, "Fake Device", that runs no thread: a test
    calls render() to drive one block through whatever callback the device manager gave it. Lets the
    holder's device paths run on machines without a sound card. */
class FakeAudioDevice final : public juce::AudioIODevice
{
public:
    FakeAudioDevice()
        : AudioIODevice ("Fake Device", "Fake")
    {
    }

    juce::StringArray getOutputChannelNames() override { return { "Out 1", "Out 2" }; }
    juce::StringArray getInputChannelNames() override { return { "In 1", "In 2" }; }
    juce::Array<double> getAvailableSampleRates() override { return { 48000.0 }; }
    juce::Array<int> getAvailableBufferSizes() override { return { 64 }; }
    int getDefaultBufferSize() override { return 64; }

    juce::String open (const juce::BigInteger& ins, const juce::BigInteger& outs, double, int) override
    {
        activeIns = ins;
        activeOuts = outs;
        opened = true;
        return {};
    }

    void close() override
    {
        stop();
        opened = false;
    }
    bool isOpen() override { return opened; }

    void start (juce::AudioIODeviceCallback* newCallback) override
    {
        callback = newCallback;

        if (callback != nullptr)
            callback->audioDeviceAboutToStart (this);
    }

    void stop() override
    {
        if (auto* old = std::exchange (callback, nullptr))
            old->audioDeviceStopped();
    }

    /** Stops as the device of a JACK server that goes away does: on the caller's thread (one of the
        device's own), it lets its callback go and tells it so (audioDeviceStopped), and it counts as
        closed only once beforeClosing has returned. */
    void stopByItself (const std::function<void()>& beforeClosing)
    {
        stop();
        beforeClosing();
        opened = false;
    }

    bool isPlaying() override { return callback != nullptr; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return 64; }
    double getCurrentSampleRate() override { return 48000.0; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return activeOuts; }
    juce::BigInteger getActiveInputChannels() const override { return activeIns; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

    /** Runs one block of 64 samples with the given constant input level; returns the first output sample. */
    float render (float inputLevel)
    {
        juce::AudioBuffer<float> input (2, 64), output (2, 64);
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (input.getWritePointer (ch), inputLevel, 64);
        output.clear();

        if (callback != nullptr)
            callback->audioDeviceIOCallbackWithContext (input.getArrayOfReadPointers(), 2,
                                                        output.getArrayOfWritePointers(), 2, 64, {});
        return output.getSample (0, 0);
    }

private:
    juce::AudioIODeviceCallback* callback = nullptr;
    juce::BigInteger activeIns, activeOuts;
    bool opened = false;
};

class FakeAudioDeviceType final : public juce::AudioIODeviceType
{
public:
    FakeAudioDeviceType()
        : AudioIODeviceType ("Fake")
    {
    }

    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool) const override { return { "Fake Device" }; }
    int getDefaultDeviceIndex (bool) const override { return 0; }
    int getIndexOfDevice (juce::AudioIODevice* device, bool) const override { return device != nullptr ? 0 : -1; }
    bool hasSeparateInputsAndOutputs() const override { return false; }

    juce::AudioIODevice* createDevice (const juce::String& outputName, const juce::String& inputName) override
    {
        if (outputName != "Fake Device" && inputName != "Fake Device")
            return nullptr;

        lastCreated = new FakeAudioDevice();
        return lastCreated;
    }

    FakeAudioDevice* lastCreated = nullptr;
};

/** A device type that finds no device, as ALSA does on a machine without a sound card. */
class NoCardAudioDeviceType final : public juce::AudioIODeviceType
{
public:
    NoCardAudioDeviceType()
        : AudioIODeviceType ("No Card")
    {
    }

    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool) const override { return {}; }
    int getDefaultDeviceIndex (bool) const override { return -1; }
    int getIndexOfDevice (juce::AudioIODevice*, bool) const override { return -1; }
    bool hasSeparateInputsAndOutputs() const override { return false; }
    juce::AudioIODevice* createDevice (const juce::String&, const juce::String&) override { return nullptr; }
};

/** The audio device choices a test gives the device holder, in place of the machine's devices: none
    at all, only the fake device, or the fake device first and a type without devices beside it. */
inline void noAudioDevices (juce::OwnedArray<juce::AudioIODeviceType>&) {}
inline void onlyTheFakeDevice (juce::OwnedArray<juce::AudioIODeviceType>& types) { types.add (new FakeAudioDeviceType()); }
inline void theFakeDeviceAndATypeWithoutDevices (juce::OwnedArray<juce::AudioIODeviceType>& types)
{
    types.add (new FakeAudioDeviceType());
    types.add (new NoCardAudioDeviceType());
}
