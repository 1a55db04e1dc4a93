/*
 * Checks that asking whether a folder can take a new file harms nothing in it. A fixture puts a
 * user's file and a link at names a probe might use, the tests run both probe functions on it, and
 * the fixture then compares contents and names. The other tests cover a locked folder, a missing
 * one and an empty name.
 */
#include "files/WriteTests.h"
#include "tests/common/FileFaults.h"
#include "tests/common/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using ::testing::UnorderedElementsAre;

// A folder that holds, at the names the old write test wrote and deleted, a user's file
// and a link to another of the user's files.
struct TUserFiles {
    QTemporaryDir dir;
    // Built from dir, so dir must stay declared above it: members are initialised in order of
    // declaration.
    QString sImage = dir.filePath(QStringLiteral("tmp.jpg"));
    TUserFiles()
    {
        WriteFileBytes(dir.filePath(QStringLiteral("tmp.jpgx")), "MINE");
        WriteFileBytes(dir.filePath(QStringLiteral("precious.txt")), "PRECIOUS");
        QFile::link(dir.filePath(QStringLiteral("precious.txt")), dir.filePath(QStringLiteral("graph.jpgx")));
    }
    void ExpectUntouched() const
    {
        EXPECT_EQ(ReadFileBytes(dir.filePath(QStringLiteral("tmp.jpgx"))), "MINE");
        EXPECT_EQ(ReadFileBytes(dir.filePath(QStringLiteral("precious.txt"))), "PRECIOUS");
        EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("graph.jpgx"))).isSymLink());
        // The full list must match, so a probe file left behind fails too, even a hidden one.
        EXPECT_THAT(QDir(dir.path()).entryList(QDir::Files | QDir::System | QDir::Hidden),
                    UnorderedElementsAre(QStringLiteral("tmp.jpgx"), QStringLiteral("precious.txt"),
                                         QStringLiteral("graph.jpgx")));
    }
};

TEST(WriteProbe, AFileAndALinkAtTheOldProbeNamesSurviveUntouched)
{
    TUserFiles u;
    EXPECT_TRUE(boTestCanWriteBeside(u.sImage));
    // With an x appended this is graph.jpgx, the link; a write through it would reach
    // precious.txt.
    EXPECT_TRUE(boTestCanWriteBeside(u.dir.filePath(QStringLiteral("graph.jpg"))));
    EXPECT_TRUE(boCanCreateFileIn(u.dir.path()));
    u.ExpectUntouched();
}

TEST(WriteProbe, AFolderThatTakesNoNewFileFailsAndIsLeftAsItWas)
{
    TUserFiles u;
    // Declared after u, so it is destroyed before u's folder is removed.
    const TImmutable locked(u.dir.path());
    GX_SKIP_IF_NOT_MADE(locked);
    EXPECT_FALSE(boTestCanWriteBeside(u.sImage));
    EXPECT_FALSE(boCanCreateFileIn(u.dir.path()));
    u.ExpectUntouched();
}

TEST(WriteProbe, AMissingFolderOrNoNameFails)
{
    QTemporaryDir dir;
    EXPECT_FALSE(boTestCanWriteBeside(dir.filePath(QStringLiteral("gone/tmp.jpg"))));
    EXPECT_FALSE(boTestCanWriteBeside(QStringLiteral("")));
    EXPECT_FALSE(QDir(dir.filePath(QStringLiteral("gone"))).exists());
}

} // namespace
