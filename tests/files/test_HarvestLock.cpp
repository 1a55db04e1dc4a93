/*
 * Checks that one process at a time holds the harvest lock of a folder. Helper processes ask for
 * the lock and print "held" or "refused" with the holder's pid, while the test asks for it in its
 * own process, so both sides are seen. The first helper must be killed before the test can take
 * the lock itself. The last test checks only the wording of the refusal.
 */
#include "files/DataLog.h"
#include "files/HarvestLock.h"
#include "tests/common/ChildProcess.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

TEST(HarvestLock, ASecondHarvesterIsRefusedAndNamesTheFirstUntilItDies)
{
    QTemporaryDir dir;
    const std::string sFolder = dir.path().toStdString();
    const std::string sLog = sFolder + "/" + ksDataLogFileName;
    {
        TChildProcess first({GX_FILES_HELPER, "hold-lock", sFolder});
        ASSERT_EQ(first.sReadLine(), "held " + std::to_string(first.pid()));

        const THarvestLock second(sLog);
        EXPECT_FALSE(second.boHeld());
        EXPECT_EQ(second.sError(), "");
        // Being refused is not an error: sError stays empty and the holder's pid explains the
        // refusal. A lock that could not be made is the other case, with sError filled.
        EXPECT_EQ(second.iHolderPid(), first.pid());
        EXPECT_EQ(second.sLockPath(), sFolder + "/DtLgGX512.lock");

        TChildProcess third({GX_FILES_HELPER, "hold-lock", sFolder});
        // The test's own refused attempt must leave the holder's pid in place, or this helper
        // would name the wrong process.
        EXPECT_EQ(third.sReadLine(), "refused " + std::to_string(first.pid()));
        first.Kill(); // SIGKILL: the kernel gives the lock back
    }
    const THarvestLock after(sLog);
    EXPECT_TRUE(after.boHeld());
    TChildProcess other({GX_FILES_HELPER, "hold-lock", sFolder});
    EXPECT_EQ(other.sReadLine(), "refused " + std::to_string(::getpid()));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(sLog))); // nothing of the data log is touched
}

TEST(HarvestLock, ALinkAtTheLockFilesNameIsNotFollowed)
{
    QTemporaryDir dir;
    const QString sTarget = dir.filePath(QStringLiteral("precious.txt"));
    QFile f(sTarget);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("PRECIOUS");
    f.close();
    ASSERT_TRUE(QFile::link(sTarget, dir.filePath(QStringLiteral("DtLgGX512.lock"))));
    const THarvestLock lock((dir.path() + u'/' + QLatin1String(ksDataLogFileName)).toStdString());
    EXPECT_FALSE(lock.boHeld());
    EXPECT_NE(lock.sError(), "");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "PRECIOUS");
}

TEST(HarvestLock, TheMessageNamesTheOtherProcessAndTheFolderInOneSentence)
{
    EXPECT_EQ(sAnotherHarvesterMsg(1234, "/srv/gx"),
              "Another GX512 (process 1234) is already harvesting in /srv/gx: this one ends without writing "
              "anything.");
    // A pid of 0 drops the whole parenthesis.
    EXPECT_EQ(sAnotherHarvesterMsg(0, "/srv/gx"),
              "Another GX512 is already harvesting in /srv/gx: this one ends without writing anything.");
}

} // namespace
