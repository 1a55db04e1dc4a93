#pragma once
// The guarded save: writes lines to a file and turns every failure into false.

#include <QString>
#include <QStringList>

// Saves meLinesTmp as the file sFilename, creating or replacing it, each line followed by
// CR LF (one byte per character, as the memos hold device bytes). Shows nothing and
// throws nothing: false is the only report of a failure.
bool boTestCanSaveMemoToFile(const QStringList& meLinesTmp, const QString& sFilename) noexcept;

// Whether a new file can be made in sFolder ("" is the current folder): makes a file of the
// program's own name that no file has yet ("GX512-write-test-<pid>-<n>.tmp", made
// exclusively, never through a link), writes a line into it, closes and deletes it. Every
// file that was there stays untouched. Throws nothing.
bool boCanCreateFileIn(const QString& sFolder) noexcept;

// Whether the file sPath can be saved as the program saves its image (a new file beside
// it, then renamed over it): boCanCreateFileIn on the folder of sPath. sPath itself, and
// a file or link of any other name, is left alone.
bool boTestCanWriteBeside(const QString& sPath) noexcept;
