#pragma once
// Files that another program reads while this one rewrites them (the published image,
// the page of the last fetch) are written whole or not at all.

#include <QByteArrayView>
#include <QString>

// Writes the bytes to a temporary file in the folder of sPath and renames it over sPath,
// so that a reader of sPath sees the old file or the new one, never a part. Returns the
// reason of a failure, empty on success; on failure sPath is untouched.
[[nodiscard]] QString sWriteFileAtomically(const QString& sPath, QByteArrayView bytes);
