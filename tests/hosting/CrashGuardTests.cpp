// A plug-in that crashes Tessel while it is being made must not lock the user out: the start after the
// crash skips it, keeps its preset as stored, says so in the log and tells the user once; choosing the
// plug-in again tries it again. The crashing starts run in child processes (tessel_hosting_child).

#include "HostingFixture.h"

#include "instruments/InternalPluginFormat.h"
#include "platform/XdgFolders.h"
#include "processor/BankFile.h"
#include "processor/PluginCrashGuard.h"

#include "ChildRun.h"

#include <csignal>

namespace
{
using namespace tessel::test;

constexpr auto storedState = "8.AAECAwQFBgc"; // eight bytes the plug-in stored when the bank was saved

class CrashGuard : public HostingTest
{
protected:
    ChildRun startChild (const juce::StringArray& arguments) const
    {
        return runChild (juce::File (TESSEL_HOSTING_CHILD), arguments, childEnvironment());
    }

    juce::String guardText() const { return guardFile().loadFileAsString(); }

    /** The state the drum instrument stores, as a bank file holds it. */
    juce::String tambrelState() const
    {
        InternalPluginFormat format;
        juce::String error;
        auto instance = format.createInstanceFromDescription (tambrel(), 48000.0, 256, error);
        juce::MemoryBlock state;
        instance->getStateInformation (state);
        return state.toBase64Encoding();
    }

    juce::File guardFile() const
    {
        return home.getChildFile ("state").getChildFile (XdgFolders::vendorFolderName).getChildFile ("PluginCreationGuard");
    }
};

struct CrashCase
{
    const char* fault;
};

class CrashingPlugins : public CrashGuard, public ::testing::WithParamInterface<CrashCase>
{
};

TEST_P (CrashingPlugins, CrashAtStartIsSurvivedByTheNextStartAndChoosingThePluginAgainRetriesIt)
{
    const auto crashing = fault (GetParam().fault);
    const auto identifier = crashing.createIdentifierString();
    const auto bankFile = home.getChildFile ("bank.xml");
    const auto bank = makeBank ({ crashing, tambrel() }, { { 0, storedState }, { 1, tambrelState() } });
    ASSERT_TRUE (BankFile::write (BankFile::toText (bank), bankFile).wasOk());
    juce::MemoryBlock original;
    ASSERT_TRUE (bankFile.loadFileAsData (original));

    // The start that crashes while it makes the plug-in (or its editor): the guard names it.
    const auto crashed = startChild ({ bankFile.getFullPathName() });
    EXPECT_EQ (crashed.signal, SIGSEGV) << crashed.lines.joinIntoString ("\n");
    EXPECT_EQ (guardText(), "making " + identifier + "\n");

    // The next start skips it: the other preset plays, the user is told once by name, the log names it,
    // and the bank saved from this start is the bank file as it was, byte for byte.
    const auto saved = home.getChildFile ("saved.xml");
    const auto next = startChild ({ bankFile.getFullPathName(), "save", saved.getFullPathName() });
    ASSERT_TRUE (next.exitedWith (0)) << next.lines.joinIntoString ("\n");
    EXPECT_TRUE (next.lines.contains ("node 0 no")) << next.lines.joinIntoString ("\n");
    EXPECT_TRUE (next.lines.contains ("node 1 yes"));
    const auto alertsShown = [] (const ChildRun& run) {
        juce::StringArray shown;
        for (const auto& line : run.lines)
            if (line.startsWith ("alert "))
                shown.add (line);
        return shown;
    };
    ASSERT_EQ (alertsShown (next).size(), 1);
    EXPECT_TRUE (alertsShown (next)[0].contains ("\"" + crashing.name + "\""));
    EXPECT_EQ (guardText(), "crashed " + identifier + "\n");

    juce::MemoryBlock rewritten;
    ASSERT_TRUE (saved.loadFileAsData (rewritten));
    EXPECT_EQ (rewritten, original);

    const auto logs = home.getChildFile ("state").getChildFile (XdgFolders::vendorFolderName)
                          .findChildFiles (juce::File::findFiles, false, "Tessel*.log");
    auto logNamesIt = false;
    for (const auto& log : logs)
        logNamesIt = logNamesIt || log.loadFileAsString().contains ("Plug-in not loaded: " + crashing.name);
    EXPECT_TRUE (logNamesIt);

    // Starts after that still skip it, without telling the user again.
    const auto later = startChild ({ bankFile.getFullPathName() });
    ASSERT_TRUE (later.exitedWith (0));
    EXPECT_TRUE (later.lines.contains ("node 0 no"));
    EXPECT_TRUE (alertsShown (later).isEmpty());

    // Choosing the plug-in again for its preset clears the mark and makes it again (it crashes again,
    // and is marked again).
    const auto retried = startChild ({ bankFile.getFullPathName(), "choose", "0", identifier });
    EXPECT_EQ (retried.signal, SIGSEGV) << retried.lines.joinIntoString ("\n");
    EXPECT_TRUE (retried.lines.contains ("node 0 no"));
    EXPECT_EQ (guardText(), "making " + identifier + "\n");
}

INSTANTIATE_TEST_SUITE_P (Hosting, CrashingPlugins,
                          ::testing::Values (CrashCase { "crash-on-instantiate" }, CrashCase { "crash-in-editor" }),
                          [] (const auto& test) { return juce::String (test.param.fault).replaceCharacter ('-', '_').toStdString(); });

TEST_F (CrashGuard, APluginMadeWithoutTroubleLeavesNoMark)
{
    {
        auto processor = start (makeBank ({ fault ("no-widget"), tambrel() }));
        EXPECT_NE (processor->findNode (processor->state.getChildWithName (ID::PRESET_BANK).getChild (0)), nullptr);
        EXPECT_FALSE (guardFile().exists());
    }

    EXPECT_FALSE (guardFile().exists());
}

TEST (PluginCrashGuardFile, KeepsMarksAcrossStartsUntilThePluginIsChosenAgain)
{
    TemporaryFolder folder;
    const auto file = folder.getChildFile ("guard");

    {
        PluginCrashGuard guard (file);
        guard.beginCreation ("A");
        guard.beginCreation ("B");
        guard.beginCreation ("B"); // the same plug-in for a second preset
        guard.endCreation ("B");
        EXPECT_EQ (file.loadFileAsString(), "making A\nmaking B\n");
        guard.endCreation ("B");
        EXPECT_EQ (file.loadFileAsString(), "making A\n");

        // A crash now would leave A in the file; the test goes on as the next start.
        PluginCrashGuard next (file);
        EXPECT_TRUE (next.isMarked ("A"));
        EXPECT_FALSE (next.isMarked ("B"));
        EXPECT_TRUE (next.takeNewCrash ("A"));
        EXPECT_FALSE (next.takeNewCrash ("A")) << "told once";
        EXPECT_EQ (file.loadFileAsString(), "crashed A\n");

        PluginCrashGuard later (file);
        EXPECT_TRUE (later.isMarked ("A"));
        EXPECT_FALSE (later.takeNewCrash ("A")) << "a mark from an earlier start is not news";
        later.clearMark ("A");
        EXPECT_FALSE (later.isMarked ("A"));
        EXPECT_FALSE (file.exists());
    }
}

TEST (PluginCrashGuardFile, ReadsOnlyWhatItWrites)
{
    struct Case
    {
        const char* text;
        std::map<juce::String, PluginCrashGuard::Entry> entries;
        int unknownLines;
    };

    using E = PluginCrashGuard::Entry;
    const Case cases[] = {
        { "", {}, 0 },
        { "making LV2-A b-1-2\n", { { "LV2-A b-1-2", E::making } }, 0 },
        { "crashed X\r\nmaking Y\r\n", { { "X", E::crashed }, { "Y", E::making } }, 0 },
        { "crashed X\nmaking X\n", { { "X", E::making } }, 0 },
        { "making X\ncrashed X\n", { { "X", E::making } }, 0 },
        { "made X\nmaking\ncrashed \n\ngarbage", {}, 4 },
    };

    for (const auto& c : cases)
    {
        const auto parsed = PluginCrashGuard::parse (c.text);
        EXPECT_EQ (parsed.entries, c.entries) << c.text;
        EXPECT_EQ (parsed.unknownLines, c.unknownLines) << c.text;
    }
}

TEST (PluginCrashGuardFile, AnOversizedOrUnwritableFileMakesNothingFail)
{
    TemporaryFolder folder;
    const auto file = folder.getChildFile ("guard");
    ASSERT_TRUE (file.replaceWithText (juce::String::repeatedString ("making X\n", 10000)));

    PluginCrashGuard guard (file);
    EXPECT_FALSE (guard.isMarked ("X")) << "a file this large was not written by the guard";
    EXPECT_FALSE (file.exists());

    // A guard whose folder cannot be made goes on guarding in memory.
    ASSERT_TRUE (folder.getChildFile ("blocker").replaceWithText ("a file, not a folder"));
    PluginCrashGuard unwritable (folder.getChildFile ("blocker/guard"));
    unwritable.beginCreation ("Y");
    unwritable.endCreation ("Y");
}
} // namespace
