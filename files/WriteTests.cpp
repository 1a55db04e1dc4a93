#include "files/WriteTests.h"

#include "files/AtomicFile.h"

bool boTestCanSaveMemoToFile(const QStringList& meLinesTmp, const QString& sFilename) noexcept
{
    try {
        if (sFilename.isEmpty())
            return false; // names no file
        QByteArray ba;
        for (const QString& s : meLinesTmp)
            ba += s.toLatin1() + "\r\n";
        return sWriteFileInPlace(sFilename, ba).isEmpty();
    } catch (...) {
        return false;
    }
}
