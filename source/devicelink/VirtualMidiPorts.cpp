#include "devicelink/VirtualMidiPorts.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>

namespace
{
class SystemOutput final : public VirtualMidiPorts::Output
{
public:
    explicit SystemOutput (std::unique_ptr<juce::MidiOutput> portToUse)
        : port (std::move (portToUse))
    {
    }

    juce::String getName() const override { return port->getName(); }
    void send (const juce::MidiMessage& message) override { port->sendMessageNow (message); }

private:
    std::unique_ptr<juce::MidiOutput> port;
};

class SystemInput final : public VirtualMidiPorts::Input, private juce::MidiInputCallback
{
public:
    SystemInput (const juce::String& name, VirtualMidiPorts::Handler handlerToUse)
        : handler (std::move (handlerToUse))
        , port (juce::MidiInput::createNewDevice (name, this))
    {
    }

    ~SystemInput() override
    {
        if (port != nullptr)
            port->stop();
    }

    bool isValid() const noexcept { return port != nullptr; }
    juce::String getName() const override { return port->getName(); }
    void start() override { port->start(); }
    void stop() override { port->stop(); }

private:
    void handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message) override
    {
        if (source == port.get() && handler)
            handler (message);
    }

    VirtualMidiPorts::Handler handler;     // before the port: the port stops before the handler goes
    std::unique_ptr<juce::MidiInput> port;
};

class SystemPorts final : public VirtualMidiPorts
{
public:
    bool isAvailable() const override
    {
        // Without the sequencer device the framework cannot make a port, and its attempt to make one
        // is not free of side effects: ask only where the device exists.
        return juce::File ("/dev/snd/seq").exists();
    }

    juce::StringArray getInputDeviceNames() const override
    {
        juce::StringArray names;

        if (isAvailable())
            for (const auto& device : juce::MidiInput::getAvailableDevices())
                names.add (device.name);

        return names;
    }

    std::unique_ptr<Output> createOutput (const juce::String& name) override
    {
        if (! isAvailable())
            return nullptr;

        auto port = juce::MidiOutput::createNewDevice (name);
        return port != nullptr ? std::make_unique<SystemOutput> (std::move (port)) : nullptr;
    }

    std::unique_ptr<Input> createInput (const juce::String& name, Handler handler) override
    {
        if (! isAvailable())
            return nullptr;

        auto input = std::make_unique<SystemInput> (name, std::move (handler));
        return input->isValid() ? std::move (input) : nullptr;
    }
};

std::atomic<VirtualMidiPorts*> chosen { nullptr };
} // namespace

VirtualMidiPorts& VirtualMidiPorts::system()
{
    static SystemPorts ports;
    return ports;
}

VirtualMidiPorts& VirtualMidiPorts::getDefault()
{
    auto* ports = chosen.load();
    return ports != nullptr ? *ports : system();
}

void VirtualMidiPorts::setDefault (VirtualMidiPorts* ports) { chosen.store (ports); }
