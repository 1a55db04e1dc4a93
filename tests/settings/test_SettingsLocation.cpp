// Where the settings file lives: beside the program while its folder takes writes, else
// in the user's configuration folder, started from the file beside the program.

#include "settings/SettingsLocation.h"
#include "tests/common/FileFaults.h"
#include "tests/common/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

struct TFolders {
    QTemporaryDir dir;
    QString sProgram = dir.filePath(u"bin"_s);
    QString sConfig = dir.filePath(u"config"_s);
    QString sBeside = sProgram + u"/GX512ini.txt"_s;
    QString sOwn = sConfig + u"/GX512/GX512ini.txt"_s;
    TFolders() { QDir().mkpath(sProgram); }
};

TEST(SettingsLocation, BesideAWritableProgramNothingMoves)
{
    TFolders f;
    WriteFileBytes(f.sBeside, "[MainElements]\r\nPage=a.htm\r\n");
    EXPECT_EQ(sSettingsFileFor(f.sProgram, f.sConfig), f.sBeside);
    EXPECT_FALSE(QFileInfo::exists(f.sConfig));
}

TEST(SettingsLocation, AReadOnlyProgramFolderSendsTheFileToTheConfigFolder)
{
    TFolders f;
    WriteFileBytes(f.sBeside, "[MainElements]\r\nPage=a.htm\r\n");
    TImmutable locked(f.sProgram);
    GX_SKIP_IF_NOT_MADE(locked);

    EXPECT_EQ(sSettingsFileFor(f.sProgram, f.sConfig), f.sOwn);
    EXPECT_EQ(ReadFileBytes(f.sOwn), "[MainElements]\r\nPage=a.htm\r\n") << "the first use starts from it";
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(f.sConfig + u"/GX512"_s).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 077, 0u) << "the folder made for it is its user's alone";

    // Later uses keep the user's own file, whatever lies beside the program.
    WriteFileBytes(f.sOwn, "[MainElements]\r\nPage=mine.htm\r\n");
    EXPECT_EQ(sSettingsFileFor(f.sProgram, f.sConfig), f.sOwn);
    EXPECT_EQ(ReadFileBytes(f.sOwn), "[MainElements]\r\nPage=mine.htm\r\n");
}

TEST(SettingsLocation, APipeBesideTheProgramIsNotCopied)
{
    TFolders f;
    ASSERT_EQ(::mkfifo(QFile::encodeName(f.sBeside).constData(), 0600), 0);
    TImmutable locked(f.sProgram);
    GX_SKIP_IF_NOT_MADE(locked);

    EXPECT_EQ(sSettingsFileFor(f.sProgram, f.sConfig), f.sOwn);
    EXPECT_FALSE(QFileInfo::exists(f.sOwn));
    EXPECT_TRUE(QFileInfo(f.sConfig + u"/GX512"_s).isDir());
}

TEST(SettingsLocation, ConfigHomeFollowsXdgWhenItIsAnAbsolutePath)
{
    const bool boWasSet = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
    const QByteArray sOld = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", "/srv/cfg");
    EXPECT_EQ(sUserConfigHome(), u"/srv/cfg"_s);
    qputenv("XDG_CONFIG_HOME", "relative/cfg");
    EXPECT_EQ(sUserConfigHome(), QDir::homePath() + u"/.config"_s);
    if (boWasSet)
        qputenv("XDG_CONFIG_HOME", sOld);
    else
        qunsetenv("XDG_CONFIG_HOME");
}

// The folders made for the settings and the data of an instance are their user's alone,
// under the usual umask; a folder that was there keeps its mode.
TEST(SettingsLocation, FoldersMadeForTheProgramAreOwnerOnly)
{
    const mode_t old = ::umask(022);
    struct TRestore {
        mode_t m;
        ~TRestore() { ::umask(m); }
    } restore{old};
    QTemporaryDir dir;
    const auto mode = [](const QString& sPath) {
        struct stat st {};
        EXPECT_EQ(::stat(QFile::encodeName(sPath).constData(), &st), 0) << sPath.toStdString();
        return st.st_mode & 07777;
    };
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    ASSERT_TRUE(boMakePrivateFolders(dir.filePath(u"config/GX512/greenhouse"_s)));
    EXPECT_EQ(mode(dir.path()), 0755u);
    for (const char* sPart : {"config", "config/GX512", "config/GX512/greenhouse"})
        EXPECT_EQ(mode(dir.filePath(QLatin1String(sPart))), 0700u) << sPart;
    EXPECT_TRUE(boMakePrivateFolders(dir.filePath(u"config/GX512/greenhouse"_s))); // again: nothing to make

    WriteFileBytes(dir.filePath(u"file"_s), "");
    EXPECT_FALSE(boMakePrivateFolders(dir.filePath(u"file/below"_s)));
}

} // namespace
