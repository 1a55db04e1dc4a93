#include "app/SettingsLocation.h"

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

QString sSettingsFileFor(const QString& sProgramFolder, const QString& sConfigHome)
{
    const QString sBeside = QDir(sProgramFolder).filePath(QString::fromLatin1(ksSettingsFileName));
    // access() asks the system itself, so a read-only mount and an immutable folder count
    // as read-only for root too.
    if (::access(QFile::encodeName(sProgramFolder).constData(), W_OK) == 0)
        return sBeside;

    const QString sFolder = QDir(sConfigHome).filePath(QStringLiteral("GX512"));
    const QString sFile = QDir(sFolder).filePath(QString::fromLatin1(ksSettingsFileName));
    if (!QFileInfo::exists(sFile)) {
        QDir().mkpath(sFolder);
        // Only a regular file is copied: a device or a pipe would never end.
        if (QFileInfo(sBeside).isFile())
            QFile::copy(sBeside, sFile);
    }
    return sFile;
}
