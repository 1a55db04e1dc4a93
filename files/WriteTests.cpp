#include "files/WriteTests.h"

#include <QFile>

bool boTestCanSaveMemoToFile(const QStringList& meLinesTmp, const QString& sFilename) noexcept
{
    try {
        if (sFilename.isEmpty())
            return false; // QFile would warn on standard error; this routine reports nothing
        QByteArray ba;
        for (const QString& s : meLinesTmp)
            ba += s.toLatin1() + "\r\n";
        QFile f(sFilename);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        if (f.write(ba) != ba.size())
            return false;
        f.close(); // a failure to flush or close shows in error()
        return f.error() == QFileDevice::NoError;
    } catch (...) {
        return false;
    }
}
