#pragma once
// Helpers shared by the tests: the messages a harvest told, a temporary working folder, a
// settable clock, file bytes, lines, the device's page, and the built programs.

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// What a user was told, in its order: the harvest's messages and the windows' boxes; and
// the script of the answers to the windows' input boxes (TScriptedDialogs in
// tests/common/GX512Rig.h answers from it).
struct TMessageRecord {
    QStringList lsMessages;
    QStringList lsInputPrompts;                   // caption, then prompt, per input box
    std::deque<std::optional<QString>> dqAnswers; // nullopt: the user cancels; none: the default
};

// A fresh temporary folder that is the current folder for the life of the object.
class TTempWorkDir {
public:
    TTempWorkDir();
    ~TTempWorkDir();
    QString Path() const { return m_dir.path(); }
    QString File(const QString& sName) const { return m_dir.filePath(sName); }

private:
    QTemporaryDir m_dir;
    QString m_sPrevious;
};

// A clock that tests set and advance by hand.
// Its monotonic clock runs with the wall clock, unless a test steps the wall clock alone
// (msWallStep: how far the wall clock was set by hand, forward or back).
struct TFakeClock {
    QDateTime dtNow{QDate(2019, 3, 5), QTime(10, 7, 5, 300)};
    qint64 msWallStep = 0;
    std::function<QDateTime()> Fn()
    {
        return [this] { return dtNow; };
    }
    std::function<std::int64_t()> MonoFn()
    {
        return [this] { return dtNow.toMSecsSinceEpoch() - msWallStep; };
    }
    void StepWallClock(qint64 ms)
    {
        dtNow = dtNow.addMSecs(ms);
        msWallStep += ms;
    }
};

// The process's time zone (TZ) for the life of the object.
class TTimeZone {
public:
    explicit TTimeZone(const char* sZone);
    ~TTimeZone();
    TTimeZone(const TTimeZone&) = delete;
    TTimeZone& operator=(const TTimeZone&) = delete;

private:
    std::optional<std::string> m_osOld;
};

std::string ReadFileBytes(const QString& sPath);
void WriteFileBytes(const QString& sPath, const std::string& sBytes);

// The lines, each ended by CR LF, as the program writes its files.
std::string sCrLf(const std::vector<std::string>& ls);
// The lines as the memos show them: each byte one Latin-1 character.
QStringList QLines(const std::vector<std::string>& ls);

// A page of the device's form, with sBreak after every line: seven lines of HTML (the
// fourth is "<h1>Readings</h1>"), the format line (line 8), sDataLine (line 9), and a
// closing line.
std::string sDevicePageWithDataLine(const std::string& sDataLine, const std::string& sBreak = "\r\n");
// An HTTP/1.0 "200 OK" answer carrying sBody, with or without a Content-Length.
std::string sHttp10Answer(const std::string& sBody, bool boWithLength = true);
// The records among the lines of a data-log file's bytes, in order: the notice and the
// heading lines are left out.
std::vector<std::string> lsDataLogRecords(const std::string& sLog);
// The two heading lines that every run writes into the buffer memo and the data log.
std::vector<std::string> lsRunHeadingLines();

// The build folder, which holds the programs (GX512_BUILD_DIR, set by the test main).
QString sBuildDir();
// A copy of the built GX512 in sFolder, for a test that runs the program: the program
// reads its settings from its own folder, so the copy's settings are the test's own.
QString sCopyProgramTo(const QString& sFolder);
