/*
 * Composes the Help text, with the address split after its host.
 */
#include "app/AppInfo.h"

QString sHelpText(const QString& sInfoURL)
{
    const QString sMaker =
        QStringLiteral("GX512, a data harvester for small networked devices, by the GX512 team.\n");
    if (sInfoURL.isEmpty())
        return sMaker + QString::fromLatin1(ksNoInfoURLMsg);
    const qsizetype iSplit = sInfoURL.indexOf(QLatin1Char('/'), 8) + 1; // after the host
    return sMaker + QStringLiteral("Information at....\n"
                                   "  %1\n"
                                   "    %2")
                        .arg(sInfoURL.left(iSplit), sInfoURL.mid(iSplit));
}
