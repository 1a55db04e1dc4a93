#include "app/AppInfo.h"

QString sHelpText()
{
    const QString sURL = QString::fromLatin1(ksInfoURL);
    const qsizetype iSplit = sURL.indexOf(QLatin1Char('/'), 8) + 1; // after the host
    return QStringLiteral("GX512, a data harvester for small networked devices, by the GX512 team.\n"
                          "Information at....\n"
                          "  %1\n"
                          "    %2")
        .arg(sURL.left(iSplit), sURL.mid(iSplit));
}
