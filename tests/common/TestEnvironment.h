#pragma once
// What every test program sets before its application object: a platform that needs no
// display, where the built programs are, and a home of its own. No test, nor a program it
// starts (GX512, Chromium, ...), writes into the user's own home: each test program has a
// home and XDG folders of its own, removed at its end.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QtGlobal>

class TTestEnvironment {
public:
    explicit TTestEnvironment(const char* sBuildDir)
        : m_home(QDir::tempPath() + QStringLiteral("/gx512-test-home-XXXXXX"))
    {
        qputenv("QT_QPA_PLATFORM",
                qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
        if (qEnvironmentVariableIsEmpty("GX512_BUILD_DIR"))
            qputenv("GX512_BUILD_DIR", sBuildDir);
        if (!m_home.isValid())
            return;
        const QByteArray sHome = QFile::encodeName(m_home.path());
        const struct {
            const char* pszName;
            const char* pszSub;
        } aFolders[] = {{"XDG_CONFIG_HOME", "/.config"},
                        {"XDG_DATA_HOME", "/.local/share"},
                        {"XDG_CACHE_HOME", "/.cache"},
                        {"XDG_STATE_HOME", "/.local/state"},
                        {"XDG_RUNTIME_DIR", "/runtime"}};
        qputenv("HOME", sHome);
        for (const auto& f : aFolders) {
            QDir().mkpath(QFile::decodeName(sHome + f.pszSub));
            qputenv(f.pszName, sHome + f.pszSub);
        }
        QFile::setPermissions(QFile::decodeName(sHome + "/runtime"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // Empty when the home is ready; else why the tests cannot run.
    QString sError() const
    {
        return m_home.isValid()
                   ? QString()
                   : QStringLiteral("cannot make a home folder for the tests: ") + m_home.errorString();
    }

private:
    QTemporaryDir m_home;
};
