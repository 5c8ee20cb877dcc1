// One start of Tessel's processor, for the crash-guard tests: the processor is built headless over the
// XDG folders and home the parent set, takes the bank file as the state restored at start, and is
// prepared as the audio device starts (which makes the bank's plug-ins). On request it then chooses a
// plug-in again for a preset, as the plug-in chooser does, and saves the bank to a file.
//
//   tessel_hosting_child <bank file> [choose <preset index> <plug-in identifier>] [save <bank file>]
//
// It prints what the parent checks, one line each, as it happens:
//   node <preset index> yes|no      whether the preset's plug-in has a node
//   alert <title>: <message>        an alert shown to the user
// A plug-in that crashes ends this process with its signal, which the parent sees.

#include "processor/SavedStateWriter.h"
#include "processor/TesselAudioProcessor.h"
#include "processor/BankFile.h"

#include "TestSupport.h"
#include "WindowManagerAtoms.h"

#include <csignal>

#include <cstdio>

namespace
{
void say (const juce::String& line)
{
    std::printf ("%s\n", line.toRawUTF8());
    std::fflush (stdout);
}

struct PrintedAlerts final : AlertPresenter
{
    void showOkCancel (const juce::String& title, const juce::String& message, juce::Component*,
                       std::function<void (bool)>) override
    {
        say ("alert " + title + ": " + message);
    }

    void showWarning (const juce::String& title, const juce::String& message) override
    {
        say ("alert " + title + ": " + message);
    }
};

void sayNodes (TesselAudioProcessor& processor)
{
    const auto bank = processor.state.getChildWithName (ID::PRESET_BANK);

    for (int i = 0; i < bank.getNumChildren(); ++i)
        say ("node " + juce::String (i) + (processor.findNode (bank.getChild (i)) != nullptr ? " yes" : " no"));
}

int run (const juce::StringArray& args)
{
    const auto [result, bank] = BankFile::read (juce::File (args[0]));

    if (result.failed())
    {
        say ("error " + result.getErrorMessage());
        return 2;
    }

    TesselAudioProcessor processor;
    processor.setAlertPresenter (std::make_unique<PrintedAlerts>());

    // As at start: the saved state (here the bank) is restored, then the audio device starts.
    juce::ValueTree saved (ID::TESSEL);
    saved.appendChild (bank.createCopy(), nullptr);
    juce::MemoryOutputStream blob;
    SavedStateWriter::write (saved, blob);
    processor.setStateInformation (blob.getData(), (int) blob.getDataSize());
    processor.prepareToPlay (48000.0, 256);
    tessel::test::runPendingMessages(); // the plug-ins are made from posted messages, however long each takes
    sayNodes (processor);

    for (int i = 1; i < args.size(); ++i)
    {
        if (args[i] == "choose" && i + 2 < args.size())
        {
            auto appBank = processor.state.getChildWithName (ID::PRESET_BANK);
            const auto preset = appBank.getChild (args[i + 1].getIntValue());
            appBank.setProperty (ID::selected_id, preset[ID::id], nullptr);

            const auto types = processor.knownPluginList.getTypes();
            auto index = -1;

            for (int t = 0; t < types.size(); ++t)
                if (types.getReference (t).createIdentifierString() == args[i + 2])
                    index = t;

            processor.pluginHost.choosePlugin (PluginHost::firstPluginMenuItemId + index);
            tessel::test::pumpUntil ([&] { return processor.findNode (preset) != nullptr; }, 5000);
            sayNodes (processor);
            i += 2;
        }
        else if (args[i] == "save" && i + 1 < args.size())
        {
            processor.saveBankToFile (juce::File (args[i + 1]));
            i += 1;
        }
    }

    processor.releaseResources();
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    // The crash-guard tests expect this process to die of the signal its plug-in raises; in a
    // sanitized build the sanitizer's handler would turn that into an ordinary exit.
    std::signal (SIGSEGV, SIG_DFL);
    const tessel::test::WindowManagerAtoms atoms;
    juce::ScopedJuceInitialiser_GUI juce;

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    if (args.isEmpty())
    {
        say ("usage: tessel_hosting_child <bank file> [choose <preset index> <plug-in identifier>] [save <bank file>]");
        return 2;
    }

    const auto status = run (args);
    juce::DeletedAtShutdown::deleteAll();
    return status;
}
