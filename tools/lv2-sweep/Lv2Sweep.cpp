// Takes every installed LV2 plug-in (or those whose URI or name contains a pattern) through Tessel's
// own hosting path, each in a child process of its own, and prints one table row per plug-in:
//
//   lv2-sweep [--pattern TEXT] [--jobs N] [--timeout SECONDS] [--screens FOLDER]
//
// A child (lv2-sweep --one URI [--screens FOLDER]) runs as the application does (a JUCE application,
// so X errors and threads are set up as in Tessel) with Tessel's processor in a home of its own: it
// scans the plug-in, makes its node and window from a one-preset bank as a start does, opens the
// window a little later as a user does, plays two seconds (a note, and noise into its inputs), stores
// its state, removes it, makes it again from the stored state through the tree, opens its window and
// plays again, and compares the state stored then with the first. It reports each step as it goes, so
// a crash or a hang is placed in the step it happened.
//
// Each time the window opens, the child asks X what it shows of a plug-in's own editor: the windows
// that the editor's X connection made inside the plug-in window, and how much of them is in view. An
// own editor of which X shows less than 50 x 50 pixels is a failure (an editor window left at 1 x 1
// looks to Tessel like any other). With --screens, a picture of each plug-in window as X shows it is
// written to FOLDER.

#include "processor/SavedStateWriter.h"
#include "processor/TesselAudioProcessor.h"

#include "EmbeddedWindows.h"

#include "TesselVersion.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;
constexpr int blocksPerPlay = (int) (2.0 * sampleRate / blockSize); // two seconds
constexpr int smallestShownEditor = 50;                              // pixels each way

void say (const juce::String& line)
{
    std::printf ("%s\n", line.toRawUTF8());
    std::fflush (stdout);
}

//==============================================================================
// The child: one plug-in through Tessel's hosting path.

struct SweepAlerts final : AlertPresenter
{
    void showOkCancel (const juce::String& title, const juce::String&, juce::Component*, std::function<void (bool)>) override
    {
        shown.add (title);
    }

    void showWarning (const juce::String& title, const juce::String& message) override { shown.add (title + ": " + message); }

    juce::StringArray shown;
};

struct PlayResult
{
    bool finite = true;
    float peak = 0.0f;

    juce::String describe() const { return ! finite ? "NaN" : (peak > 1.0e-5f ? "yes" : "silent"); }
};

class SweepChild final : public juce::JUCEApplicationBase, private juce::Timer
{
public:
    const juce::String getApplicationName() override { return "lv2-sweep"; }
    const juce::String getApplicationVersion() override { return Tessel::versionString; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}
    void suspended() override {}
    void resumed() override {}
    void systemRequestedQuit() override { quit(); }
    void unhandledException (const std::exception*, const juce::String&, int) override {}

    void initialise (const juce::String& commandLine) override
    {
        const auto args = juce::StringArray::fromTokens (commandLine, true);
        uri = args[1].unquoted();

        if (const auto screens = args.indexOf ("--screens"); screens >= 0 && args[screens + 1].isNotEmpty())
            screensFolder = juce::File::getCurrentWorkingDirectory().getChildFile (args[screens + 1].unquoted());

        // A home of its own: the sweep never touches the user's settings, log or crash guard.
        for (const auto* variable : { "XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_DATA_HOME" })
            setenv (variable, home.getFullPathName().toRawUTF8(), 1);

        step ("scan");
        processor = std::make_unique<TesselAudioProcessor>();
        auto presenter = std::make_unique<SweepAlerts>();
        alerts = presenter.get();
        processor->setAlertPresenter (std::move (presenter));

        juce::OwnedArray<juce::PluginDescription> found;
        processor->knownPluginList.scanAndAddFile (uri, false, found, *processor->formatManager.getFormat (0));

        if (found.isEmpty())
            return finish ("not found");

        description = *found[0];
        name = description.name;

        step ("create");
        juce::ValueTree bank (ID::PRESET_BANK);
        juce::ValueTree preset (ID::PRESET);
        preset.setProperty (ID::id, juce::Uuid().toString(), nullptr);
        juce::ValueTree pluginNode (ID::PLUGIN);
        pluginNode.setProperty (ID::id, description.createIdentifierString(), nullptr);
        pluginNode.setProperty (ID::name, description.name, nullptr);
        pluginNode.setProperty (ID::version, description.version, nullptr);
        preset.appendChild (pluginNode, nullptr);
        bank.appendChild (preset, nullptr);
        bank.setProperty (ID::selected_id, preset[ID::id], nullptr);

        juce::ValueTree saved (ID::TESSEL);
        saved.appendChild (bank, nullptr);
        juce::MemoryOutputStream blob;
        SavedStateWriter::write (saved, blob);
        processor->setStateInformation (blob.getData(), (int) blob.getDataSize());
        processor->prepareToPlay (sampleRate, blockSize);

        if (currentNode() == nullptr)
            return finish ("not created: " + alerts->shown.joinIntoString ("; "));

        created = "yes";
        openWindowLater ([this] { firstPlay(); });
    }

    void shutdown() override
    {
        stopTimer();

        if (processor != nullptr)
            processor->releaseResources();

        processor.reset();
        home.deleteRecursively();
    }

private:
    juce::ValueTree currentPreset() const { return processor->state.getChildWithName (ID::PRESET_BANK).getChild (0); }
    juce::AudioProcessorGraph::Node::Ptr currentNode() const { return processor->findNode (currentPreset()); }

    void step (const juce::String& what) { say ("step " + what); }

    PluginWindow* currentWindow() const
    {
        const auto node = currentNode();

        for (auto* window : processor->pluginHost.getPluginWindows())
            if (node != nullptr && window->getNodeId() == node->nodeID)
                return window;

        return nullptr;
    }

    /** What X shows of the plug-in's own editor in its window: the area its windows take in view. */
    juce::Rectangle<int> shownByX() const
    {
        auto* window = currentWindow();
        auto* peer = window != nullptr ? window->getPeer() : nullptr;
        juce::Rectangle<int> area;

        if (peer != nullptr)
            for (const auto& shown : EmbeddedWindows::findForeign ((unsigned long) peer->getNativeHandle()))
                area = area.isEmpty() ? shown.visible : area.getUnion (shown.visible);

        return area;
    }

    static bool isWhole (juce::Rectangle<int> area)
    {
        return area.getWidth() >= smallestShownEditor && area.getHeight() >= smallestShownEditor;
    }

    /** Opens the window a while after the plug-in was made (its window was made hidden, as at a start),
        waits for an own editor to show up in X, and notes what it shows. */
    void openWindowLater (std::function<void()> then)
    {
        waitThen (500, [this, then = std::move (then)]() mutable
        {
            step ("window");
            processor->selectPluginWindow (currentPreset(), true);
            auto* window = currentWindow();

            if (window == nullptr || ! window->isVisible())
                return then();

            const auto* editor = window->getWindowComponent()->getEditor();
            const auto own = dynamic_cast<const juce::GenericAudioProcessorEditor*> (editor) == nullptr;
            const auto opened = juce::String (own ? "own" : "generic") + " " + juce::String (editor->getWidth()) + "x"
                                + juce::String (editor->getHeight());

            if (! own)
            {
                say ("window\t" + opened + "\t");
                return waitThen (500, std::move (then));
            }

            waitFor ([this] { return isWhole (shownByX()); }, 3000, [this, opened, then = std::move (then)] (bool)
            {
                // Settled: what X shows now is what a person sees.
                waitThen (300, [this, opened, then] {
                    const auto area = shownByX();
                    say ("window\t" + opened + ", X "
                         + (area.isEmpty() ? juce::String ("none") : juce::String (area.getWidth()) + "x" + juce::String (area.getHeight()))
                         + "\t" + (isWhole (area) ? "" : "small"));
                    saveScreen();
                    then();
                });
            });
        });
    }

    void saveScreen()
    {
        auto* window = currentWindow();
        auto* peer = window != nullptr ? window->getPeer() : nullptr;

        if (screensFolder == juce::File() || peer == nullptr)
            return;

        const auto image = EmbeddedWindows::capture ((unsigned long) peer->getNativeHandle());
        const auto file = screensFolder.getChildFile (juce::File::createLegalFileName (name) + (screensSaved++ > 0 ? "-again" : "") + ".png");
        juce::PNGImageFormat png;
        file.deleteFile();

        if (juce::FileOutputStream stream (file); image.isValid() && stream.openedOk())
            png.writeImageToStream (image, stream);
    }

    PlayResult play()
    {
        step ("play");
        PlayResult result;
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::Random noise (1);

        for (int block = 0; block < blocksPerPlay; ++block)
        {
            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (channel, i, 0.1f * (noise.nextFloat() * 2.0f - 1.0f));

            juce::MidiBuffer midi;

            if (block == 1)
                midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
            else if (block == blocksPerPlay * 3 / 4)
                midi.addEvent (juce::MidiMessage::noteOff (1, 60), 0);

            processor->processBlock (buffer, midi);

            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < blockSize; ++i)
                {
                    const auto sample = buffer.getSample (channel, i);
                    result.finite = result.finite && std::isfinite (sample);
                    result.peak = std::isfinite (sample) ? juce::jmax (result.peak, std::abs (sample)) : result.peak;
                }
        }

        return result;
    }

    void firstPlay()
    {
        firstResult = play();

        step ("store");
        processor->storePluginState (currentPreset());
        plugin = currentPreset().getChildWithName (ID::PLUGIN).createCopy();
        firstState = plugin[ID::state].toString();

        step ("remove");
        auto preset = currentPreset();
        preset.removeChild (preset.getChildWithName (ID::PLUGIN), nullptr);

        waitThen (300, [this]
        {
            step ("recreate");
            plugin.removeProperty (ID::node_id, nullptr);
            currentPreset().addChild (plugin, 0, nullptr);
            waitFor ([this] { return currentNode() != nullptr; }, 20000, [this] (bool made)
            {
                if (! made)
                    return finish ("not made again from its state: " + alerts->shown.joinIntoString ("; "));

                openWindowLater ([this] { secondPlay(); });
            });
        });
    }

    void secondPlay()
    {
        const auto second = play();

        step ("store again");
        processor->storePluginState (currentPreset());
        const auto secondState = currentPreset().getChildWithName (ID::PLUGIN)[ID::state].toString();
        stateKept = secondState == firstState ? "yes"
                                              : "no (" + juce::String (firstState.length()) + " -> "
                                                    + juce::String (secondState.length()) + " chars)";
        played = firstResult.describe() + "/" + second.describe();
        finish ({});
    }

    void finish (const juce::String& problem)
    {
        say ("result\t" + name + "\t" + created + "\t" + played + "\t" + stateKept + "\t" + problem);
        step ("quit");
        quit();
    }

    void waitThen (int milliseconds, std::function<void()> then)
    {
        waitFor ([] { return false; }, milliseconds, [then = std::move (then)] (bool) { then(); });
    }

    void waitFor (std::function<bool()> condition, int milliseconds, std::function<void (bool)> then)
    {
        waitCondition = std::move (condition);
        waitDone = std::move (then);
        waitEnd = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
        startTimer (20);
    }

    void timerCallback() override
    {
        const auto met = waitCondition();

        if (! met && juce::Time::getMillisecondCounter() < waitEnd)
            return;

        stopTimer();
        auto done = std::move (waitDone);
        done (met);
    }

    juce::File home { juce::File::createTempFile ("lv2-sweep") };
    juce::String uri, name, created { "no" }, played { "-" }, stateKept { "-" };
    juce::File screensFolder;
    int screensSaved = 0;
    juce::PluginDescription description;
    std::unique_ptr<TesselAudioProcessor> processor;
    SweepAlerts* alerts = nullptr;
    PlayResult firstResult;
    juce::ValueTree plugin;
    juce::String firstState;

    std::function<bool()> waitCondition;
    std::function<void (bool)> waitDone;
    juce::uint32 waitEnd = 0;
};

juce::JUCEApplicationBase* createChild() { return new SweepChild(); }

//==============================================================================
// The parent: finds the plug-ins and runs a child for each, a few at a time.

struct Child
{
    juce::String uri;
    pid_t pid = -1;
    int output = -1;
    juce::uint32 started = 0;
    juce::String text;
};

struct Row
{
    juce::String uri, name, created, played, stateKept, window, outcome, detail;
    bool ownEditor = false, ownEditorTooSmall = false;
};

Row finishChild (Child& child, int status, bool timedOut)
{
    Row row { child.uri, {}, "no", "-", "-", "no", "ok", {} };
    juce::StringArray lines, windows;
    lines.addLines (child.text);
    juce::String lastStep;

    for (const auto& line : lines)
    {
        if (line.startsWith ("step "))
            lastStep = line.fromFirstOccurrenceOf ("step ", false, false);

        // Each opening of the window: what it shows, and whether X shows too little of an own editor.
        if (line.startsWith ("window\t"))
        {
            const auto fields = juce::StringArray::fromTokens (line, "\t", {});
            windows.addIfNotAlreadyThere (fields[1]);
            row.ownEditor = row.ownEditor || fields[1].startsWith ("own");
            row.ownEditorTooSmall = row.ownEditorTooSmall || fields[2] == "small";
        }

        if (line.startsWith ("result\t"))
        {
            const auto fields = juce::StringArray::fromTokens (line, "\t", {});
            row.name = fields[1];
            row.created = fields[2];
            row.played = fields[3];
            row.stateKept = fields[4];
            row.detail = fields[5];
        }
    }

    if (! windows.isEmpty())
        row.window = windows.joinIntoString ("; ");

    if (timedOut)
        row.outcome = "hang in " + lastStep;
    else if (WIFSIGNALED (status))
        row.outcome = "crash (" + juce::String (strsignal (WTERMSIG (status))) + ") in " + lastStep;
    else if (! WIFEXITED (status) || WEXITSTATUS (status) != 0)
        row.outcome = "exit " + juce::String (WEXITSTATUS (status)) + " in " + lastStep;
    else if (row.ownEditorTooSmall)
        row.outcome = "own editor shown smaller than " + juce::String (smallestShownEditor) + "x" + juce::String (smallestShownEditor);

    if (row.name.isEmpty())
        row.name = child.uri;

    return row;
}

Child startChild (const juce::String& program, const juce::String& uri, const juce::String& screens)
{
    Child child;
    child.uri = uri;
    const auto programText = program.toStdString(), uriText = uri.toStdString(), screensText = screens.toStdString();
    int pipeEnds[2];

    if (pipe (pipeEnds) != 0)
        return child;

    child.pid = fork();

    if (child.pid == 0)
    {
        dup2 (pipeEnds[1], STDOUT_FILENO);
        const auto devNull = ::open ("/dev/null", O_WRONLY);
        dup2 (devNull, STDERR_FILENO);
        close (pipeEnds[0]);
        close (pipeEnds[1]);
        if (screens.isEmpty())
            execl (programText.c_str(), programText.c_str(), "--one", uriText.c_str(), (char*) nullptr);
        else
            execl (programText.c_str(), programText.c_str(), "--one", uriText.c_str(), "--screens", screensText.c_str(), (char*) nullptr);

        _exit (127);
    }

    close (pipeEnds[1]);
    child.output = pipeEnds[0];
    child.started = juce::Time::getMillisecondCounter();
    return child;
}

int runParent (const juce::StringArray& args, const juce::String& program)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const auto option = [&args] (const char* name, const juce::String& fallback)
    {
        const auto index = args.indexOf (name);
        return index >= 0 && index + 1 < args.size() ? args[index + 1] : fallback;
    };

    const auto pattern = option ("--pattern", {});
    const auto jobs = juce::jmax (1, option ("--jobs", "4").getIntValue());
    const auto timeoutMs = (juce::uint32) juce::jmax (5, option ("--timeout", "90").getIntValue()) * 1000;
    const auto screensOption = option ("--screens", {});
    const auto screens = screensOption.isEmpty() ? juce::String()
                                                 : juce::File::getCurrentWorkingDirectory().getChildFile (screensOption).getFullPathName();

    if (screens.isNotEmpty() && ! juce::File (screens).createDirectory())
    {
        say ("cannot make the folder " + screens);
        return 2;
    }

    // The scan the plug-in list window makes: every bundle of the LV2 search path, metadata only.
    const auto scanStart = juce::Time::getMillisecondCounterHiRes();
    juce::LV2PluginFormat format;
    juce::StringArray uris;
    juce::KnownPluginList list;

    for (const auto& uri : format.searchPathsForPlugins (format.getDefaultLocationsToSearch(), true, false))
    {
        juce::OwnedArray<juce::PluginDescription> found;
        list.scanAndAddFile (uri, true, found, format);

        if (pattern.isEmpty() || uri.containsIgnoreCase (pattern)
            || (! found.isEmpty() && found[0]->name.containsIgnoreCase (pattern)))
            uris.add (uri);
    }

    const auto scanSeconds = (juce::Time::getMillisecondCounterHiRes() - scanStart) / 1000.0;
    say ("scanned " + juce::String (list.getNumTypes()) + " LV2 plug-ins in " + juce::String (scanSeconds, 1)
         + " s; sweeping " + juce::String (uris.size()));

    std::vector<Row> rows;
    std::vector<Child> running;
    int next = 0;

    while (next < uris.size() || ! running.empty())
    {
        while (next < uris.size() && (int) running.size() < jobs)
            running.push_back (startChild (program, uris[next++], screens));

        for (auto it = running.begin(); it != running.end();)
        {
            pollfd readable { it->output, POLLIN, 0 };
            auto ended = false;

            while (poll (&readable, 1, 0) > 0)
            {
                char buffer[4096];
                const auto count = read (it->output, buffer, sizeof (buffer));

                if (count <= 0)
                {
                    ended = true;
                    break;
                }

                it->text += juce::String::fromUTF8 (buffer, (int) count);
            }

            int status = 0;
            const auto timedOut = juce::Time::getMillisecondCounter() - it->started > timeoutMs;

            if (timedOut)
                kill (it->pid, SIGKILL);

            if (ended || timedOut || waitpid (it->pid, &status, WNOHANG) == it->pid)
            {
                if (ended || timedOut)
                    waitpid (it->pid, &status, 0);

                close (it->output);
                rows.push_back (finishChild (*it, status, timedOut));
                const auto& row = rows.back();
                say (row.name.paddedRight (' ', 40) + " | " + row.created.paddedRight (' ', 7) + " | "
                     + row.played.paddedRight (' ', 14) + " | " + row.stateKept.paddedRight (' ', 10) + " | "
                     + row.window.paddedRight (' ', 30) + " | " + row.outcome + (row.detail.isNotEmpty() ? " | " + row.detail : ""));
                it = running.erase (it);
            }
            else
            {
                ++it;
            }
        }

        juce::Thread::sleep (20);
    }

    // Totals.
    int created = 0, played = 0, stateKept = 0, windows = 0, ownEditors = 0, tooSmall = 0, crashes = 0, hangs = 0, nans = 0;

    for (const auto& row : rows)
    {
        created += row.created == "yes" ? 1 : 0;
        played += row.played.isNotEmpty() && row.played != "-" && ! row.played.contains ("NaN") ? 1 : 0;
        nans += row.played.contains ("NaN") ? 1 : 0;
        stateKept += row.stateKept == "yes" ? 1 : 0;
        windows += row.window != "no" ? 1 : 0;
        ownEditors += row.ownEditor ? 1 : 0;
        tooSmall += row.ownEditorTooSmall ? 1 : 0;
        crashes += row.outcome.startsWith ("crash") || row.outcome.startsWith ("exit") ? 1 : 0;
        hangs += row.outcome.startsWith ("hang") ? 1 : 0;
    }

    say ("total " + juce::String ((int) rows.size()) + ": created " + juce::String (created) + ", played "
         + juce::String (played) + " (NaN " + juce::String (nans) + "), state kept " + juce::String (stateKept)
         + ", window opened " + juce::String (windows) + " (own editor " + juce::String (ownEditors)
         + ", of which X showed less than " + juce::String (smallestShownEditor) + "x" + juce::String (smallestShownEditor) + ": "
         + juce::String (tooSmall) + "), crashed " + juce::String (crashes) + ", hung " + juce::String (hangs));
    return crashes + hangs + tooSmall > 0 ? 1 : 0;
}
} // namespace

int main (int argc, char** argv)
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    if (args[0] == "--one" && (args.size() == 2 || (args.size() == 4 && args[2] == "--screens")))
    {
        juce::JUCEApplicationBase::createInstance = &createChild;
        return juce::JUCEApplicationBase::main (argc, (const char**) argv);
    }

    if (args.contains ("--help"))
    {
        say ("usage: lv2-sweep [--pattern TEXT] [--jobs N] [--timeout SECONDS] [--screens FOLDER]");
        return 0;
    }

    return runParent (args, juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName());
}
