#pragma once
// A memo: a list of text lines that the user sees and may edit, over QPlainTextEdit.
// The program reads and writes memos only through these operations, so what the user
// edits by hand stays the truth.

#include <QPlainTextEdit>
#include <QStringList>

#include <string>
#include <vector>

// The display memos keep this many of their newest lines; the data are safe in the data
// log. The buffer memo holds records not yet on disk and is never trimmed.
inline constexpr int kiDisplayMemoLines = 1000;

class TMemo : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TMemo(QWidget* parent = nullptr);

    // Number of lines; a final empty line after the last line break does not count.
    int count() const;
    QString line(int i) const; // i from 0; empty outside the memo
    QStringList lines() const;
    void add(const QString& sLine); // appends as the new last line
    void addLines(const QStringList& lsLines);
    void deleteLine(int i); // removes line i and its line break
    void setLines(const QStringList& lsLines);
    using QPlainTextEdit::clear;
    // From now on the oldest lines go as new ones come, so that no more than nLines stay.
    void KeepNewestLines(int nLines);

    // Device bytes are kept one character per byte (Latin-1), so that the text of a
    // line gives back the bytes that came from the device, position for position.
    void addBytes(const std::string& sBytes)
    {
        add(QString::fromLatin1(sBytes.data(), qsizetype(sBytes.size())));
    }
    std::string lineBytes(int i) const { return line(i).toLatin1().toStdString(); }
    void addBytesLines(const std::vector<std::string>& lsBytes);
    void setBytesLines(const std::vector<std::string>& lsBytes);
};
