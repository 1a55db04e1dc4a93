#include "files/AtomicFile.h"
#include "tests/common/TestSupport.h"

#include <QDir>
#include <QFile>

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
    const QString sPath = dir.File("graph.jpg");
    WriteFileBytes(sPath, std::string(5000, 'o'));
    const std::string sBytes = "a\0b\xff\r\n"s;
    EXPECT_EQ(sWriteFileAtomically(sPath, View(sBytes)), "");
    EXPECT_EQ(ReadFileBytes(sPath), sBytes);
    EXPECT_EQ(sWriteFileAtomically(sPath, View("new"s)), "");
    EXPECT_EQ(ReadFileBytes(sPath), "new");
    EXPECT_EQ(QDir(dir.Path()).entryList(QDir::Files | QDir::Hidden), QStringList{"graph.jpg"});
}

TEST(WriteFileAtomically, AMissingFolderGivesAReasonAndWritesNothing)
{
    TTempWorkDir dir;
    const QString sReason = sWriteFileAtomically(dir.File("gone/graph.jpg"), View("x"s));
    EXPECT_FALSE(sReason.isEmpty());
    EXPECT_FALSE(QFile::exists(dir.File("gone/graph.jpg")));
    EXPECT_TRUE(QDir(dir.Path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
}

} // namespace
