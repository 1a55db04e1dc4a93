#include "files/WriteTests.h"

#include "files/AtomicFile.h"
#include "files/TextFileNS4.h"

bool boTestCanSaveMemoToFile(const QStringList& meLinesTmp, const QString& sFilename) noexcept
{
    try {
        if (sFilename.isEmpty())
            return false; // names no file
        QByteArray ba;
        for (const QString& s : meLinesTmp)
            ba.append(s.toLatin1()).append(ksLineEnd.data(), qsizetype(ksLineEnd.size()));
        return sWriteFileInPlace(sFilename, ba).isEmpty();
    } catch (...) {
        return false;
    }
}
