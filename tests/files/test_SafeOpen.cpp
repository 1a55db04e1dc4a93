// A shared working folder (mode 1777): another user plants links at every name the
// program writes there. None is followed, none of the victim's own files is touched, and
// the user's own link (the image linked into a web server's folder) is followed.

#include "files/AtomicFile.h"
#include "files/SafeOpen.h"
#include "files/TextFileNS4.h"
#include "tests/common/OtherUser.h"
#include "tests/common/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The names the program writes in the working folder and the image's folder.
const std::vector<std::string> kNames{
    "ScratchFileGX512.txt", "DtLgGX512.txt", "DtLgGX512.txt.summary", "tmp.jpg", "tmp.html",
    "tmp-day.png",          "tmp-week.png"};

// Each writer of the program, given a path in the shared folder; true when it wrote.
bool boWriteAsTheProgramDoes(const std::string& sName, const std::string& sPath)
{
    const QString qs = QString::fromStdString(sPath);
    if (sName == "ScratchFileGX512.txt")
        return sWriteFileInPlace(qs, "page\r\n").isEmpty();
    if (sName == "DtLgGX512.txt") {
        try {
            TTextFileNS4 df(sPath);
            df.WriteLine("26c16h05,0,255,  12");
            df.Sync();
            df.Close();
            return true;
        } catch (const std::exception& e) {
            EXPECT_NE(std::string(e.what()).find(ksOthersLinkRefused), std::string::npos) << e.what();
            return false;
        }
    }
    if (sName == "DtLgGX512.txt.summary") {
        std::string sWhy;
        const int fd = iOpenForWriting(sPath, O_WRONLY, 0666, sWhy); // the summary's update in place
        if (fd >= 0)
            ::close(fd);
        EXPECT_TRUE(fd >= 0 || !sWhy.empty());
        return fd >= 0;
    }
    const QString sWhy = sWriteFileAtomically(qs, "image");
    EXPECT_TRUE(sWhy.isEmpty() || sWhy == QString::fromLatin1(ksOthersLinkRefused)) << sWhy.toStdString();
    return sWhy.isEmpty();
}

// A sticky folder every user may write (where the kernel may refuse such links itself, with
// fs.protected_symlinks), and a folder a group may write, where no kernel setting does.
class SharedFolder : public ::testing::TestWithParam<bool> {};

TEST_P(SharedFolder, NoLinkOfAnotherUserIsFollowedAndTheUsersOwnIs)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "another user's links need root to make";
    const bool boSticky = GetParam();
    QTemporaryDir top;
    ASSERT_EQ(::chmod(QFile::encodeName(top.path()).constData(), 0755), 0);
    const std::string sShared = top.filePath(QStringLiteral("shared")).toStdString();
    const std::string sPrivate = top.filePath(QStringLiteral("victim")).toStdString();
    ASSERT_EQ(::mkdir(sShared.c_str(), 0700), 0);
    if (boSticky) {
        ASSERT_EQ(::chmod(sShared.c_str(), 01777), 0);
    } else {
        ASSERT_EQ(::chown(sShared.c_str(), 0, kNobody), 0);
        ASSERT_EQ(::chmod(sShared.c_str(), 0775), 0);
    }
    ASSERT_EQ(::mkdir(sPrivate.c_str(), 0700), 0);
    for (const std::string& sName : kNames) {
        const std::string sVictim = sPrivate + "/" + sName;
        WriteFileBytes(QString::fromStdString(sVictim), "the victim's own " + sName + "\n");
        ASSERT_EQ(::chmod(sVictim.c_str(), 0600), 0);
        ASSERT_TRUE(boPlantLinkAsNobody(sVictim, sShared + "/" + sName)) << sName;
    }
    for (const std::string& sName : kNames) {
        EXPECT_FALSE(boWriteAsTheProgramDoes(sName, sShared + "/" + sName)) << sName;
        EXPECT_EQ(ReadFileBytes(QString::fromStdString(sPrivate + "/" + sName)),
                  "the victim's own " + sName + "\n")
            << sName;
        struct stat st {};
        EXPECT_EQ(::lstat((sShared + "/" + sName).c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode)) << sName << ": the planted link was replaced";
    }

    // The user's own link: the image goes where it points, and the link stays.
    const std::string sWebRoot = top.filePath(QStringLiteral("www")).toStdString();
    ASSERT_EQ(::mkdir(sWebRoot.c_str(), 0755), 0);
    const std::string sOwnLink = sPrivate + "/own.jpg";
    ASSERT_EQ(::symlink((sWebRoot + "/tmp.jpg").c_str(), sOwnLink.c_str()), 0);
    EXPECT_TRUE(boWriteAsTheProgramDoes("tmp.jpg", sOwnLink));
    EXPECT_EQ(ReadFileBytes(QString::fromStdString(sWebRoot + "/tmp.jpg")), "image");
    struct stat st {};
    EXPECT_EQ(::lstat(sOwnLink.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
}

INSTANTIATE_TEST_SUITE_P(Folders, SharedFolder, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Sticky1777" : "GroupWritable"; });

} // namespace
