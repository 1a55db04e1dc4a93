#include "files/WriteTests.h"

#include <QFile>

bool boTestCanSaveMemoToFile(const QStringList& meLinesTmp, const QString& sFilename) noexcept
{
    try {
        QFile f(sFilename);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        QByteArray ba;
        for (const QString& s : meLinesTmp)
            ba += s.toLatin1() + "\r\n";
        if (f.write(ba) != ba.size())
            return false;
        return f.flush() && f.error() == QFileDevice::NoError;
    } catch (...) {
        return false;
    }
}
