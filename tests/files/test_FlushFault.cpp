/*
 * Tests what happens to records while the data-log file refuses them: where they are spilled, what
 * the user is told and how often. The folder tests set environment variables for a short scope,
 * because the user's data folder is derived from them. The spill tests make settings folders and
 * rescue files immutable and follow each spill to the file it ends up in. The last test steps a
 * reporter through good and failed flushes to check that each fault is told once.
 */
#include "files/FlushFault.h"
#include "tests/common/FileFaults.h"
#include "tests/common/TestSupport.h"

#include <QDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// An environment variable set (or unset, with nullptr) for the life of the object.
class TEnv {
public:
    TEnv(const char* sName, const char* sValue) : m_sName(sName)
    {
        // The old value is copied before the variable is changed, since the pointer from getenv
        // need not stay valid after setenv or unsetenv.
        if (const char* s = std::getenv(sName))
            m_osOld = s;
        if (sValue)
            ::setenv(sName, sValue, 1);
        else
            ::unsetenv(sName);
    }
    // Puts back the state found at construction, which includes being unset, so that a later test
    // doesn't see this one's folders.
    ~TEnv()
    {
        if (m_osOld)
            ::setenv(m_sName.c_str(), m_osOld->c_str(), 1);
        else
            ::unsetenv(m_sName.c_str());
    }

private:
    std::string m_sName;
    // Empty means that the variable was not set, which differs from being set to an empty string.
    std::optional<std::string> m_osOld;
};

TEST(UserDataFolder, XdgDataHomeWhenAbsoluteElseTheHomeFolders)
{
    {
        const TEnv xdg("XDG_DATA_HOME", "/srv/data");
        const TEnv home("HOME", "/home/ann");
        EXPECT_EQ(sUserDataFolder(), "/srv/data/GX512");
        EXPECT_THAT(RescueFolders("/opt/gx"), ElementsAre("/opt/gx", "/srv/data/GX512"));
    }
    {
        // A relative path in XDG_DATA_HOME is ignored and the folder under HOME is used in its
        // place.
        const TEnv xdg("XDG_DATA_HOME", "relative/data");
        const TEnv home("HOME", "/home/ann");
        EXPECT_EQ(sUserDataFolder(), "/home/ann/.local/share/GX512");
    }
    {
        // With neither variable there is no user folder: the name is empty, and RescueFolders
        // leaves it out instead of passing on an empty entry, which RescueLines would take for the
        // working folder.
        const TEnv xdg("XDG_DATA_HOME", nullptr);
        const TEnv home("HOME", nullptr);
        EXPECT_EQ(sUserDataFolder(), "");
        EXPECT_THAT(RescueFolders("/opt/gx"), ElementsAre("/opt/gx"));
    }
}

// The order of the members matters. The paths are built from dir, and xdg must be set before spill
// is initialised, because RescueFolders reads the environment at that moment. On destruction the
// variable is restored before the temporary folder goes.
struct TSpillDir {
    QTemporaryDir dir;
    QString sSettings = dir.filePath(QStringLiteral("settings"));
    QString sXdg = dir.filePath(QStringLiteral("xdg"));
    TEnv xdg{"XDG_DATA_HOME", sXdg.toLocal8Bit().constData()};
    TRescueSpill spill{RescueFolders(sSettings.toStdString())};

    // Only the settings folder is made; the xdg folder stays missing so that the tests can see
    // whether a spill creates it.
    TSpillDir() { QDir().mkpath(sSettings); }
};

TEST(RescueSpill, EachSpillMakesAWholeRescueFileOfItsOwnNeverAnAppend)
{
    TSpillDir d;
    const std::vector<std::string> ls1{"a,1", "a,2"}, ls2{"b,1"};
    const TRescueResult r1 = d.spill.Spill(ls1, "20261216-170005");
    EXPECT_EQ(r1.sPath,
              (d.sSettings + QStringLiteral("/DtLgGX512-unsaved-20261216-170005.txt")).toStdString());
    // Still the same fault, but the second spill must not be added to the first one's file.
    const TRescueResult r2 = d.spill.Spill(ls2, "20261216-170011");
    EXPECT_EQ(r2.sPath,
              (d.sSettings + QStringLiteral("/DtLgGX512-unsaved-20261216-170011.txt")).toStdString());
    EXPECT_EQ(ReadFileBytes(QString::fromStdString(r1.sPath)), sCrLf({"a,1", "a,2"}));
    EXPECT_EQ(ReadFileBytes(QString::fromStdString(r2.sPath)), sCrLf({"b,1"}));
    d.spill.EndFault();
    // Reuses the first stamp after the fault has ended. That name is taken, so the file gets "-2"
    // and the first one is not touched.
    const TRescueResult r3 = d.spill.Spill({"c,1"}, "20261216-170005");
    EXPECT_EQ(r3.sPath,
              (d.sSettings + QStringLiteral("/DtLgGX512-unsaved-20261216-170005-2.txt")).toStdString());
    EXPECT_EQ(ReadFileBytes(QString::fromStdString(r3.sPath)), sCrLf({"c,1"}));
    EXPECT_FALSE(QDir(d.sXdg).exists()); // the user's data folder is made only when needed
}

TEST(RescueSpill, ASettingsFolderThatTakesNothingSendsTheRecordsToTheUsersDataFolder)
{
    TSpillDir d;
    const TImmutable locked(d.sSettings);
    GX_SKIP_IF_NOT_MADE(locked);
    const TRescueResult r = d.spill.Spill({"a,1"}, "20261216-170005");
    // The folder xdg/GX512 did not exist before, so the spill has to make it on the way.
    EXPECT_EQ(r.sPath,
              (d.sXdg + QStringLiteral("/GX512/DtLgGX512-unsaved-20261216-170005.txt")).toStdString());
    EXPECT_EQ(ReadFileBytes(QString::fromStdString(r.sPath)), sCrLf({"a,1"}));
    EXPECT_THAT(QDir(d.sSettings).entryList(QDir::Files), IsEmpty());
}

TEST(RescueSpill, ARescueFileThatStopsTakingLinesIsFollowedByANewOneAndNothingIsLost)
{
    TSpillDir d;
    const TRescueResult r1 = d.spill.Spill({"a,1"}, "20261216-170005");
    ASSERT_FALSE(r1.sPath.empty());
    // Locks the rescue file and not its folder, so a new file can still be made beside it.
    const TImmutable locked(QString::fromStdString(r1.sPath));
    GX_SKIP_IF_NOT_MADE(locked);
    const TRescueResult r2 = d.spill.Spill({"b,1", "b,2"}, "20261216-170011");
    EXPECT_EQ(r2.sPath,
              (d.sSettings + QStringLiteral("/DtLgGX512-unsaved-20261216-170011.txt")).toStdString());
    EXPECT_EQ(ReadFileBytes(QString::fromStdString(r1.sPath)), sCrLf({"a,1"}));
    EXPECT_EQ(ReadFileBytes(QString::fromStdString(r2.sPath)), sCrLf({"b,1", "b,2"}));
    // sFile follows the latest spill, not the first file of the fault.
    EXPECT_EQ(d.spill.sFile(), r2.sPath);
}

TEST(RescueSpill, NowhereToWriteSaysWhyForEachPlace)
{
    TSpillDir d;
    const TImmutable lockedSettings(d.sSettings);
    GX_SKIP_IF_NOT_MADE(lockedSettings);
    // Both locks are needed: the flag on the top folder stops new entries directly in it, but not
    // new files inside the settings folder.
    const TImmutable lockedTop(d.dir.path()); // the user's data folder cannot be made
    GX_SKIP_IF_NOT_MADE(lockedTop);
    const TRescueResult r = d.spill.Spill({"a,1"}, "20261216-170005");
    EXPECT_EQ(r.sPath, "");
    EXPECT_EQ(r.lsFailures.size(), 2u);
    // Not lost while the program runs: they wait, and the next flush tries again.
    const std::string sMsg = sFlushFaultMsg({"a,1"}, "X", r);
    EXPECT_THAT(sMsg, HasSubstr("No rescue file could be made either"));
    EXPECT_THAT(sMsg, Not(HasSubstr("lost")));
}

TEST(FlushFaultMsg, TheFirstMessageOfAFaultSaysLaterRecordsFollowSilently)
{
    // lsFailures stays empty and sPath is set, as after a spill that worked in the first folder.
    TRescueResult r;
    r.sPath = "/opt/gx/DtLgGX512-unsaved-20261216-170005.txt";
    EXPECT_EQ(
        sFlushFaultMsg({"a,1", "a,2"}, "Cannot open \"DtLgGX512.txt\" for appending: Operation not permitted",
                       r),
        "2 records could not be written to the data-log file \"DtLgGX512.txt\".\n"
        "Why: Cannot open \"DtLgGX512.txt\" for appending: Operation not permitted\n"
        "They were saved in \"/opt/gx/DtLgGX512-unsaved-20261216-170005.txt\". Add them to the data-log "
        "file by hand to keep the log complete.\n"
        "Until the data-log file can be written again, later records are saved in new rescue files in "
        "the same way, without another message.");
}

// ---- Told once per fault ----

struct TFaultStep {
    bool boFlushGood;
    bool boTell; // only for a failed flush
};

// A good flush ends the fault, and a second good one changes nothing. The failures at steps 0, 5
// and 7 each start a new fault and are told; those at steps 1 and 2 belong to the first fault and
// stay silent.
TEST(FaultReporter, TellsAtTheFirstFailedFlushOfEachFault)
{
    const std::vector<TFaultStep> steps{{false, true}, {false, false}, {false, false}, {true, false},
                                        {true, false}, {false, true},  {true, false},  {false, true}};
    TFaultReporter reporter;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE("flush " + std::to_string(i));
        if (steps[i].boFlushGood) {
            reporter.NoteGoodFlush();
            EXPECT_FALSE(reporter.boInFault());
        } else {
            // boTellFailure both notes the failure and answers whether to tell, so it is called
            // exactly once for each failed flush; a second call would already get the silent
            // answer.
            EXPECT_EQ(reporter.boTellFailure(), steps[i].boTell);
            EXPECT_TRUE(reporter.boInFault());
        }
    }
}

} // namespace
