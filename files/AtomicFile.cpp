#include "files/AtomicFile.h"

#include <QSaveFile>

QString sWriteFileAtomically(const QString& sPath, QByteArrayView bytes)
{
    QSaveFile f(sPath);
    if (!f.open(QIODevice::WriteOnly))
        return f.errorString();
    if (f.write(bytes.data(), bytes.size()) != bytes.size()) {
        const QString sReason = f.errorString();
        f.cancelWriting();
        return sReason;
    }
    if (!f.commit())
        return f.errorString();
    return {};
}
