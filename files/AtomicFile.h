#pragma once
// Whole-file saves: the settings file and the published image are written whole or not
// at all, and the page of the last fetch is written in place.

#include <QByteArrayView>
#include <QString>

// Whether a save waits for its bytes to reach the disk before the file takes their place.
enum class TDiskSync { kSync, kNoSync };

// Who may read the saved file: as the umask and an existing file's bits say, or its owner
// alone from its first byte on (a file that may hold a password).
enum class TFileAccess { kAsBefore, kOwnerOnly };

// Writes the bytes to a new temporary file in the folder of sPath, checking every write
// and the close, and only then renames it over sPath, so that a reader of sPath sees the
// old file or the new one, never a part and never an empty one. A link at sPath is
// followed; an existing file's permission bits carry over, unless access is kOwnerOnly:
// then the file is 0600 whatever it was. Returns the reason of a
// failure, empty on success; on failure sPath is byte for byte as it was and no
// temporary file is left.
[[nodiscard]] QString sWriteFileAtomically(const QString& sPath, QByteArrayView bytes,
                                           TDiskSync sync = TDiskSync::kSync,
                                           TFileAccess access = TFileAccess::kAsBefore);

// Replaces the contents of sPath (creating it if need be) by writing into the file
// itself, without a temporary file and without waiting for the disk: for a file that
// only shows the last state. Returns the reason of a failure, empty on success; after a
// failure the file may hold part of the bytes.
[[nodiscard]] QString sWriteFileInPlace(const QString& sPath, QByteArrayView bytes);
