#pragma once
// The guarded save: writes lines to a file and turns every failure into false.

#include <QString>
#include <QStringList>

// Saves meLinesTmp as the file sFilename, creating or replacing it, each line followed by
// CR LF (one byte per character, as the memos hold device bytes). Shows nothing and
// throws nothing: false is the only report of a failure.
bool boTestCanSaveMemoToFile(const QStringList& meLinesTmp, const QString& sFilename) noexcept;
