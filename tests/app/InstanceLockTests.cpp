#include "app/InstanceLock.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

using tessel::test::TemporaryFolder;

TEST (InstanceLock, OneHolderPerSettingsFileAndTheNextAfterItLetGo)
{
    TemporaryFolder folder;
    const auto settings = folder.getChildFile ("config/Corvel Instruments/Tessel.settings");
    const auto lockFile = InstanceLock::besideSettingsFile (settings);
    EXPECT_EQ (lockFile.getFileName(), "Tessel.lock");
    EXPECT_EQ (lockFile.getParentDirectory(), settings.getParentDirectory());

    {
        const InstanceLock first (lockFile);
        EXPECT_FALSE (first.isHeldByAnotherProcess());
        EXPECT_TRUE (first.getProblem().isEmpty()) << first.getProblem();
        EXPECT_TRUE (lockFile.existsAsFile()) << "made with its folder";

        const InstanceLock second (lockFile);
        EXPECT_TRUE (second.isHeldByAnotherProcess());
        EXPECT_TRUE (second.getProblem().isEmpty());

        // Other settings (another home, another user) have a lock of their own.
        const InstanceLock elsewhere (InstanceLock::besideSettingsFile (folder.getChildFile ("other/Tessel.settings")));
        EXPECT_FALSE (elsewhere.isHeldByAnotherProcess());
    }

    const InstanceLock next (lockFile);
    EXPECT_FALSE (next.isHeldByAnotherProcess()) << "the lock goes with its holder";
}

TEST (InstanceLock, AFolderThatCannotBeWrittenDoesNotKeepTheProgramFromRunning)
{
    TemporaryFolder folder;
    const auto blocked = folder.getChildFile ("file-in-the-way");
    ASSERT_TRUE (blocked.replaceWithText ("not a folder"));

    const InstanceLock lock (blocked.getChildFile ("Tessel.lock"));
    EXPECT_FALSE (lock.isHeldByAnotherProcess());
    EXPECT_TRUE (lock.getProblem().startsWith ("cannot open ")) << lock.getProblem();
}
