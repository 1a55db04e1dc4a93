#include "settings/SettingsLocation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

QString sUserConfigHome()
{
    const QString sXdg = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (QDir::isAbsolutePath(sXdg))
        return sXdg;
    return QDir::homePath() + QStringLiteral("/.config");
}

QString sUserDataHome()
{
    const QString sXdg = qEnvironmentVariable("XDG_DATA_HOME");
    if (QDir::isAbsolutePath(sXdg))
        return sXdg;
    return QDir::homePath() + QStringLiteral("/.local/share");
}

QString sSettingsFileIn(const QString& sProgramFolder, const QString& sConfigHome)
{
    // access() asks the system itself, so a read-only mount and an immutable folder count
    // as read-only for root too.
    if (::access(QFile::encodeName(sProgramFolder).constData(), W_OK) == 0)
        return QDir(sProgramFolder).filePath(QString::fromLatin1(ksSettingsFileName));
    return QDir(sConfigHome).filePath(QStringLiteral("GX512/") + QString::fromLatin1(ksSettingsFileName));
}

QString sSettingsFileFor(const QString& sProgramFolder, const QString& sConfigHome)
{
    const QString sFile = sSettingsFileIn(sProgramFolder, sConfigHome);
    const QString sBeside = QDir(sProgramFolder).filePath(QString::fromLatin1(ksSettingsFileName));
    if (sFile != sBeside && !QFileInfo::exists(sFile)) {
        QDir().mkpath(QFileInfo(sFile).path());
        // Only a regular file is copied: a device or a pipe would never end.
        if (QFileInfo(sBeside).isFile())
            QFile::copy(sBeside, sFile);
    }
    return sFile;
}
