#pragma once
// Helpers shared by the tests: scripted dialogs, a temporary working folder, a
// settable clock, and the three windows made with those seams.

#include "app/Dialogs.h"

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

// Records every message box and input box; answers input boxes from a script.
class TScriptedDialogs : public TDialogs {
public:
    void ShowMessage(const QString& sText) override { lsMessages << sText; }
    // An empty script answers with sDefault, as if OK was pressed.
    std::optional<QString> InputBox(const QString& sCaption, const QString& sPrompt,
                                    const QString& sDefault) override;

    QStringList lsMessages;
    QStringList lsInputPrompts;                   // caption, then prompt, per input box
    std::deque<std::optional<QString>> dqAnswers; // nullopt: the user cancels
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
struct TFakeClock {
    QDateTime dtNow{QDate(2019, 3, 5), QTime(10, 7, 5, 300)};
    std::function<QDateTime()> Fn()
    {
        return [this] { return dtNow; };
    }
};

std::string ReadFileBytes(const QString& sPath);

// A page of the device's form, with CR LF breaks: seven lines, the format line (line 8),
// sDataLine (line 9), and a closing line.
std::string sDevicePageWithDataLine(const std::string& sDataLine);
// The records among the lines of a data-log file's bytes, in order: the notice and the
// heading lines are left out.
std::vector<std::string> lsDataLogRecords(const std::string& sLog);
void WriteFileBytes(const QString& sPath, const std::string& sBytes);
