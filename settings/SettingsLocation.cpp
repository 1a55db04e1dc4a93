#include "settings/SettingsLocation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

#include <sys/stat.h>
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

bool boMakePrivateFolders(const QString& sPath)
{
    const QString sClean = QDir::cleanPath(QDir(sPath).absolutePath());
    // From the top down: each part that is missing is made, owner only.
    qsizetype i = 0;
    while (i >= 0) {
        i = sClean.indexOf(QLatin1Char('/'), i + 1);
        const QString sPart = i < 0 ? sClean : sClean.left(i);
        if (sPart.isEmpty())
            continue;
        const QByteArray baPart = QFile::encodeName(sPart);
        if (::mkdir(baPart.constData(), 0700) == 0 || errno == EEXIST)
            continue;
        return false;
    }
    struct stat st {};
    return ::stat(QFile::encodeName(sClean).constData(), &st) == 0 && S_ISDIR(st.st_mode);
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
        (void)boMakePrivateFolders(QFileInfo(sFile).path()); // a failure shows when the file is saved
        // Only a regular file is copied: a device or a pipe would never end.
        if (QFileInfo(sBeside).isFile())
            QFile::copy(sBeside, sFile);
    }
    return sFile;
}
