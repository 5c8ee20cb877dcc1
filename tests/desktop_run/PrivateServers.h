#pragma once

#include "ChildRun.h"

#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <csignal>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

struct _jack_client;
struct _jack_port;

namespace desktop_test
{
using tessel::test::ChildProcess;

/** An Xvfb of the test's own on a free display number, which no window manager and no other test
    has touched: no atom exists on it that its clients do not make. While it lives, DISPLAY names it
    (the X helpers of the tests open the display DISPLAY names). */
class PrivateXServer
{
public:
    PrivateXServer();
    ~PrivateXServer();

    /** ":<number>", or empty when the server did not start. */
    const juce::String& getName() const noexcept { return name; }

private:
    juce::String name;
    std::unique_ptr<ChildProcess> server;
    std::optional<juce::String> previousDisplay;
};

/** A JACK server of the test's own: jackd's dummy driver at 48 kHz, 256-sample periods, under a server
    name nobody else uses.

    The JACK library names the socket on which a client hears from its server after the client alone, in
    one folder for all servers: two processes that open a client of the same name at once (Tessel's, each
    on a server of its own) can take each other's socket, and a client then fails to open or the server
    loses it. So the tests that have a server of their own take turns, across processes: the server is
    started once no other such test runs, and the turn passes on once it has ended. */
class PrivateJackServer
{
public:
    PrivateJackServer();

    /** The server's name (for JACK_DEFAULT_SERVER), or empty when it did not start. */
    const juce::String& getName() const noexcept { return name; }

    /** Ends the server with the signal and waits for its exit: with SIGTERM it closes its clients
        itself, with SIGKILL they find it gone. The name stays. */
    void end (int signal);

    /** Starts the server again under its name, once it has ended; true once it answers. */
    bool restart();

private:
    bool start (const juce::String& serverName);

    juce::InterProcessLock turn { "tessel-test-private-jack-server" }; // held until the server has ended
    juce::String name;
    std::unique_ptr<ChildProcess> server;
};

/** A JACK client of the test that records one input port into memory. The process callback writes
    into a buffer sized beforehand and publishes the count of samples written through an atomic
    (release; the reader acquires), so the audio thread neither locks nor allocates. */
class JackRecorder
{
public:
    JackRecorder (const juce::String& serverName, double maximumSeconds);
    ~JackRecorder();

    bool isOpen() const noexcept { return client != nullptr; }
    double getSampleRate() const;

    /** True once a port of that name exists on the server. */
    bool hasPort (const juce::String& portName) const;

    /** The ports the given port is connected to. */
    juce::StringArray getConnections (const juce::String& portName) const;

    /** Connects the given output port to the recorder's input. */
    bool connectFrom (const juce::String& portName);

    /** Starts recording from the next block on; stop() ends it and returns what was recorded. */
    void start();
    double getRecordedSeconds() const;

    /** What has been recorded so far, while the recording goes on. */
    std::vector<float> getRecorded() const;
    std::vector<float> stop();

private:
    static int process (unsigned int frames, void* recorder);

    _jack_client* client = nullptr;
    _jack_port* input = nullptr;
    std::vector<float> buffer;
    std::atomic<bool> recording { false };
    std::atomic<size_t> written { 0 };
};

/** A JACK client of the test that counts the other clients that register on its server or leave it
    (as a patchbay sees them come and go), keeping their names. */
class JackClientCounter
{
public:
    explicit JackClientCounter (const juce::String& serverName);
    ~JackClientCounter();

    bool isOpen() const noexcept { return client != nullptr; }

    /** Each registration or departure seen since the last call, as "+name" or "-name"; forgets them. */
    juce::StringArray takeChanges();

private:
    static void registration (const char* name, int registered, void* counter);

    _jack_client* client = nullptr;
    std::mutex lock;
    juce::StringArray changes;
};

/** The home of one run: HOME and the XDG folders in a temporary folder. */
std::map<juce::String, juce::String> homeEnvironment (const juce::File& home);

/** The settings file of the program in that home, read as it is now. */
std::unique_ptr<juce::PropertiesFile> readSettings (const juce::File& home);

/** The lines of the program's log files in that home that contain the text. */
int countLogLines (const juce::File& home, const juce::String& text);

/** Why a run of the program cannot be made here, or empty: Xvfb (and jackd, when the run needs it)
    missing. (Each run has a home of its own, and with it its own one-instance lock.) */
juce::String reasonNotToRun (bool needsJack);

/** Waits until the condition holds (true) or the time-out passes (false), looking every intervalMs. */
bool waitUntil (const std::function<bool()>& condition, int timeoutMs, int intervalMs = 50);
} // namespace desktop_test
