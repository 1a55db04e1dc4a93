#include "files/AtomicFile.h"
#include "tests/common/FileFaults.h"
#include "tests/common/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace std::string_literals;

namespace {

QByteArrayView View(const std::string& s)
{
    return QByteArrayView(s.data(), qsizetype(s.size()));
}

TEST(WriteFileAtomically, ReplacesTheFileByteForByteAndLeavesNothingElse)
{
    TTempWorkDir dir;
    const QString sPath = dir.File(QStringLiteral("graph.jpg"));
    WriteFileBytes(sPath, std::string(5000, 'o'));
    const std::string sBytes = "a\0b\xff\r\n"s;
    EXPECT_EQ(sWriteFileAtomically(sPath, View(sBytes)), QString());
    EXPECT_EQ(ReadFileBytes(sPath), sBytes);
    EXPECT_EQ(sWriteFileAtomically(sPath, View("new"s)), QString());
    EXPECT_EQ(ReadFileBytes(sPath), "new");
    EXPECT_EQ(QDir(dir.Path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("graph.jpg")});
}

TEST(WriteFileAtomically, AMissingFolderGivesAReasonAndWritesNothing)
{
    TTempWorkDir dir;
    const QString sReason = sWriteFileAtomically(dir.File(QStringLiteral("gone/graph.jpg")), View("x"s));
    EXPECT_FALSE(sReason.isEmpty());
    EXPECT_FALSE(QFile::exists(dir.File(QStringLiteral("gone/graph.jpg"))));
    EXPECT_TRUE(QDir(dir.Path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
}

// A full disk, and a file-size limit that a write runs into: the old file stays byte for
// byte and no temporary file is left, whether the new bytes would have filled part of a
// page or many pages.
TEST(WriteFileAtomically, AFullDiskOrASizeLimitKeepsTheOldFileAndSaysWhy)
{
    TSmallTmpfs disk(64 * 1024);
    GX_SKIP_IF_NOT_MADE(disk);
    const std::string sOld = "[My Own]\r\nKeep=this\r\n";
    for (const std::size_t cbNew : {std::size_t(100), std::size_t(40000)}) {
        for (const bool boSizeLimit : {false, true}) {
            SCOPED_TRACE((boSizeLimit ? "size limit, " : "full disk, ") + std::to_string(cbNew) + " bytes");
            const QString sPath = disk.File(QStringLiteral("GX512ini.txt"));
            WriteFileBytes(sPath, sOld);
            const std::string sNew(cbNew, 'n');
            QString sReason;
            if (boSizeLimit) {
                const TFileSizeLimit limit(50);
                sReason = sWriteFileAtomically(sPath, View(sNew));
            } else {
                disk.Fill();
                sReason = sWriteFileAtomically(sPath, View(sNew));
                disk.Free();
            }
            EXPECT_FALSE(sReason.isEmpty());
            EXPECT_EQ(ReadFileBytes(sPath), sOld);
            EXPECT_EQ(QDir(disk.Path()).entryList(QDir::Files | QDir::Hidden),
                      QStringList{QStringLiteral("GX512ini.txt")});
        }
    }
}

TEST(WriteFileAtomically, KeepsThePermissionsAndFollowsALink)
{
    TTempWorkDir dir;
    const QString sPath = dir.File(QStringLiteral("graph.jpg"));
    WriteFileBytes(sPath, "old");
    ASSERT_TRUE(QFile::setPermissions(sPath, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
    const QFile::Permissions before = QFile::permissions(sPath);
    ASSERT_TRUE(QFile::link(sPath, dir.File(QStringLiteral("published.jpg"))));
    EXPECT_EQ(
        sWriteFileAtomically(dir.File(QStringLiteral("published.jpg")), View("new"s), TDiskSync::kNoSync),
        QString());
    EXPECT_EQ(ReadFileBytes(sPath), "new");
    EXPECT_EQ(QFileInfo(dir.File(QStringLiteral("published.jpg"))).symLinkTarget(), sPath);
    EXPECT_EQ(QFile::permissions(sPath), before);
}

// Each write leaves the file holding its bytes and nothing else, whether the page before
// it was longer, shorter or of the same length.
TEST(WriteFileInPlace, LeavesExactlyTheNewBytes)
{
    TTempWorkDir dir;
    const QString sPath = dir.File(QStringLiteral("ScratchFileGX512.txt"));
    for (const std::string& sPage : {"a first page\r\n"s, "a much longer second page\r\nof two lines\r\n"s,
                                     "short\r\n"s, "SHORT\r\n"s, ""s, "after an empty one\r\n"s}) {
        EXPECT_EQ(sWriteFileInPlace(sPath, View(sPage)), QString());
        EXPECT_EQ(ReadFileBytes(sPath), sPage);
    }
}

// The page of the last fetch is written into the file itself: a folder that takes no new
// file still takes it, and an immutable file refuses it with a reason.
TEST(WriteFileInPlace, NeedsNoNewFileAndSaysWhyItFails)
{
    TTempWorkDir dir;
    const QString sPath = dir.File(QStringLiteral("ScratchFileGX512.txt"));
    WriteFileBytes(sPath, "a longer old page\r\n");
    {
        const TImmutable noNewFile(dir.Path());
        GX_SKIP_IF_NOT_MADE(noNewFile);
        EXPECT_EQ(sWriteFileInPlace(sPath, View("page\r\n"s)), QString());
    }
    EXPECT_EQ(ReadFileBytes(sPath), "page\r\n");
    const TImmutable fixed(sPath);
    GX_SKIP_IF_NOT_MADE(fixed);
    EXPECT_FALSE(sWriteFileInPlace(sPath, View("next\r\n"s)).isEmpty());
    EXPECT_EQ(ReadFileBytes(sPath), "page\r\n");
}

} // namespace
