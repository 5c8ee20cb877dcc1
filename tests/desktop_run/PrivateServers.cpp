#include "PrivateServers.h"

#include "TestSupport.h"

#include <jack/jack.h>

#include <csignal>
#include <cstdio>
#include <utility>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace desktop_test
{
//==============================================================================
PrivateXServer::PrivateXServer()
{
    // Xvfb picks a free display number itself and writes it to the descriptor once it accepts clients.
    int fds[2];

    if (pipe (fds) != 0)
        return;

    server = std::make_unique<ChildProcess> (
        juce::StringArray { "Xvfb", "-displayfd", juce::String (fds[1]), "-screen", "0", "1280x1024x24", "-nolisten",
                            "tcp" },
        std::map<juce::String, juce::String> {});
    close (fds[1]);

    const auto number = tessel::test::readDisplayNumber (fds[0]);

    if (number.isEmpty())
        return;

    name = ":" + number;

    if (const auto* current = getenv ("DISPLAY"))
        previousDisplay = juce::String (current);

    setenv ("DISPLAY", name.toRawUTF8(), 1);
}

PrivateXServer::~PrivateXServer()
{
    if (name.isEmpty())
        return;

    if (previousDisplay.has_value())
        setenv ("DISPLAY", previousDisplay->toRawUTF8(), 1);
    else
        unsetenv ("DISPLAY");
}

//==============================================================================
PrivateJackServer::PrivateJackServer()
{
    // The probes below fail until the server is up; the library's complaints about that are no news.
    jack_set_error_function ([] (const char*) {});
    jack_set_info_function ([] (const char*) {});

    // Another test's turn lasts at most a few minutes.
    if (! turn.enter (10 * 60 * 1000))
    {
        std::fprintf (stderr, "Another test kept its JACK server for ten minutes\n");
        return;
    }

    start ("tessel-test-" + juce::String (getpid()));
}

bool PrivateJackServer::start (const juce::String& serverName)
{
    server = std::make_unique<ChildProcess> (
        juce::StringArray { "jackd", "--no-realtime", "-n", serverName, "-d", "dummy", "-r", "48000", "-p", "256" },
        std::map<juce::String, juce::String> { { "JACK_NO_AUDIO_RESERVATION", "1" } });

    const auto answers = [&serverName]
    {
        jack_status_t status {};
        auto* probe = jack_client_open ("probe", static_cast<jack_options_t> (JackNoStartServer | JackServerName),
                                        &status, serverName.toRawUTF8());

        if (probe == nullptr)
            return false;

        jack_client_close (probe);
        return true;
    };

    if (! waitUntil ([&] { return ! server->isRunning() || answers(); }, 20000) || ! server->isRunning())
        return false;

    name = serverName;
    return true;
}

void PrivateJackServer::end (int signal)
{
    if (server != nullptr)
        server->end (signal);
}

bool PrivateJackServer::restart() { return name.isNotEmpty() && start (name); }

//==============================================================================
JackRecorder::JackRecorder (const juce::String& serverName, double maximumSeconds)
{
    jack_status_t status {};
    client = jack_client_open ("recorder", static_cast<jack_options_t> (JackNoStartServer | JackServerName), &status,
                               serverName.toRawUTF8());

    if (client == nullptr)
        return;

    buffer.resize ((size_t) (maximumSeconds * jack_get_sample_rate (client)));
    input = jack_port_register (client, "in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    jack_set_process_callback (client, process, this);

    if (input == nullptr || jack_activate (client) != 0)
    {
        jack_client_close (client);
        client = nullptr;
    }
}

JackRecorder::~JackRecorder()
{
    if (client != nullptr)
        jack_client_close (client);
}

double JackRecorder::getSampleRate() const { return client != nullptr ? (double) jack_get_sample_rate (client) : 0.0; }

bool JackRecorder::hasPort (const juce::String& portName) const
{
    return client != nullptr && jack_port_by_name (client, portName.toRawUTF8()) != nullptr;
}

juce::StringArray JackRecorder::getConnections (const juce::String& portName) const
{
    juce::StringArray names;
    auto* port = client != nullptr ? jack_port_by_name (client, portName.toRawUTF8()) : nullptr;

    if (port == nullptr)
        return names;

    if (const auto** connections = jack_port_get_all_connections (client, port))
    {
        for (auto** connection = connections; *connection != nullptr; ++connection)
            names.add (*connection);

        jack_free (connections);
    }

    return names;
}

bool JackRecorder::connectFrom (const juce::String& portName)
{
    return client != nullptr && jack_connect (client, portName.toRawUTF8(), jack_port_name (input)) == 0;
}

void JackRecorder::start()
{
    written.store (0);
    recording.store (true);
}

double JackRecorder::getRecordedSeconds() const
{
    return client != nullptr ? (double) written.load (std::memory_order_acquire) / getSampleRate() : 0.0;
}

std::vector<float> JackRecorder::getRecorded() const
{
    // The samples below the published count are written and stay as they are.
    const auto count = written.load (std::memory_order_acquire);
    return { buffer.begin(), buffer.begin() + (std::ptrdiff_t) count };
}

std::vector<float> JackRecorder::stop()
{
    recording.store (false);
    return getRecorded();
}

int JackRecorder::process (unsigned int frames, void* argument)
{
    auto& recorder = *static_cast<JackRecorder*> (argument);

    if (! recorder.recording.load())
        return 0;

    const auto* samples = static_cast<const float*> (jack_port_get_buffer (recorder.input, frames));
    const auto at = recorder.written.load (std::memory_order_relaxed);
    const auto count = std::min ((size_t) frames, recorder.buffer.size() - at);
    std::copy (samples, samples + count, recorder.buffer.begin() + (std::ptrdiff_t) at);
    recorder.written.store (at + count, std::memory_order_release);
    return 0;
}

//==============================================================================
JackClientCounter::JackClientCounter (const juce::String& serverName)
{
    jack_status_t status {};
    client = jack_client_open ("client-counter", static_cast<jack_options_t> (JackNoStartServer | JackServerName), &status,
                               serverName.toRawUTF8());

    if (client == nullptr)
        return;

    jack_set_client_registration_callback (client, registration, this);

    if (jack_activate (client) != 0)
    {
        jack_client_close (client);
        client = nullptr;
    }
}

JackClientCounter::~JackClientCounter()
{
    if (client != nullptr)
        jack_client_close (client);
}

juce::StringArray JackClientCounter::takeChanges()
{
    const std::scoped_lock locked (lock);
    return std::exchange (changes, {});
}

void JackClientCounter::registration (const char* name, int registered, void* argument)
{
    auto& counter = *static_cast<JackClientCounter*> (argument);
    const std::scoped_lock locked (counter.lock);
    counter.changes.add ((registered != 0 ? "+" : "-") + juce::String (name));
}

//==============================================================================
std::map<juce::String, juce::String> homeEnvironment (const juce::File& home)
{
    return { { "HOME", home.getFullPathName() },
             { "XDG_CONFIG_HOME", home.getChildFile ("config").getFullPathName() },
             { "XDG_STATE_HOME", home.getChildFile ("state").getFullPathName() },
             { "XDG_DATA_HOME", home.getChildFile ("data").getFullPathName() } };
}

std::unique_ptr<juce::PropertiesFile> readSettings (const juce::File& home)
{
    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.doNotSave = true;
    return std::make_unique<juce::PropertiesFile> (home.getChildFile ("config/Corvel Instruments/Tessel.settings"), options);
}

int countLogLines (const juce::File& home, const juce::String& text)
{
    int count = 0;

    for (const auto& file : home.getChildFile ("state/Corvel Instruments").findChildFiles (juce::File::findFiles, false, "*.log"))
    {
        juce::StringArray lines;
        lines.addLines (file.loadFileAsString());

        for (const auto& line : lines)
            count += line.contains (text) ? 1 : 0;
    }

    return count;
}

juce::String reasonNotToRun (bool needsJack)
{
    const auto installed = [] (const juce::String& program)
    {
        for (const auto& folder : juce::StringArray::fromTokens (juce::SystemStats::getEnvironmentVariable ("PATH", {}), ":", {}))
            if (folder.isNotEmpty() && juce::File (folder).getChildFile (program).existsAsFile())
                return true;

        return false;
    };

    for (const auto* program : { "Xvfb", "jackd" })
        if ((needsJack || juce::String (program) == "Xvfb") && ! installed (program))
            return juce::String (program) + " is not installed (tools/install-deps.sh installs it)";

    return {};
}

bool waitUntil (const std::function<bool()>& condition, int timeoutMs, int intervalMs)
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounterHiRes() > deadline)
            return false;

        juce::Thread::sleep (intervalMs);
    }

    return true;
}
} // namespace desktop_test
